// Resource packages: the unscrambler against a package built by hand, the
// scrambler's round trip through it, and the refusals of both.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/RiniFile.h"
#include "store/XorEncryption.h"
#include "tests/engine/store/StoreTestSupport.h"
#include "tools/scrambler/lib/Scrambler.h"

namespace {

namespace fs = std::filesystem;
using PackageScrambling = ProgramFolderTest;

// A package built by hand from the format: key bytes 0..62, text XORed with
// the key from byte 63 on (byte 126 takes key byte 0 again), then every byte
// XORed with a one-byte key stream.
TEST_F(PackageScrambling, UnscramblesAPackageBuiltByHand)
{
    std::string text(70, 'a');
    text += "tail";
    const char k = 0x5A;
    std::string package;
    for (int i = 0; i < 63; ++i) package.push_back(static_cast<char>(i ^ k));
    for (std::size_t j = 0; j < text.size(); ++j) package.push_back(static_cast<char>(text[j] ^ (j % 63) ^ k));
    WriteBytes(Home() / "key.bin", std::string(1, k));
    WriteBytes(Home() / "p.esdb", package);

    XorEncryption x("tag", "key.bin");
    ASSERT_TRUE(x.Unscramble("p.esdb", "p.sdb"));
    EXPECT_EQ(ReadBytes(Home() / "p.sdb"), text);
}

// Scramble and unscramble give the text back for key streams whose length
// does not divide 63 (and some that do), and for texts around the key length.
TEST_F(PackageScrambling, RoundTripThroughScramblerAndUnscrambler)
{
    for (std::size_t streamLength : {1u, 10u, 21u, 64u, 200u}) {
        std::string stream;
        for (std::size_t i = 0; i < streamLength; ++i) stream.push_back(static_cast<char>(i * 37 + 11));
        WriteBytes(Home() / "key.bin", stream);
        XorEncryption x("tag", "key.bin");
        for (std::size_t textLength : {1u, 62u, 63u, 64u, 127u, 1000u}) {
            SCOPED_TRACE("stream " + std::to_string(streamLength) + ", text " + std::to_string(textLength));
            std::string text;
            for (std::size_t i = 0; i < textLength; ++i) text.push_back(static_cast<char>(i * 7 + streamLength));
            const std::string package = ScramblePackage(text, stream, DerivePackageKey(text));
            ASSERT_EQ(package.size(), text.size() + 63);
            WriteBytes(Home() / "p.esdb", package);
            ASSERT_TRUE(x.Unscramble("p.esdb", "out/../p.sdb"));
            EXPECT_EQ(ReadBytes(Home() / "p.sdb"), text);
        }
    }
}

TEST_F(PackageScrambling, EmptyKeyStreamLeavesOnlyThePackageKey)
{
    const std::string text = "plain";
    WriteBytes(Home() / "key.bin", "");
    WriteBytes(Home() / "p.esdb", ScramblePackage(text, "", DerivePackageKey(text)));
    XorEncryption x("tag", "key.bin");
    ASSERT_TRUE(x.Unscramble("p.esdb", "p.sdb"));
    EXPECT_EQ(ReadBytes(Home() / "p.sdb"), text);
}

// Every refusal answers false and leaves no destination behind, so a reader
// never takes a stale or partial file for the package.
TEST_F(PackageScrambling, UnscrambleRefusesAndWritesNothing)
{
    WriteBytes(Home() / "key.bin", "0123456789");
    struct Case {
        const char* name;
        const char* keyFile;
        const char* source;
        std::string sourceBytes;  // not written when source is "missing.esdb"
        const char* destination;
    } cases[] = {
        {"no key-stream file", "absent.bin", "p.esdb", std::string(100, 'x'), "p.sdb"},
        {"no source", "key.bin", "missing.esdb", "", "p.sdb"},
        {"empty source", "key.bin", "p.esdb", "", "p.sdb"},
        {"one byte", "key.bin", "p.esdb", "x", "p.sdb"},
        {"key only, no text", "key.bin", "p.esdb", std::string(63, 'x'), "p.sdb"},
        {"destination folder missing", "key.bin", "p.esdb", std::string(100, 'x'), "no/such/folder/p.sdb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.source) != "missing.esdb") WriteBytes(Home() / c.source, c.sourceBytes);
        XorEncryption x("tag", c.keyFile);
        EXPECT_FALSE(x.Unscramble(c.source, c.destination));
        EXPECT_FALSE(fs::exists(Home() / c.destination));
    }
    // The key-stream file is only read, never created.
    EXPECT_FALSE(fs::exists(Home() / "absent.bin"));
}

// The road the program takes: a UTF-8 rini text scrambled by the tool,
// unscrambled, and read as UTF-16LE.
TEST_F(PackageScrambling, ScrambledUtf8TextReadsBackAsUtf16Rini)
{
    WriteBytes(Home() / "music.mp3", "a key stream of 31 bytes length");
    WriteBytes(Home() / "package.rini",
               "<vask name=rini>\r\n[manifest]\r\nvask:language=Chinese\r\nvask:versionCode=2.0\r\n"
               "[what]\r\n\xE4\xB8\x8A\xE7\xBA\xBF\xE8\xAF\xB4\xE6\x98\x8E\r\n</vask>\r\n");
    std::string error;
    ASSERT_TRUE(ScrambleFile(Home() / "music.mp3", Home() / "package.rini", Home() / "p.sdb.esdb", true, error))
        << error;
    XorEncryption x("tag", "music.mp3");
    ASSERT_TRUE(x.Unscramble("p.sdb.esdb", "KORU.sdb"));
    RiniFile store("KORU.sdb", "rb");
    char16_t out[64];
    EXPECT_TRUE(store.ReadW(u"manifest", u"vask:versionCode", out, 64, u"", nullptr));
    EXPECT_EQ(std::u16string(out), u"2.0");
    EXPECT_TRUE(store.ReadW(u"what", nullptr, out, 64, u"", u"manifest"));
    EXPECT_EQ(std::u16string(out), u"上线说明\n");
}

TEST_F(PackageScrambling, ScramblerRefusesWhatWouldMakeNoPackage)
{
    WriteBytes(Home() / "key.bin", "key");
    WriteBytes(Home() / "empty.bin", "");
    WriteBytes(Home() / "text.rini", "<vask name=rini>\r\n</vask>\r\n");
    WriteBytes(Home() / "empty.rini", "");
    WriteBytes(Home() / "latin1.rini", "caf\xE9\r\n");
    struct { const char* name; const char* key; const char* input; bool utf8; } cases[] = {
        {"missing key stream", "absent.bin", "text.rini", false},
        {"empty key stream", "empty.bin", "text.rini", false},
        {"missing input", "key.bin", "absent.rini", false},
        {"empty input", "key.bin", "empty.rini", false},
        {"input not UTF-8", "key.bin", "latin1.rini", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(ScrambleFile(Home() / c.key, Home() / c.input, Home() / "out.esdb", c.utf8, error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(fs::exists(Home() / "out.esdb"));
    }
}

} // namespace
