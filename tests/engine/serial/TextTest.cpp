/*
 * Tests the GBK and UTF conversion helpers and the byte utilities. A parameter round trip asks
 * Wide2MulBytes and Mul2WideByte for the output size with a null buffer, converts into a buffer
 * one larger, and checks the text comes back unchanged. Further tests cover '?' substitution for
 * what the other side cannot hold, cutting at character boundaries in a small buffer, the UTF-8
 * helpers, the visible-character checks, ptoplen and the zero-aware pattern search strstr818.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/serial/Link.h"
#include "core/serial/Text.h"

namespace {

// This file is compiled with a GBK execution character set, so every "..."
// below holds the GBK bytes of the text; u"..." holds its UTF-16.
struct RoundTrip {
    const char16_t* wide;
    const char* gbk;
};

class GbkRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(GbkRoundTrip, ConvertsBothWaysAndSizesTheOutput)
{
    const std::u16string wide = GetParam().wide;
    const std::string gbk = GetParam().gbk;

    // Size query, then the conversion into a buffer of that size plus a zero.
    int need = Wide2MulBytes(wide.c_str(), -1, nullptr, 0);
    // The size query counts bytes without the terminator, since it must equal gbk.size().
    ASSERT_EQ(need, static_cast<int>(gbk.size()));
    std::vector<char> bytes(static_cast<std::size_t>(need) + 1, 'x');
    // Counted input with need + 1 bytes of room; the result again excludes the zero written after
    // the text.
    EXPECT_EQ(Wide2MulBytes(wide.c_str(), static_cast<int>(wide.size()), bytes.data(), need + 1), need);
    EXPECT_EQ(std::string(bytes.data()), gbk);

    int units = Mul2WideByte(gbk.c_str(), -1, nullptr, 0);
    // Counted in UTF-16 units; every case here stays in the Basic Multilingual Plane, so units
    // equal characters.
    ASSERT_EQ(units, static_cast<int>(wide.size()));
    std::vector<char16_t> back(static_cast<std::size_t>(units) + 1, u'x');
    EXPECT_EQ(Mul2WideByte(gbk.c_str(), static_cast<int>(gbk.size()), back.data(), units + 1), units);
    EXPECT_EQ(std::u16string(back.data()), wide);
}

INSTANTIATE_TEST_SUITE_P(Texts, GbkRoundTrip,
                         ::testing::Values(RoundTrip{u"成功接收", "成功接收"},
                                           RoundTrip{u"OnReadAll()::握手第1次失败", "OnReadAll()::握手第1次失败"},
                                           RoundTrip{u"获取子固件版本失败！", "获取子固件版本失败！"},
                                           RoundTrip{u"退出配置模式成功！", "退出配置模式成功！"},
                                           RoundTrip{u"发射频率(MHZ)", "发射频率(MHZ)"},
                                           RoundTrip{u"简体中文", "简体中文"},
                                           RoundTrip{u"Русский", "Русский"},
                                           RoundTrip{u"into config\r\n", "into config\r\n"},
                                           RoundTrip{u"", ""}));

TEST(GbkBytes, AreTheCodePageBytes)
{
    EXPECT_EQ(InitializeSerial(), 1);  // the GBK converter is there
    // The radio and the files see exactly these bytes.
    EXPECT_EQ(ToGbk(u"成功接收"), "\xB3\xC9\xB9\xA6\xBD\xD3\xCA\xD5");
    // The literal itself holds these bytes, which confirms the GBK execution character set the
    // file relies on.
    EXPECT_EQ(std::string("成功接收"), "\xB3\xC9\xB9\xA6\xBD\xD3\xCA\xD5");
    EXPECT_EQ(FromGbk("\xA3\xA1"), u"！");
}

struct Substitution {
    const char* name;
    std::u16string wide;
    std::string gbk;
};

TEST(GbkConversion, SubstitutesWhatCannotBeConverted)
{
    // Each character with no GBK form becomes a single '?': a Hangul syllable, a surrogate pair
    // (one character, one '?') and an unpaired surrogate.
    const Substitution toGbk[] = {
        {"HangulIsNoGbk", u"A\uD55CB", "A?B"},
        {"SupplementaryCharacterIsOneQuestionMark", u"A\U0001F600B", "A?B"},
        {"LoneSurrogate", std::u16string(u"A") + char16_t(0xD800) + u"B", "A?B"},
    };
    for (const auto& c : toGbk) EXPECT_EQ(ToGbk(c.wide), c.gbk) << c.name;

    // A lead byte with an invalid trail becomes '?' and the ASCII trail 0x7F survives; a lead byte
    // cut off at the end also becomes '?'.
    const Substitution fromGbk[] = {
        {"BadTrailByte", u"?\x7F" u"B", std::string("\x81\x7F" "B")},
        {"LeadByteAtTheEnd", u"A?", "A\xB3"},
    };
    for (const auto& c : fromGbk) EXPECT_EQ(FromGbk(c.gbk), c.wide) << c.name;
}

TEST(GbkConversion, ASmallBufferIsCutBetweenCharacters)
{
    char bytes[6];
    // "成功接收" is 8 bytes: 5 bytes of room take two whole characters.
    EXPECT_EQ(Wide2MulBytes(u"成功接收", -1, bytes, sizeof bytes), 4);
    EXPECT_EQ(std::string(bytes), "成功");
    char16_t units[3];
    // Three units of room take two characters and the zero.
    EXPECT_EQ(Mul2WideByte("abcd", 4, units, 3), 2);
    EXPECT_EQ(std::u16string(units), u"ab");
    // Counted input stops where the count says, zero bytes and all.
    EXPECT_EQ(Wide2MulBytes(u"abc", 2, nullptr, 0), 2);
    // Null input gives a size of 0.
    EXPECT_EQ(Wide2MulBytes(nullptr, -1, nullptr, 0), 0);
}

TEST(Utf8Conversion, CoversTheLogAndPortNames)
{
    EXPECT_EQ(GbkToUtf8("成功接收"), "\xE6\x88\x90\xE5\x8A\x9F\xE6\x8E\xA5\xE6\x94\xB6");
    EXPECT_EQ(Utf16ToUtf8(u"/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(Utf8ToUtf16("\xE6\x88\x90"), u"成");
}

struct ByteHelperCase {
    const char* name;
    std::string data;
    bool visible;
};

TEST(ByteHelpers, VisibleCharacters)
{
    // A single visible byte is printable ASCII, space through tilde; tab, DEL and high bytes are
    // not.
    EXPECT_TRUE(IsASNIVisibleChar(' '));
    EXPECT_TRUE(IsASNIVisibleChar('~'));
    EXPECT_FALSE(IsASNIVisibleChar('\t'));
    EXPECT_FALSE(IsASNIVisibleChar(0x7F));
    EXPECT_FALSE(IsASNIVisibleChar(0xB3));
    const ByteHelperCase cases[] = {
        {"TextLine", "ch_1 OK\r\n", true},
        {"Tab", "a\tb", true},
        {"ZeroByte", std::string("a\0b", 3), false},
        {"Stx", "\x02R", false},
        {"GbkText", "成功", false},
        {"Empty", "", true},
    };
    // The buffer check is looser: tab, CR and LF pass, while zero bytes, other control bytes and
    // GBK bytes fail; an empty buffer passes and a null one fails.
    for (const auto& c : cases) {
        EXPECT_EQ(IsASNIVisibleChars(reinterpret_cast<const unsigned char*>(c.data.data()),
                                     static_cast<int>(c.data.size())),
                  c.visible)
            << c.name;
    }
    EXPECT_FALSE(IsASNIVisibleChars(nullptr, 3));
}

TEST(ByteHelpers, PointerDistanceAndPatternSearch)
{
    const unsigned char data[] = {0x02, 'A', 0x00, 0x03, 0x02, 'A', 0x00, 0x04};
    // ptoplen gives end minus start, or 0 when end comes first or a pointer is null.
    EXPECT_EQ(ptoplen(data, data + 5), 5);
    EXPECT_EQ(ptoplen(data + 5, data), 0);
    EXPECT_EQ(ptoplen(nullptr, data), 0);

    const unsigned char withZero[] = {'A', 0x00, 0x04};
    // The 'A' at index 1 is followed by 0x00 0x03, so the only match of A 00 04 starts at index 5.
    EXPECT_EQ(strstr818(data, 8, withZero, 3), data + 5);  // zero bytes take part
    EXPECT_EQ(strstr818(data, 8, data, 2), data);
    const unsigned char absent[] = {0x03, 0x03};
    EXPECT_EQ(strstr818(data, 8, absent, 2), nullptr);
    EXPECT_EQ(strstr818(data, 2, withZero, 3), nullptr);  // pattern longer than the data
    EXPECT_EQ(strstr818(data, 7, withZero, 3), nullptr);  // the match would pass the end
    // An empty pattern matches nothing.
    EXPECT_EQ(strstr818(data, 8, withZero, 0), nullptr);
    EXPECT_EQ(strstr818(nullptr, 8, withZero, 1), nullptr);
}

} // namespace
