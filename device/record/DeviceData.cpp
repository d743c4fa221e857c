#include "device/record/DeviceData.h"

#include "core/app/EditionAccess.h"

std::u16string ModelDisplayNameForEdition(int editionCode)
{
    switch (editionCode) {
    case 5: return u"VX3";
    case 10: return u"ZAL K7P";
    default: return u"KT_4730P";
    }
}

// Until the program's static objects are gathered in one place, the record is
// built here.
DeviceData g_DeviceData;

namespace {
int ReadEditionCode() { return g_DeviceData.Capabilities.EditionCode; }
// Code below the device layer reads the edition through the accessor.
const bool kEditionReaderInstalled = (SetEditionCodeReader(&ReadEditionCode), true);
}  // namespace
