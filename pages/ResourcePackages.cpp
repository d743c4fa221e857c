/*
 * Wraps the data model's package commands and the settings file's package version for the windows.
 * Each ExecuteCommand here answers 0 or -1 for nothing, or the address of a heap object that the
 * function takes over and frees once it has used it. Settings access obtains the remote log system
 * service for the settings file, reads or writes one "Resourse-Version" entry in the "Wendax"
 * section, and stops the service again. InstallPackage records the version only after the copy
 * into the package folder succeeded.
 */
#include "pages/ResourcePackages.h"

#include <system_error>

#include "core/app/AppUtilities.h"
#include "core/app/ServiceManager.h"
#include "core/controller/IDatamodel.h"
#include "core/serial/IIOProxyService.h"
#include "core/serial/Paths.h"
#include "core/serial/StoreFactory.h"
#include "device/package/PackageText.h"
#include "device/record/DeviceData.h"

std::unique_ptr<ResourceManifest> CheckPackageFile(IDatamodel* model, const std::string& path)
{
    if (!model || path.empty()) return nullptr;
    // The path is handed over with its terminating NUL, hence a length of size() + 1.
    const std::intptr_t answer =
        model->ExecuteCommand(nullptr, path.c_str(), static_cast<unsigned>(path.size() + 1), "CheckEsdbFile");
    // Any other answer is taken as a manifest this function now owns, so it is freed with the
    // returned pointer.
    if (answer == 0 || answer == -1) return nullptr;
    return std::unique_ptr<ResourceManifest>(reinterpret_cast<ResourceManifest*>(answer));
}

std::string InstalledPackageName(IDatamodel* model, const std::string& version)
{
    if (!model || version.empty()) return {};
    const std::intptr_t answer = model->ExecuteCommand(nullptr, version.c_str(),
                                                       static_cast<unsigned>(version.size() + 1),
                                                       "OnKT4730PEncryptedFileName");
    if (answer == 0 || answer == -1) return {};
    // Adopting the string frees it once its copy has been returned.
    std::unique_ptr<std::string> name(reinterpret_cast<std::string*>(answer));
    return *name;
}

std::string RecordedPackageVersion(const std::string& language)
{
    IIOProxyService* settings = GetRemoteLogSystemService(GetSettingsFilePath());
    if (!settings) return {};
    // Zeroed, so that a Read that stores nothing yields an empty version.
    char version[128] = {};
    settings->Read("Wendax", PackageVersionKey(language).c_str(), version, sizeof version, "", "Resourse-Version");
    StopRemoteLogSystemService(settings);
    return version;
}

bool InstallPackage(const std::string& source, const std::string& name, const std::string& version)
{
    if (name.empty()) return false;
    const std::string target = kInstalledPackageFolder + name;
    // The version is recorded under the current device language only after the file was put in
    // place.
    if (!ReplaceModuleFile(source.c_str(), target.c_str())) return false;
    IIOProxyService* settings = GetRemoteLogSystemService(GetSettingsFilePath());
    if (!settings) return false;
    const bool recorded =
        settings->Write("Wendax", PackageVersionKey(g_DeviceData.Language).c_str(), version.c_str(), "Resourse-Version");
    StopRemoteLogSystemService(settings);
    return recorded;
}

std::filesystem::path ShippedPackageFolder()
{
    const std::filesystem::path folder = ObtainModulPathFile(nullptr, "packages-pelorn");
    std::error_code ec;
    // The error_code form turns a folder that cannot be checked into an empty path instead of an
    // exception.
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return {};
    return folder;
}
