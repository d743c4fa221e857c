#include <iconv.h>

#include "core/serial/Link.h"
#include "core/serial/Paths.h"

int InitializeSerial()
{
    // The library needs nothing set up beforehand; this checks that the GBK
    // converter is available, without which no 8-bit text can be converted.
    iconv_t cd = iconv_open("UTF-16LE", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    iconv_close(cd);
    ProgramFolder();
    return 1;
}
