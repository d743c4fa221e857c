/*
 * Picks a protocol family by name: "byte" and "text" each get a fresh instance, and any other name
 * yields null.
 */
#include "tools/simradio/lib/RadioFamily.h"

#include "tools/simradio/lib/ByteFrameFamily.h"
#include "tools/simradio/lib/TextRadio.h"

std::unique_ptr<IRadioFamily> MakeRadioFamily(const std::string& name)
{
    if (name == "byte") return std::make_unique<ByteFrameFamily>();
    if (name == "text") return std::make_unique<TextRadioFamily>();
    return nullptr;
}
