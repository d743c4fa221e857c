// Package file names: a package's language and version become part of a path.
#include <string>

#include "core/app/TextTokenizer.h"
#include "device/model/DataModel.h"
#include "device/package/PackageText.h"
#include "device/record/DeviceData.h"

std::string DataModel::BuildPackageFileName(const char* version)
{
    const std::string& language = g_DeviceData.Language;
    std::string v = version ? version : "";
    // Both texts become part of a path: a text that could leave the package
    // folder refuses the name.
    if ((!language.empty() && !IsSafeFileNamePart(language)) || (!v.empty() && !IsSafeFileNamePart(v)))
        return std::string();
    std::string name = "Wendax-PermissionsData-Secret";
    if (!language.empty()) name += "-" + language;
    if (!v.empty()) name += "_" + v;
    name += ".sdb.esdb";
    return name;
}

void DataModel::OnKT4730PEncryptedFileName(IThreadAffair*, TextTokenizer* items, std::intptr_t* result)
{
    *result = 0;
    std::string version = items ? items->NextToken() : std::string();
    if (version.empty()) return;
    std::string name = BuildPackageFileName(version.c_str());
    if (name.empty()) return;
    *result = reinterpret_cast<std::intptr_t>(new std::string(name));
}
