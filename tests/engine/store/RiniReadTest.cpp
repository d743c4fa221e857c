// Reading the rini format: one table of cases, run through the 8-bit (GBK)
// reader and the UTF-16LE reader (with and without byte-order mark).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/serial/Text.h"
#include "store/RiniFile.h"
#include "tests/engine/store/StoreTestSupport.h"

namespace {

const std::u16string kSettings =
    u"junk before the block [language]\r\n"
    u"lan=Outside\r\n"
    u"<vask name=rini>\r\n"
    u"; [language]\r\n"
    u";    lan=Commented\r\n"
    u"    [language]\r\n"
    u"        language=Russian\r\n"
    u"        ; lan=English\r\n"
    u"        lan = English \t\r\n"
    u"    [ other ]\r\n"
    u"        lan=Wrong\r\n"
    u"    [  spaced]\r\n"
    u"        lan=Spaced\r\n"
    u"    [Resourse-Version]\r\n"
    u"        [Wendax]\r\n"
    u"            vask:SdbVersion:Chinese=2.0.1\r\n"
    u"    [Wendax]\r\n"
    u"        vask:SdbVersion:Chinese=second\r\n"
    u"    [languages]\r\n"
    u"        Chinese\r\n"
    u"        ; Japanese\r\n"
    u"        key=skipped\r\n"
    u"        $English  \r\n"
    u"    [empty]\r\n"
    u"        lan=\r\n"
    u"    [上海]\r\n"
    u"        城市=上海市\r\n"
    u"    [乚乕]\r\n"
    u"        名=乚乕\r\n"
    u"    [long]\r\n"
    u"        k=" + std::u16string(1030, u'a') + u"\r\n"
    u"</vask>\r\n"
    u"    [after]\r\n"
    u"        lan=AfterBlock\r\n";

// One row of the read table, run once under each encoding. The file text is kept as UTF-16 and
// turned into the bytes of that encoding only when the test runs. Found is what the read returns,
// and expected is what must end up in the caller's buffer: the value when found, otherwise the
// default.
struct ReadCase {
    const char* name;
    std::u16string file;
    const char16_t* section;
    const char16_t* key;  // null: the section's plain lines
    // Section levels joined by '$', as in "Resourse-Version$Wendax"; a null or empty path means no
    // path at all.
    const char16_t* path;
    // Only the first line of the default is copied, with trailing blanks dropped, so "Chinese
    // \r\nEnglish" gives "Chinese"; a null default gives an empty string.
    const char16_t* defaultText;
    bool found;
    std::u16string expected;
};

// Worked example for the long line: 8 blanks plus "k=" take 10 of the 1023 units of the first
// piece. That leaves 1013 'a' for the value, and the other 17 'a' (1030 − 1013) come back as a
// plain line of the section.
const std::vector<ReadCase> kReadCases = {
    // key prefix "language" must not match "lan"; comments and blanks around '=' skipped
    {"KeyAmongPrefixAndComment", kSettings, u"language", u"lan", nullptr, u"Chinese", true, u"English"},
    {"KeyIsNotAPrefix", kSettings, u"language", u"lang", nullptr, u"Chinese", false, u"Chinese"},
    {"EmptyPathIsNoPath", kSettings, u"language", u"lan", u"", u"x", true, u"English"},
    {"BlankBeforeCloseBracketIsPartOfName", kSettings, u"other", u"lan", nullptr, u"none", false, u"none"},
    {"BlanksAfterOpenBracketAreSkipped", kSettings, u"spaced", u"lan", nullptr, u"none", true, u"Spaced"},
    {"SectionUnderPath", kSettings, u"Wendax", u"vask:SdbVersion:Chinese", u"Resourse-Version", u"", true,
     u"2.0.1"},
    // levels are a matter of order: the first [Wendax] in the block is found
    {"LevelsAreOrderOnly", kSettings, u"Wendax", u"vask:SdbVersion:Chinese", nullptr, u"", true, u"2.0.1"},
    {"TwoLevelPath", kSettings, u"Wendax", u"vask:SdbVersion:Chinese", u"Resourse-Version$Wendax", u"", true,
     u"second"},
    {"MissingPathLevel", kSettings, u"language", u"lan", u"Nope", u"Chinese", false, u"Chinese"},
    {"PlainLinesOfSection", kSettings, u"languages", nullptr, nullptr, u"", true, u"Chinese\n$English\n"},
    {"EmptyValueIsFound", kSettings, u"empty", u"lan", nullptr, u"Chinese", true, u""},
    {"NothingAfterClosingTag", kSettings, u"after", u"lan", nullptr, u"d", false, u"d"},
    {"NothingBeforeOpeningTag", kSettings, u"language", u"lan", u"Nope$Never", u"d", false, u"d"},
    {"DefaultCutAtLineEnd", kSettings, u"missing", u"lan", nullptr, u"Chinese  \r\nEnglish", false, u"Chinese"},
    {"NullDefault", kSettings, u"missing", u"lan", nullptr, nullptr, false, u""},
    // U+4E0A holds the byte 0x0A in UTF-16LE: it must not end a line
    {"UnitWithLineFeedByte", kSettings, u"上海", u"城市", nullptr, u"", true, u"上海市"},
    // GBK trail bytes 0x5D and 0x5B (乚 and 乕) are no brackets
    {"GbkTrailBytesAreNoBrackets", kSettings, u"乚乕", u"名", nullptr, u"", true, u"乚乕"},
    // a line longer than 1023 units counts as several lines
    {"LongLineValueCutAtPiece", kSettings, u"long", u"k", nullptr, u"", true, std::u16string(1013, u'a')},
    {"LongLineRestIsPlainLine", kSettings, u"long", nullptr, nullptr, u"", true, std::u16string(17, u'a') + u"\n"},
    {"NoClosingTagGivesValueAlone", u"<vask name=rini>\r\n[s]\r\nk=v\r\n", u"s", u"k", nullptr, u"dflt", true,
     u"v"},
    {"NoClosingTagNoLineEnd", u"<vask name=rini>\r\n[s]\r\nk=v", u"s", u"k", nullptr, u"dflt", true, u"v"},
    {"NoOpeningTag", u"[s]\r\nk=v\r\n</vask>\r\n", u"s", u"k", nullptr, u"dflt", false, u"dflt"},
    {"OpeningTagInComment", u" ; <vask name=rini>\r\n[s]\r\nk=v\r\n</vask>\r\n", u"s", u"k", nullptr, u"d",
     false, u"d"},
    {"ClosingTagInCommentDoesNotEnd", u"<vask name=rini>\r\n;</vask>\r\n[s]\r\n;</vask>\r\nk=v\r\n</vask>\r\n",
     u"s", u"k", nullptr, u"d", true, u"v"},
    {"LfOnlyLines", u"<vask name=rini>\n[s]\nk=v\n</vask>\n", u"s", u"k", nullptr, u"d", true, u"v"},
    {"EmptyFile", u"", u"language", u"lan", nullptr, u"Chinese", false, u"Chinese"},
};

// Lets gtest name a failing parameter by its case name instead of dumping the bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

// Picks both the bytes written to disk and which reader is called; the order must match names[] in
// ReadCaseName.
enum class Encoding { Gbk, Utf16Bom, Utf16 };

// Writes each unit low byte first, so U+4E0A becomes 0A 4E, which puts a line-feed byte inside a
// character. With bom set, the bytes FF FE come first.
std::string Utf16LeBytes(const std::u16string& text, bool bom)
{
    std::string bytes = bom ? std::string("\xFF\xFE", 2) : std::string();
    for (char16_t u : text) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

// ProgramFolderTest supplies Home(); the store opens "case.rini" by bare name and finds the file
// written there.
class RiniRead : public ProgramFolderTest,
                 public ::testing::WithParamInterface<std::tuple<ReadCase, Encoding>> {};

TEST_P(RiniRead, AnswersValueOrDefault)
{
    const auto& [c, encoding] = GetParam();
    const auto file = Home() / "case.rini";
    // 2048 is larger than the longest expected answer (1013 units), so the buffer never cuts a
    // case short. The 'X' fill makes a missing terminator or an overlong answer show up as
    // trailing Xs in the comparison.
    constexpr std::size_t kOut = 2048;
    if (encoding == Encoding::Gbk) {
        WriteBytes(file, ToGbk(c.file));
        RiniFile store("case.rini", "rb");
        // Null turns into an empty string here, but the call below still passes nullptr for null
        // fields, so null and empty stay distinct, as EmptyPathIsNoPath needs.
        auto gbk = [](const char16_t* s) { return s ? ToGbk(s) : std::string(); };
        std::string section = gbk(c.section), key = gbk(c.key), path = gbk(c.path), dflt = gbk(c.defaultText);
        std::string out(kOut, 'X');
        bool found = store.Read(section.c_str(), c.key ? key.c_str() : nullptr, out.data(), kOut,
                                c.defaultText ? dflt.c_str() : nullptr, c.path ? path.c_str() : nullptr);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(FromGbk(out.c_str()), c.expected);
    } else {
        WriteBytes(file, Utf16LeBytes(c.file, encoding == Encoding::Utf16Bom));
        RiniFile store("case.rini", "rb");
        std::u16string out(kOut, u'X');
        // The UTF-16 reader takes the table's char16_t pointers directly, nulls included, for both
        // the BOM and the no-BOM file.
        bool found = store.ReadW(c.section, c.key, out.data(), kOut, c.defaultText, c.path);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(std::u16string(out.c_str()), c.expected);
    }
}

std::string ReadCaseName(const ::testing::TestParamInfo<std::tuple<ReadCase, Encoding>>& info)
{
    // Indexed by the enum's value, giving test names such as KeyIsNotAPrefix_Utf16Bom.
    static const char* const names[] = {"Gbk", "Utf16Bom", "Utf16"};
    return std::string(std::get<0>(info.param).name) + "_" + names[static_cast<int>(std::get<1>(info.param))];
}

// Every row under all three encodings: 26 rows give 78 tests.
INSTANTIATE_TEST_SUITE_P(Cases, RiniRead,
                         ::testing::Combine(::testing::ValuesIn(kReadCases),
                                            ::testing::Values(Encoding::Gbk, Encoding::Utf16Bom, Encoding::Utf16)),
                         ReadCaseName);

// The caller's buffer bounds what is written; a GBK character is never split.
TEST_F(ProgramFolderTest, RiniReadCutsToTheBufferWithoutSplittingACharacter)
{
    WriteBytes(Home() / "s.rini", ToGbk(u"<vask name=rini>\r\n[s]\r\nk=a上海\r\n</vask>\r\n"));
    RiniFile store("s.rini", "rb");
    char out[5];
    // The fill shows that the zero at index 3 is written by the read and was not already there.
    std::memset(out, 'X', sizeof out);
    // Worked example: 'a' takes 1 byte and 上 takes 2, filling 3 of the 5. 海 would need 2 more,
    // leaving no room for the zero, so the read stops before it.
    EXPECT_TRUE(store.Read("s", "k", out, 5, "", nullptr));
    EXPECT_EQ(FromGbk(out), u"a上");  // 1 + 2 bytes fit before the zero; the next character does not
    EXPECT_EQ(out[3], '\0');
}

// A file without an opening tag is no rini file; one without a closing tag is.
TEST_F(ProgramFolderTest, RiniIsValidNeedsOnlyTheOpeningTag)
{
    // The tag counts even in the middle of a line or after a closing tag, but a ';' earlier on the
    // same line makes the whole line a comment.
    struct { const char* text; bool valid; } cases[] = {
        {"<vask name=rini>\r\n</vask>\r\n", true},
        {"x <vask name=rini> y\r\n[s]\r\n", true},
        {"</vask>\r\n<vask name=rini>\r\n", true},
        {";<vask name=rini>\r\n</vask>\r\n", false},
        {"[s]\r\nk=v\r\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteBytes(Home() / "v.rini", c.text);
        RiniFile store("v.rini", "rb");
        EXPECT_EQ(store.IsValid(), c.valid);
    }
}

// A store answers many reads from one split of its file; a file changed in
// its place, even to a text of the same length, is read anew.
TEST_F(ProgramFolderTest, RiniReadsSeeTheFileAsItIsNow)
{
    const auto file = Home() / "live.rini";
    const auto text = [](const char16_t* value) {
        return std::u16string(u"<vask name=rini>\r\n[s]\r\nk=") + value + u"\r\n</vask>\r\n";
    };
    {
        WriteBytes(file, ToGbk(text(u"one")));
        RiniFile store("live.rini", "rb");
        char out[16];
        // All three values are three units long, so the file keeps the same size each time. The
        // value can then only come from reading the file again, not from noticing a change of
        // size. The second read checks that a repeated read on the same file still gives the same
        // answer.
        for (const char16_t* value : {u"one", u"two", u"six"}) {
            WriteBytes(file, ToGbk(text(value)));
            ASSERT_TRUE(store.Read("s", "k", out, sizeof out, "", nullptr));
            EXPECT_EQ(FromGbk(out), value);
            ASSERT_TRUE(store.Read("s", "k", out, sizeof out, "", nullptr));
            EXPECT_EQ(FromGbk(out), value);
        }
    }
    {
        WriteBytes(file, Utf16LeBytes(text(u"one"), true));
        RiniFile store("live.rini", "rb");
        char16_t out[16];
        // The same check for the UTF-16 reader with a BOM, where "两个" also changes the file's
        // length.
        for (const char16_t* value : {u"one", u"两个", u"six"}) {
            WriteBytes(file, Utf16LeBytes(text(value), true));
            ASSERT_TRUE(store.ReadW(u"s", u"k", out, 16, u"", nullptr));
            EXPECT_EQ(std::u16string(out), value);
        }
    }
    {
        // A write through the store itself replaces the file.
        WriteBytes(file, ToGbk(text(u"one")));
        RiniFile store("live.rini", "r+b");
        char out[16];
        ASSERT_TRUE(store.Read("s", "k", out, sizeof out, "", nullptr));
        // The read after the write must see "ten", so the store may not answer from the split it
        // made of the file before the write.
        ASSERT_TRUE(store.Write("s", "k", "ten", nullptr));
        ASSERT_TRUE(store.Read("s", "k", out, sizeof out, "", nullptr));
        EXPECT_STREQ(out, "ten");
    }
}

} // namespace
