/*
 * Tests helpers of AppUtilities. They cover the dotted IPv4 check over a table of accepted and
 * refused texts, and the version text and how an edition-code reader changes it. They also cover
 * the version-code threshold, and ReplaceModuleFile copying a source over a target in a temporary
 * program folder. A failed copy must leave the target as it was and no temporary behind.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/app/AppUtilities.h"
#include "core/app/EditionAccess.h"
#include "support/TempHome.h"

namespace {

// One row of the IPv4 table: the text and whether IsDottedIPv4 must accept it.
struct Ipv4Case {
    const char* text;
    bool valid;
};

class IsDottedIPv4Test : public ::testing::TestWithParam<Ipv4Case> {};

TEST_P(IsDottedIPv4Test, AcceptsOnlyFourNumbersUpTo255)
{
    EXPECT_EQ(IsDottedIPv4(GetParam().text), GetParam().valid) << "\"" << GetParam().text << "\"";
}

// The refused texts include a trailing blank, three or five parts, 256, a negative part, trailing
// letters, an empty part and a part too large for int. In the accepted " 1. 2.+3.4", blanks and a
// plus sign before a number pass, while a blank before a dot fails.
INSTANTIATE_TEST_SUITE_P(Cases, IsDottedIPv4Test,
                         ::testing::Values(Ipv4Case{"192.168.0.1", true}, Ipv4Case{"0.0.0.0", true},
                                           Ipv4Case{"255.255.255.255", true}, Ipv4Case{"192.168.0.1 ", false},
                                           Ipv4Case{"192.168.0", false}, Ipv4Case{"256.1.1.1", false},
                                           Ipv4Case{"1.2.3.4.5", false}, Ipv4Case{"1.2.3.-1", false},
                                           Ipv4Case{"1.2.3.4x", false}, Ipv4Case{"1..2.3", false},
                                           Ipv4Case{"", false}, Ipv4Case{"a.b.c.d", false},
                                           Ipv4Case{"99999999999999999999.1.1.1", false},
                                           // as scanf reads "%d": blanks and a sign before a number
                                           Ipv4Case{" 1. 2.+3.4", true}, Ipv4Case{"1 .2.3.4", false}));

TEST(IsDottedIPv4Null, IsFalse) { EXPECT_FALSE(IsDottedIPv4(nullptr)); }

// The reader hands out this value, and the test sets it before each call.
int edition = -1;
int ReadEdition() { return edition; }

TEST(GetVersionText, NumericFormUnlessEditionTen)
{
    char expected[32];
    std::snprintf(expected, sizeof expected, "V%03d.%02d.%02d", PELORN_VERSION_MAJOR, PELORN_VERSION_MINOR,
                  PELORN_VERSION_PATCH);
    const std::u16string numeric(expected, expected + std::char_traits<char>::length(expected));
    // "V%03d.%02d.%02d" gives exactly ten characters while the major is below 1000 and the minor
    // and patch are below 100.
    ASSERT_EQ(numeric.size(), 10u);  // V001.02.12

    // Before any reader is set, the edition code is -1, and the numeric text replaces whatever out
    // held.
    EXPECT_EQ(CurrentEditionCode(), -1);  // no record yet
    std::u16string out = u"old";
    EXPECT_TRUE(GetVersionText(out, 128));
    EXPECT_EQ(out, numeric);

    SetEditionCodeReader(&ReadEdition);
    // Only code 10 swaps in the fixed text; -1, 5, 9 and 11 all keep the numeric form.
    for (int code : {-1, 5, 9, 10, 11}) {
        edition = code;
        EXPECT_EQ(GetVersionText(), code == 10 ? u"ZAL K7P V1.0" : numeric) << code;
    }
    // Setting the reader back to null returns the code to -1, leaving no state for later tests.
    SetEditionCodeReader(nullptr);
    EXPECT_EQ(CurrentEditionCode(), -1);
}

TEST(GetWindowsVersionCode, IsAboveTheOldSystemsThreshold)
{
    EXPECT_GT(GetWindowsVersionCode(), 0x502u);
}

class ReplaceModuleFileTest : public ::testing::Test {
protected:
    // This counts the folder's entries other than logs-pelorn, so a log folder made by the code
    // under test is not taken for a leftover temporary.
    int Entries(const std::filesystem::path& dir)
    {
        int n = 0;
        for (auto& e : std::filesystem::directory_iterator(dir)) n += e.path().filename() != "logs-pelorn";
        return n;
    }
    TempHome home;
};

TEST_F(ReplaceModuleFileTest, CopiesTheSourceOverTheTarget)
{
    home.Put("download/new.esdb", std::string("\x00\x01package", 9));
    home.Put("MainFrame-pelorn/raw/Wendax/cur.esdb", "old");
    // The arguments use backslashes while TempHome wrote the files with slashes; the copy must
    // still find both.
    EXPECT_TRUE(ReplaceModuleFile("download\\new.esdb", "MainFrame-pelorn\\raw\\Wendax\\cur.esdb"));
    EXPECT_EQ(home.Get("MainFrame-pelorn/raw/Wendax/cur.esdb"), std::string("\x00\x01package", 9));
    EXPECT_EQ(home.Get("download/new.esdb"), std::string("\x00\x01package", 9));  // the source stays
    EXPECT_EQ(Entries(home / "MainFrame-pelorn/raw/Wendax"), 1);                 // no temporary left

    // A target that does not exist yet is created; absolute paths work too.
    const std::string fresh = (home / "fresh.esdb").string();
    EXPECT_TRUE(ReplaceModuleFile((home / "download/new.esdb").c_str(), fresh.c_str()));
    EXPECT_EQ(home.Get("fresh.esdb").size(), 9u);
}

TEST_F(ReplaceModuleFileTest, AnyFailureAnswersFalseAndKeepsTheTarget)
{
    home.Put("target.esdb", "installed");
    home.Put("src.esdb", "new");
    std::filesystem::create_directories(home / "folder.esdb/inside");
    // Each case must answer false and leave target.esdb holding "installed".
    struct Case {
        const char* source;
        const char* target;
    } cases[] = {
        {"missing.esdb", "target.esdb"},        // no source
        {"folder.esdb", "target.esdb"},         // the source is a folder
        {"src.esdb", "no/such/dir/t.esdb"},     // no target folder
        {"src.esdb", "folder.esdb"},            // the target is a folder
        {nullptr, "target.esdb"},
        {"src.esdb", ""},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ReplaceModuleFile(c.source, c.target)) << (c.source ? c.source : "null") << " -> " << c.target;
    }
    EXPECT_EQ(home.Get("target.esdb"), "installed");
    EXPECT_TRUE(std::filesystem::is_directory(home / "folder.esdb/inside"));
    // This runs after all six failures, so a temporary left by any of them would show as a fourth
    // entry.
    EXPECT_EQ(Entries(home.path()), 3);  // target, source, folder: no temporary left
}

} // namespace
