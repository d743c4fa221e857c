// Until the package unscrambler is built, no package can be read: the program
// starts without one (edition -1) and every picked package is refused.
#include "device/model/DataModel.h"

#include "device/record/DeviceData.h"
#include "store/language/Language.h"

int DataModel::LoadResources()
{
    char name[CLanguage::kNameSize] = {};
    if (language_) language_->GetName(name);
    name[sizeof(name) - 1] = '\0';
    g_DeviceData.Language = name;
    return 0;
}

int DataModel::ParseManifest(const char*) { return 1; }

void DataModel::ReadManifestSection(IIOProxyService*, const char16_t*, ResourceManifest*) {}

void DataModel::CheckEsdbFile(IThreadAffair*, TextTokenizer*, std::intptr_t* result) { *result = 0; }
