/*
 * Tests the line parsers for package text and the check on file name parts. A definition line is
 * split at colons into a name and up to two hexadecimal numbers packed into one 32-bit value. An
 * allowed line gives a trimmed name and text. The check accepts or refuses a string before it is
 * used inside a file name.
 */
#include <gtest/gtest.h>

#include "device/package/PackageText.h"

namespace {

TEST(PackageLineTest, DefinitionLinesPackTheirValues)
{
    // A single number goes into the high 16 bits, e.g. 3 gives 0x30000; with two numbers the first
    // fills the low half and the second the high half, e.g. 1:2 gives 0x20001.
    struct {
        const char16_t* line;
        const char16_t* name;
        std::int32_t value;
    } cases[] = {
        {u"9600:1", u"9600", 0x10000},
        {u"x:0x2:0x5", u"x", 0x50002},
        {u"x:1:2", u"x", 0x20001},
        {u"a;b:3", u"ab", 0x30000},                // ';' dropped
        {u"\t Auto \t:  0x0C  ", u"Auto", 0xC0000},  // tabs dropped, blanks trimmed
        {u"name", u"name", 0},
        {u"name:", u"name", 0},
        {u"", u"", 0},
        {u"big:0x12345", u"big", 0x23450000},      // low 16 bits only
        {u"h:1f2g", u"h", 0x1F20000},              // the number ends at 'g'
        {u"hi:FFFF:FFFF", u"hi", static_cast<std::int32_t>(0xFFFFFFFFu)},
        {u"m:1:2:3", u"m", 0x20001},               // parts after the third ignored
    };
    for (const auto& c : cases) {
        // The item starts with junk, to show that parsing overwrites the name and value and clears
        // the text.
        OptionItem item{u"junk", u"junk", 77};
        ASSERT_TRUE(ParseDefinitionLine(c.line, &item));
        EXPECT_EQ(item.Name, c.name);
        EXPECT_EQ(item.Value, c.value);
        EXPECT_TRUE(item.Text.empty());
    }
}

TEST(PackageLineTest, NonHexadecimalValueRefusesTheLine)
{
    OptionItem item;
    // A field after a colon that starts with no hexadecimal digit makes the whole line fail.
    EXPECT_FALSE(ParseDefinitionLine(u"x:zz", &item));
    EXPECT_FALSE(ParseDefinitionLine(u"x:1:q", &item));
}

TEST(PackageLineTest, AllowedLinesGiveNameAndText)
{
    std::u16string name, text;
    // Name and text are the trimmed fields before the second colon; the field after it is ignored,
    // and a ';' is dropped.
    ParseAllowedLine(u"  Transparent : 9600,19200 :extra", &name, &text);
    EXPECT_EQ(name, u"Transparent");
    EXPECT_EQ(text, u"9600,19200");
    ParseAllowedLine(u"\t9600;", &name, &text);
    EXPECT_EQ(name, u"9600");
    EXPECT_EQ(text, u"");
}

TEST(PackageFileNamePartTest, OnlyPlainNamesMayBecomePathParts)
{
    struct {
        std::string part;
        bool safe;
    } cases[] = {
        {"2.0.1", true},       {"Chinese", true},     {"v_1-2", true},   {"", false},
        {".", false},          {"..", false},         {"../x", false},   {"a/b", false},
        {"a\\b", false},       {"a b", false},        {"\xd6\xd0", false}, {std::string(127, 'a'), true},
        {std::string(128, 'a'), false},
    };
    // In these cases, letters, digits, dots, underscores and hyphens up to 127 characters pass;
    // empty or dot-only parts, slashes, blanks, bytes above 0x7F and 128 characters are refused.
    for (const auto& c : cases) EXPECT_EQ(IsSafeFileNamePart(c.part), c.safe) << c.part;
}

}  // namespace
