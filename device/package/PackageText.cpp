/*
 * Parses the text of resource package sections. SectionLines splits a section into lines.
 * ParseDefinitionLine turns each definition line into a named item whose one or two hexadecimal
 * values are packed into 32 bits, and ParseAllowedLine turns each allowed line into a name and an
 * optional text. The file also checks whether a language or version text may become part of a file
 * name, and builds the settings key that records a language's package version.
 */
#include "device/package/PackageText.h"

#include "device/uitext/UiText.h"

namespace {

bool IsHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

unsigned HexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return c - u'A' + 10;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string Trim(const std::u16string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Tabs and ';' are no part of a package line.
std::u16string Clean(const std::u16string& line)
{
    std::u16string out;
    out.reserve(line.size());
    for (char16_t c : line) {
        if (c != u'\t' && c != u';') out.push_back(c);
    }
    return out;
}

}  // namespace

bool IsSafeFileNamePart(const std::string& part)
{
    // Each byte must be an ASCII letter, digit, '.', '-' or '_'. For example "en-US" passes, while
    // "../x" fails on '/' and any byte above 0x7F fails too.
    if (part.empty() || part.size() > 127 || part == "." || part == "..") return false;
    for (char c : part) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool ParseHexValue(const std::u16string& text, unsigned* value)
{
    std::u16string t = Trim(text);
    unsigned result = 0;
    if (t.empty()) {
        if (value) *value = 0;
        return true;
    }
    std::size_t i = 0;
    bool negative = false;
    if (t[i] == u'+' || t[i] == u'-') {
        negative = t[i] == u'-';
        ++i;
    }
    // The prefix is skipped only when a hexadecimal digit follows it. So "0x1A" reads as 26, while
    // "0xg" reads its '0' as 0 and stops at the 'x'.
    if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X') && i + 2 < t.size() &&
        IsHexDigit(t[i + 2]))
        i += 2;
    if (i >= t.size() || !IsHexDigit(t[i])) return false;
    while (i < t.size() && IsHexDigit(t[i])) {
        result = result * 16u + HexDigitValue(t[i]);
        ++i;
    }
    // The negation is unsigned, so "-0x10" gives 0xFFFFFFF0.
    if (negative) result = 0u - result;
    if (value) *value = result;
    return true;
}

bool ParseDefinitionLine(const std::u16string& line, OptionItem* item)
{
    TextTokenizerW tokens(Clean(line), ":");
    std::u16string parts[3];
    int count = 0;
    // At most three fields are kept. A line without ':' leaves parts[1] empty, which ParseHexValue
    // reads as 0, so the item's packed value is 0.
    for (; count < 3 && tokens.HasMoreTokens(); ++count) parts[count] = Trim(tokens.NextToken());
    unsigned first = 0, second = 0;
    if (!ParseHexValue(parts[1], &first)) return false;
    std::uint32_t packed;
    if (count >= 3) {
        if (!ParseHexValue(parts[2], &second)) return false;
        // The second value goes in the high half and the first in the low half, so "Low:0x10:0x2"
        // packs to 0x00020010.
        packed = ((second & 0xFFFFu) << 16) | (first & 0xFFFFu);
    } else {
        // With a single value, that value goes in the high half: "Low:0x10" packs to 0x00100000.
        packed = (first & 0xFFFFu) << 16;
    }
    if (item) *item = OptionItem{parts[0], std::u16string(), static_cast<std::int32_t>(packed)};
    return true;
}

void ParseAllowedLine(const std::u16string& line, std::u16string* name, std::u16string* text)
{
    TextTokenizerW tokens(Clean(line), ":");
    std::u16string n = tokens.NextToken();
    std::u16string t = tokens.NextToken();
    if (name) *name = Trim(n);
    if (text) *text = Trim(t);
}

std::vector<std::u16string> SectionLines(const std::u16string& text)
{
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        // A last line without '\n' is still kept, and no empty line is added after a final '\n'.
        // So "a\nb\n" and "a\nb" both give two lines, and an empty text gives none.
        if (end == std::u16string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string PackageVersionKey(const std::string& language)
{
    std::string key = "vask:SdbVersion";
    // With language "en" the key is "vask:SdbVersion:en"; an empty language gives the bare key.
    if (!language.empty()) key += ":" + language;
    return key;
}
