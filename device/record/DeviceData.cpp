#include "device/record/DeviceData.h"

// Maps edition codes to shown model names; unknown codes give KT_4730P.
std::u16string ModelDisplayNameForEdition(int editionCode)
{
    switch (editionCode) {
    case 5: return u"VX3";
    case 10: return u"ZAL K7P";
    default: return u"KT_4730P";
    }
}

