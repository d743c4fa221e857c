#pragma once
// Resource packages for tests: the rini sources in tests/data/packages
// (edition-1, edition-5, edition-9, edition-10) scrambled with the key stream
// the program ships, installed into a test's program folder with their
// version recorded in the settings file, as an installed package is.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/serial/StoreFactory.h"
#include "support/RiniStores.h"
#include "support/TempHome.h"
#include "tools/scrambler/lib/Scrambler.h"

namespace testpackages {

inline std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string KeyStream()
{
    return ReadFile(std::filesystem::path(PELORN_SOURCE_DIR) / "resources/runtime/assets-pelorn/audio/music.mp3");
}

// The source text of a test package, such as "edition-9".
inline std::string Source(const std::string& name)
{
    return ReadFile(std::filesystem::path(PELORN_TEST_DATA_DIR) / "packages" / (name + ".rini"));
}

// A package made from UTF-8 rini text (stored as UTF-16LE, as packages are).
inline std::string Scramble(const std::string& utf8Rini)
{
    std::string utf16;
    Utf8ToUtf16LeWithBom(utf8Rini, utf16);
    return ScramblePackage(utf16, KeyStream(), DerivePackageKey(utf16));
}

// Puts the key stream into the program folder.
inline void InstallKeyStream(const TempHome& home) { home.Put("assets-pelorn/audio/music.mp3", KeyStream()); }

// Records `version` as the installed package version of `language`.
inline bool RecordVersion(const std::string& language, const std::string& version)
{
    RegisterRiniStoresForTest();
    IIOProxyService* settings = GetRemoteLogSystemService("configs-pelorn/settings.rini");
    if (!settings) return false;
    std::string key = "vask:SdbVersion" + (language.empty() ? std::string() : ":" + language);
    bool ok = settings->Write("Wendax", key.c_str(), version.c_str(), "Resourse-Version");
    StopRemoteLogSystemService(settings);
    return ok;
}

// Installs the package made from `utf8Rini` as the package of `language` and
// `version`, with the key stream and the settings entry. Answers the
// package's file name below MainFrame-pelorn/raw/Wendax/.
inline std::string InstallText(const TempHome& home, const std::string& utf8Rini, const std::string& language,
                               const std::string& version)
{
    InstallKeyStream(home);
    std::string name = "Wendax-PermissionsData-Secret" + (language.empty() ? std::string() : "-" + language) +
                       (version.empty() ? std::string() : "_" + version) + ".sdb.esdb";
    home.Put("MainFrame-pelorn/raw/Wendax/" + name, Scramble(utf8Rini));
    std::filesystem::create_directories(home / "configs-pelorn");
    RecordVersion(language, version);
    return name;
}

// The same for a test package by name, such as Install(home, "edition-9", "Chinese", "9.0.0").
inline std::string Install(const TempHome& home, const std::string& name, const std::string& language,
                           const std::string& version)
{
    return InstallText(home, Source(name), language, version);
}

}  // namespace testpackages
