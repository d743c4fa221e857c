/*
 * Checks TextTokenizer, which splits a byte buffer of a given length on a delimiter that is
 * matched as a whole string. A table of cases drives one parameterized test: it takes tokens until
 * HasMoreTokens is false, then checks what the tokenizer does after the end. Two more tests check
 * that the tokenizer keeps every byte it is given, along with the length, and that null data or a
 * null delimiter count as empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/TextTokenizer.h"

namespace {

using namespace std::string_literals;

struct SplitCase {
    const char* name;
    std::string text;  // may hold zero bytes
    std::string delimiter;
    std::vector<std::string> tokens;
};

class TextTokenizerSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(TextTokenizerSplit, GivesTheTokensThenStops)
{
    const SplitCase& c = GetParam();
    // The length is passed separately so that text with zero bytes keeps its full size in
    // GetLength, even though splitting stops at the first zero.
    TextTokenizer t(c.text.data(), static_cast<unsigned>(c.text.size()), c.delimiter.c_str());
    std::vector<std::string> got;
    while (t.HasMoreTokens()) {
        got.push_back(t.NextToken());
        // The limit is one above the expected count, so a surplus token still shows up in the
        // comparison below, while a tokenizer that never stops ends the loop at once.
        ASSERT_LE(got.size(), c.tokens.size() + 1) << "tokenizer does not stop";
    }
    EXPECT_EQ(got, c.tokens);
    EXPECT_EQ(t.NextToken(), "");  // after the end: empty strings
    EXPECT_FALSE(t.HasMoreTokens());
    EXPECT_EQ(t.GetLength(), c.text.size());
}

// Each test is named after the case's name field, so every name must be unique and a valid
// identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextTokenizerSplit,
    ::testing::Values(
        SplitCase{"Script", "OnReadAll\x04\x04" "5\x04\x04" "6", "\x04\x04", {"OnReadAll", "5", "6"}},
        SplitCase{"AdjacentDelimitersGiveAnEmptyToken", "a\x04\x04\x04\x04" "b", "\x04\x04", {"a", "", "b"}},
        SplitCase{"TrailingDelimiterGivesNoEmptyToken", "a\x04\x04", "\x04\x04", {"a"}},
        SplitCase{"SingleByteOfATwoByteDelimiterStaysInTheItem", "a\x04" "b\x04\x04" "c", "\x04\x04", {"a\x04" "b", "c"}},
        SplitCase{"OddRunOfDelimiterBytes", "a\x04\x04\x04" "b", "\x04\x04", {"a", "\x04" "b"}},
        SplitCase{"Argument", "/lz=1.0=x", "=", {"/lz", "1.0", "x"}},
        SplitCase{"ReplyLines", "into config\r\nOK\r\n", "\r\n", {"into config", "OK"}},
        SplitCase{"ConfigLineTwoBlanksGiveAnEmptyValue", "Hardware  V2", " ", {"Hardware", "", "V2"}},
        SplitCase{"TextStopsAtTheFirstZeroByte", "ab\0cd"s, " ", {"ab"}},
        SplitCase{"EmptyDelimiterGivesTheWholeText", "a b=c", "", {"a b=c"}},
        SplitCase{"DelimiterIsAWholeStringNotASet", "a=b-c", "=-", {"a=b-c"}},
        SplitCase{"NoDelimiterFound", "abc", "\x17\x17", {"abc"}},
        SplitCase{"EmptyText", "", "=", {}},
        SplitCase{"LeadingDelimiter", "=a", "=", {"", "a"}},
        SplitCase{"GbkTextIsSplitBytewise", "成功 接收", " ", {"成功", "接收"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(TextTokenizerCarrier, KeepsEveryByteAndItsLength)
{
    const unsigned char frame[7] = {0x02, 'R', 0x00, 0x00, 0x03, 0xFF, 0x00};
    TextTokenizer t(frame, sizeof frame, "");
    ASSERT_EQ(t.GetLength(), 7u);
    EXPECT_EQ(std::vector<unsigned char>(t.GetData(), t.GetData() + 7),
              std::vector<unsigned char>(frame, frame + 7));
    // Index 7 is one past the given length; the copy is expected to hold a terminating zero there.
    EXPECT_EQ(t.GetData()[7], 0);  // the copy ends with a zero byte
    EXPECT_EQ(t.NextToken(), "\x02R");  // stops at the first zero byte
    EXPECT_FALSE(t.HasMoreTokens());
    EXPECT_EQ(t.GetLength(), 7u);
}

TEST(TextTokenizerCarrier, NullDataAndDelimiterAreEmpty)
{
    // A null buffer gives length 0 even though 5 is passed.
    TextTokenizer t(nullptr, 5, nullptr);
    EXPECT_EQ(t.GetLength(), 0u);
    EXPECT_FALSE(t.HasMoreTokens());
    EXPECT_EQ(t.NextToken(), "");
}

} // namespace
