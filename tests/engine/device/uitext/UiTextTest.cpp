/*
 * Checks the text helpers that pages use for frequencies, voltages, blanks, delimited lists and
 * option lists. The decimal test is table driven: each case names an operation, its input, a
 * width, the text expected after the call rewrites its argument in place, and the expected answer.
 * One loop dispatches on the operation name and runs the 8-bit and wide forms on separate copies
 * of the same input. Both outputs are then held to the same expected text and answer.
 */
#include <gtest/gtest.h>

#include "device/uitext/UiText.h"

namespace {

// Each byte becomes one char16_t unit, so the wide copy matches the narrow one only for the plain
// ASCII inputs the tables use.
std::u16string W(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// The text in `in` is the argument before the call, and `out` is the same argument after it, since
// every conversion rewrites its text in place.
struct DecimalCase {
    const char* op;
    const char* in;
    int n;         // decimals (for "normalise" the width)
    int decimals;  // "normalise" only
    const char* out;
    bool answer;
};

// The examples of the decimal and frequency texts, as frequencies and
// voltages use them. Every conversion is run in both its 8-bit and its wide
// form where it has both.
const DecimalCase kDecimalCases[] = {
    {"toFixed", "433.125", 5, 0, "43312500", true},
    {"toFixed", "433", 5, 0, "43300000", true},
    {"toFixed", "433.1234567", 5, 0, "43312345", true},  // cut, not rounded
    {"toFixed", "433.", 5, 0, "43300000", true},
    {"toFixed", "410", 5, 0, "41000000", true},
    {"toDecimal", "43312500", 5, 0, "433.12500", true},
    {"toDecimal", "123", 5, 0, "0.00123", true},
    {"toDecimal", "12345", 5, 0, "0.12345", true},
    {"toDecimal", "41000000", 5, 0, "410.00000", true},
    {"toDecimal", "123", 0, 0, "123.", true},
    {"toDecimal", "430125000", 6, 0, "430.125000", true},
    {"truncate", "12.345", 2, 0, "12.34", true},
    {"truncate", "12.34", 2, 0, "12.34", true},
    {"truncate", "12.3", 2, 0, "12.3", false},
    {"truncate", "12", 2, 0, "12", false},
    {"truncate", "430.125000", 5, 0, "430.12500", true},
    {"normalise", "12.3", 6, 2, "012.30", true},
    {"normalise", "5", 4, 1, "05.0", true},
    {"normalise", "1234.5678", 6, 2, "234.56", true},
    {"normalise", "", 5, 1, "000.0", true},
    // In range: 410 to 470 MHz; the text is left in the five-decimal form.
    {"inRange", "410", 5, 0, "410.00000", true},
    {"inRange", "470.00000", 5, 0, "470.00000", true},
    {"inRange", "409.99999", 5, 0, "409.99999", false},
    {"inRange", "470.00001", 5, 0, "470.00001", false},
    {"inRange", "433.125", 5, 0, "433.12500", true},
    {"inRange", "0410.5", 5, 0, "0410.50000", false},  // leading zeros make it longer
    {"inRange", "47", 5, 0, "47.00000", false},
};

TEST(DecimalTextTest, ExamplesInBothForms)
{
    for (const DecimalCase& c : kDecimalCases) {
        const std::string op = c.op;
        SCOPED_TRACE(op + " " + c.in);
        std::string narrow = c.in;
        std::u16string wide = W(c.in);
        // Operations with only a wide form leave `a` at the expected answer and `narrow` at the
        // expected text, so the narrow checks pass for them. `b` starts false, so a misspelt
        // operation fails instead of passing silently.
        bool a = c.answer, b = false;
        if (op == "toFixed") {
            a = DecimalToFixedText(narrow, c.n);
            b = DecimalToFixedTextW(wide, c.n);
        } else if (op == "toDecimal") {
            a = FixedToDecimalText(narrow, c.n);
            b = FixedToDecimalTextW(wide, c.n);
        } else if (op == "truncate") {
            a = TruncateDecimals(narrow, c.n);
            b = TruncateDecimalsW(wide, c.n);
        } else if (op == "normalise") {
            narrow = c.out;  // wide form only
            b = NormalizeDecimalTextW(wide, c.n, c.decimals);
        } else {
            narrow = c.out;
            b = IsFrequencyTextInRange(wide);
        }
        EXPECT_EQ(narrow, c.out);
        EXPECT_EQ(wide, W(c.out));
        EXPECT_EQ(a, c.answer);
        EXPECT_EQ(b, c.answer);
    }
    // The whole-megahertz check takes both bounds as in range: 410 and 470 pass, and 409 and 471
    // fail.
    EXPECT_TRUE(IsFrequencyInRange(410));
    EXPECT_TRUE(IsFrequencyInRange(470));
    EXPECT_FALSE(IsFrequencyInRange(409));
    EXPECT_FALSE(IsFrequencyInRange(471));
}

TEST(DecimalTextTest, ComparesShorterAsSmaller)
{
    // Both texts are first padded in place to two decimals, "9.50" and "10.00". The shorter one
    // then counts as smaller, even though '9' sorts after '1'.
    std::u16string a = u"9.5", b = u"10";
    EXPECT_EQ(CompareDecimalTexts(a, b, 2), -1);
    EXPECT_EQ(a, u"9.50");
    EXPECT_EQ(b, u"10.00");
    std::u16string c = u"12.30", d = u"12.3";
    // "12.3" pads to "12.30", so the two texts are equal and the answer is 0.
    EXPECT_EQ(CompareDecimalTexts(c, d, 2), 0);
    std::u16string e = u"12.4", f = u"12.39";
    EXPECT_EQ(CompareDecimalTexts(e, f, 2), 1);
}

TEST(SqueezeBlanksTest, KeepsVisibleTextWithSingleBlanks)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a  b", "a b"}, {"  lead", " lead"}, {"trail   ", "trail "}, {"a\tb", "ab"},
        {"x\x01y", "xy"}, {"a \x01 b", "a b"}, {"\xc4\xe3 ok", " ok"}, {"", ""},
    };
    for (const auto& c : cases) {
        // The preset "junk" shows that the call replaces `out` rather than appending to it. The
        // cases show that tabs, control bytes and bytes above 0x7F are dropped, and that each run
        // of spaces keeps one space.
        std::string out = "junk";
        EXPECT_TRUE(SqueezeBlanks(c.in, out));
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(TextTokenizerWTest, SplitsAtTheWholeDelimiter)
{
    struct {
        const char16_t* text;
        const char* delimiter;
        std::vector<std::u16string> tokens;
    } cases[] = {
        {u"a,,b,", ",", {u"a", u"", u"b"}},
        {u",a", ",", {u"", u"a"}},
        {u"9600,19200", ",", {u"9600", u"19200"}},
        {u"a::b:c", "::", {u"a", u"b:c"}},
        {u"whole,text", "", {u"whole,text"}},
        {u"", ",", {}},
    };
    // A doubled delimiter yields an empty token, but a trailing one adds none. An empty delimiter
    // returns the whole text as one token, and empty text yields no tokens.
    for (const auto& c : cases) {
        std::u16string text = c.text;
        TextTokenizerW t(text, c.delimiter);
        std::vector<std::u16string> got;
        while (t.HasMoreTokens()) got.push_back(t.NextToken());
        EXPECT_EQ(got, c.tokens);
        EXPECT_EQ(t.NextToken(), u"");  // nothing after the end
    }
}

TEST(TextTokenizerWTest, CopiesOnlyTheGivenLength)
{
    const char16_t text[] = u"ab,cd";
    // Only the first four units, "ab,c", are taken, so the second token is "c" and nothing follows
    // it.
    TextTokenizerW t(text, 4, ",");
    EXPECT_EQ(t.NextToken(), u"ab");
    EXPECT_EQ(t.NextToken(), u"c");
    EXPECT_FALSE(t.HasMoreTokens());
}

TEST(OptionListTest, FindsTheFirstExactName)
{
    OptionList list;
    AppendOptionItem(list, u"9600", 0x10000);
    AppendOptionItem(list, u"9600", 0x20000);
    AppendOptionItem(list, u"Auto", u"x", 0x30000);
    // The value is preset to 7 so that a failed lookup can be seen to leave the output untouched.
    unsigned v = 7;
    // Two items share the name "9600"; the first one's value is returned.
    EXPECT_TRUE(FindOptionValue(list, u"9600", &v));
    EXPECT_EQ(v, 0x10000u);
    v = 7;
    EXPECT_FALSE(FindOptionValue(list, u"auto", &v));  // case matters
    EXPECT_EQ(v, 7u);
    // The three-argument form stores the item's text, and the two-argument form leaves it empty.
    EXPECT_EQ(list[2].Text, u"x");
    EXPECT_TRUE(list[0].Text.empty());
}

TEST(OptionListTest, ProtocolSelectsItsAirRates)
{
    ModelCapabilities caps;
    AppendOptionItem(caps.LinkRateDefinitions, u"4800", 0x10000);
    AppendOptionItem(caps.LinkRateDefinitions, u"9600", 0x20000);
    AppendOptionItem(caps.LinkRateDefinitions, u"9600", 0x20001);
    AppendOptionItem(caps.LinkRateDefinitions, u"19200", 0x30000);
    AppendOptionItem(caps.LinkRateAllowed, u"4800", 0x10000);
    AppendOptionItem(caps.ProtocolTypeAllowed, u"Transparent", u"9600,19200,38400", 0x10001);
    AppendOptionItem(caps.ProtocolTypeAllowed, u"Plain", u"", 0x20002);

    // An empty text leaves the list; an unknown protocol changes nothing.
    EXPECT_TRUE(SelectLinkRatesForProtocol(caps, u"Plain"));
    EXPECT_TRUE(SelectLinkRatesForProtocol(caps, u"Missing"));
    // Neither call touched the allowed list, so its single 4800 entry remains.
    ASSERT_EQ(caps.LinkRateAllowed.size(), 1u);

    // The protocol's text is split at commas. The allowed list is rebuilt in that order from every
    // definition whose name matches a rate. The earlier 4800 entry is gone because the text does
    // not name it.
    EXPECT_TRUE(SelectLinkRatesForProtocol(caps, u"Transparent"));
    ASSERT_EQ(caps.LinkRateAllowed.size(), 3u);  // both 9600 definitions; 38400 has none
    EXPECT_EQ(caps.LinkRateAllowed[0].Value, 0x20000);
    EXPECT_EQ(caps.LinkRateAllowed[1].Value, 0x20001);
    EXPECT_EQ(caps.LinkRateAllowed[2].Name, u"19200");
}

}  // namespace
