/*
 * Decides after a language switch whether the next start brings the running edition back.
 * KeepEditionForLanguage first checks the package recorded for the new language; if its edition
 * differs, it searches the shipped folder for a package of the running edition in that language
 * and installs it. When neither works, NextStartLine builds the status line naming what the next
 * start will bring.
 */
#include "pages/LanguageEdition.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "Application/mfc/core/KeyArguments.h"
#include "core/serial/Log.h"
#include "core/serial/Text.h"
#include "device/package/PackageText.h"
#include "device/record/DeviceData.h"
#include "pages/ResourcePackages.h"

namespace {

namespace fs = std::filesystem;

struct ShippedPackage {
    std::string path;
    std::string version;   // GBK, as the settings file records it
};

// A shipped package of that edition in the current language: the one of the
// running version when there is one, else the first by file name.
std::optional<ShippedPackage> ShippedPackageOf(IDatamodel* model, int edition, const std::u16string& version)
{
    // No shipped folder means nothing to offer.
    const fs::path folder = ShippedPackageFolder();
    if (folder.empty()) return std::nullopt;
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error_code overload, a missing or unreadable folder leaves the loop with no entries
    // instead of throwing.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".esdb") files.push_back(entry.path());
    }
    // Sorting the paths makes "first by file name" the same on every run.
    std::sort(files.begin(), files.end());
    std::optional<ShippedPackage> found;
    for (const fs::path& file : files) {
        const std::unique_ptr<ResourceManifest> m = CheckPackageFile(model, file.string());
        // Files the model rejects (null), and those of another edition or language, are skipped.
        if (!m || m->EditionCode != edition || m->Language != g_DeviceData.Language) continue;
        ShippedPackage package{file.string(), ToGbk(m->VersionCode)};
        // An exact version match returns at once; otherwise the first match is kept. With a.esdb
        // at v2 and b.esdb at v3, a running v3 gets b, and a running v4 gets a.
        if (m->VersionCode == version) return package;
        if (!found) found = std::move(package);
    }
    return found;
}

// What the next start brings from the package the new language has.
std::string NextStartLine(const ResourceManifest* slot)
{
    // No package, or one whose edition code is negative, gives the fixed line with no arguments.
    if (!slot || slot->EditionCode < 0) return "00000006.0009.0015";
    const std::string version = Utf16ToUtf8(slot->VersionCode);
    if (slot->EditionCode == kEditionTextTerminal) return KeyWithArguments("00000006.0009.0014", {version});
    // Every other edition's line carries the edition code, its display name and the version, in
    // that order.
    return KeyWithArguments("00000006.0009.0013", {std::to_string(slot->EditionCode),
                                                   Utf16ToUtf8(ModelDisplayNameForEdition(slot->EditionCode)), version});
}

}  // namespace

bool KeepEditionForLanguage(IDatamodel* model, std::string* line)
{
    const int edition = g_DeviceData.Capabilities.EditionCode;
    // A negative edition code (nothing running) or a null model leaves nothing to keep, so the
    // answer is true.
    if (edition < 0 || !model) return true;

    // The package the new language has now.
    const std::string recorded = RecordedPackageVersion(g_DeviceData.Language);
    std::unique_ptr<ResourceManifest> slot;
    // With no recorded version, or no installed name for it, slot stays null.
    if (!recorded.empty()) {
        const std::string name = InstalledPackageName(model, recorded);
        if (!name.empty()) slot = CheckPackageFile(model, kInstalledPackageFolder + name);
    }
    // The new language's package already has the running edition, so nothing is installed.
    if (slot && slot->EditionCode == edition) return true;

    const std::optional<ShippedPackage> shipped = ShippedPackageOf(model, edition, g_DeviceData.Manifest.VersionCode);
    if (shipped) {
        // It is installed under the name the model gives for the shipped version; if the install
        // fails, the failure is logged and the line below is built instead.
        if (InstallPackage(shipped->path, InstalledPackageName(model, shipped->version), shipped->version)) return true;
        Log("Pelorn",
            {"language switch: the package of the running edition was not installed: ", LogPath(shipped->path)});
    }
    // line may be null; a null slot gives NextStartLine's fixed line.
    if (line) *line = NextStartLine(slot.get());
    return false;
}
