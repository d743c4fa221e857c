#include "Application/FontConfigWarmUp.h"

#include <system_error>

#if PELORN_WITH_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

FontConfigWarmUp::FontConfigWarmUp()
{
#if PELORN_WITH_FONTCONFIG
    try {
        thread_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to spare: the first text reads the configuration itself.
    }
#endif
}

FontConfigWarmUp::~FontConfigWarmUp() { Join(); }

void FontConfigWarmUp::Join()
{
    if (thread_.joinable()) thread_.join();
}
