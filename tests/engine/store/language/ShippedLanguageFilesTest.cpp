// The language files the program ships: every language key the program uses
// translates, in every language the manifest lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "core/serial/StoreFactory.h"
#include "core/serial/Text.h"
#include "store/language/Language.h"
#include "support/RiniStores.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are; a missing file gives an empty string.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keys of the text table and every quoted key in the program's sources.
std::set<std::string> UsedKeys()
{
    std::set<std::string> keys;
    const fs::path source = PELORN_SOURCE_DIR;
    // Matches a key at the start of a table line that is followed by a tab: eight digits, then any
    // number of parts made of a dot and four digits. For example, "00000012.0005\t..." gives
    // "00000012.0005".
    std::regex tableKey(R"(^(\d{8}(?:\.\d{4})*)\t)");
    std::ifstream table(source / "resources/languages/texts.tsv");
    for (std::string line; std::getline(table, line);) {
        std::smatch m;
        if (std::regex_search(line, m, tableKey)) keys.insert(m[1]);
    }
    // The same key shape, but only inside double quotes, so digits in code outside string literals
    // are not taken.
    std::regex quoted(R"re("(\d{8}(?:\.\d{4})*)")re");
    for (const char* dir : {"Application", "pages", "core", "store", "device"}) {
        // Source folders that are absent are skipped instead of making the directory iterator
        // throw.
        if (!fs::is_directory(source / dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(source / dir)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const std::string text = ReadAll(entry.path());
            for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it) keys.insert((*it)[1]);
        }
    }
    return keys;
}

TEST(ShippedLanguageFilesTest, EveryKeyTranslatesInEveryListedLanguage)
{
    RegisterRiniStoresForTest();
    TempHome home;
    const fs::path runtime = fs::path(PELORN_SOURCE_DIR) / "resources/runtime";
    // The shipped files are copied into the temporary home under the folder names the stores
    // resolve paths against.
    fs::copy(runtime / "languages-pelorn", home / "languages-pelorn", fs::copy_options::recursive);
    fs::create_directories(home / "MainFrame-pelorn");
    fs::copy_file(runtime / "MainFrame-pelorn/Manifest.main", home / "MainFrame-pelorn/Manifest.main");

    // The manifest's language list, as the language menu reads it.
    IIOProxyService* manifest = GetRemoteLogSystemService("MainFrame-pelorn/Manifest.main");
    ASSERT_NE(manifest, nullptr);
    char16_t list[1024];
    // A null key reads the plain lines of the section, each ending in a newline, as the expected
    // value below shows.
    ASSERT_TRUE(manifest->ReadW(u"languages", nullptr, list, 1024, u"", nullptr));
    StopRemoteLogSystemService(manifest);
    EXPECT_EQ(std::u16string(list), u"Chinese\nEnglish\nRussian\n");

    const std::set<std::string> keys = UsedKeys();
    // A floor on the key count keeps the loop from passing with nothing checked if the regexes
    // stop matching.
    ASSERT_GE(keys.size(), 100u);
    for (const char* name : {"Chinese", "English", "Russian"}) {
        CLanguage language(nullptr);
        language.Load(name, true);
        char loaded[CLanguage::kNameSize];
        language.GetName(loaded);
        // Each name gets a fresh CLanguage, so a failed load leaves no earlier language to answer
        // for it.
        ASSERT_STREQ(loaded, name);
        for (const std::string& key : keys) {
            char16_t out[CLanguage::kTextSize];
            // Keys are ASCII digits and dots; FromGbk turns them into the UTF-16 form that
            // Translate takes.
            std::u16string wideKey = FromGbk(key);
            EXPECT_TRUE(language.Translate(wideKey.c_str(), out, u"")) << name << " lacks " << key;
            EXPECT_NE(out[0], u'\0') << name << ": empty text for " << key;
        }
        // The message window's summary is filled with two numbers.
        char16_t summary[CLanguage::kTextSize];
        language.Translate(u"00000012.0005", summary, u"");
        std::u16string s = summary;
        // The second search starts after the first "%d", so a text with only one "%d" fails.
        std::size_t first = s.find(u"%d");
        EXPECT_NE(first, std::u16string::npos) << name;
        EXPECT_NE(s.find(u"%d", first + 2), std::u16string::npos) << name;
    }
}

}  // namespace
