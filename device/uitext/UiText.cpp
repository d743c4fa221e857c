/*
 * Text helpers for decimal numbers, option lists and tokenizing, mostly templates shared by narrow
 * and UTF-16 strings. A decimal is turned into a fixed-point digit string (point removed, a set
 * number of decimals) and back, which lets two decimals be compared as texts of equal form. Option
 * lists are searched by name, and a protocol's comma-separated rate names rebuild the allowed link
 * rates from their definitions.
 */
#include "device/uitext/UiText.h"

#include "core/serial/Text.h"

namespace {

// Removes the point and keeps exactly n decimals, padding with '0' or dropping extras: "433.5",6
// gives "433500000", "12",2 gives "1200".
template <typename S>
void DecimalToFixed(S& text, int n)
{
    using C = typename S::value_type;
    S out;
    std::size_t point = text.find(C('.'));
    out.append(text, 0, point == S::npos ? text.size() : point);
    std::size_t next = point == S::npos ? text.size() : point + 1;
    for (int i = 0; i < n; ++i) {
        if (next < text.size()) out.push_back(text[next++]);
        else out.push_back(C('0'));
    }
    text = out;
}

// Puts the point back n digits from the end: "433500000",6 gives "433.500000"; a short text gets
// "0." and zeros, "5",3 gives "0.005"; n 0 leaves a trailing point, "123.".
template <typename S>
void FixedToDecimal(S& text, int n)
{
    using C = typename S::value_type;
    if (n < 0) n = 0;
    const std::size_t count = static_cast<std::size_t>(n);
    S out;
    if (text.size() <= count) {
        out.push_back(C('0'));
        out.push_back(C('.'));
        out.append(count - text.size(), C('0'));
        out += text;
    } else {
        out.append(text, 0, text.size() - count);
        out.push_back(C('.'));
        out.append(text, text.size() - count, S::npos);
    }
    text = out;
}

// False without a point, for negative n, or with fewer than n decimals; otherwise cuts to n
// decimals, "1.2345",2 giving "1.23".
template <typename S>
bool Truncate(S& text, int n)
{
    using C = typename S::value_type;
    std::size_t point = text.find(C('.'));
    if (point == S::npos || n < 0) return false;
    std::size_t digits = text.size() - point - 1;
    const std::size_t count = static_cast<std::size_t>(n);
    if (digits < count) return false;
    text.resize(point + 1 + count);
    return true;
}

}  // namespace

// These wrappers always answer true.
bool DecimalToFixedText(std::string& text, int n)
{
    DecimalToFixed(text, n);
    return true;
}

bool DecimalToFixedTextW(std::u16string& text, int n)
{
    DecimalToFixed(text, n);
    return true;
}

bool FixedToDecimalText(std::string& text, int n)
{
    FixedToDecimal(text, n);
    return true;
}

bool FixedToDecimalTextW(std::u16string& text, int n)
{
    FixedToDecimal(text, n);
    return true;
}

bool TruncateDecimals(std::string& text, int n) { return Truncate(text, n); }

bool TruncateDecimalsW(std::u16string& text, int n) { return Truncate(text, n); }

bool NormalizeDecimalTextW(std::u16string& text, int width, int decimals)
{
    if (decimals < 0) decimals = 0;
    // One place of width goes to the point; width 8 with 3 decimals leaves 4 integer digits.
    int intWidth = width - decimals - 1;
    if (intWidth < 0) intWidth = 0;
    std::size_t point = text.find(u'.');
    std::u16string integer = point == std::u16string::npos ? text : text.substr(0, point);
    std::u16string fraction = point == std::u16string::npos ? std::u16string() : text.substr(point + 1);
    const std::size_t iw = static_cast<std::size_t>(intWidth);
    const std::size_t fw = static_cast<std::size_t>(decimals);
    // Short integer parts get leading zeros and long ones lose their leading digits: "12.5" gives
    // "0012.500", "123456.7" gives "3456.700".
    if (integer.size() < iw) integer.insert(0, iw - integer.size(), u'0');
    else integer.erase(0, integer.size() - iw);
    if (fraction.size() > fw) fraction.resize(fw);
    else fraction.append(fw - fraction.size(), u'0');
    text = integer + u'.' + fraction;
    return true;
}

// Both arguments are rewritten in place into n-decimal form; the longer text then counts as
// greater, and equal lengths compare character by character: "433.5" becomes "433.50000" against
// "410.00000".
int CompareDecimalTexts(std::u16string& a, std::u16string& b, int n)
{
    DecimalToFixedTextW(a, n);
    FixedToDecimalTextW(a, n);
    DecimalToFixedTextW(b, n);
    FixedToDecimalTextW(b, n);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Both bounds are included.
bool IsFrequencyInRange(int mhz) { return mhz >= 410 && mhz <= 470; }

bool IsFrequencyTextInRange(std::u16string& text)
{
    std::u16string low = u"410";
    std::u16string high = u"470";
    // The caller's text is left in its five-decimal form.
    if (CompareDecimalTexts(text, low, 5) < 0) return false;
    return CompareDecimalTexts(text, high, 5) <= 0;
}

// Runs of spaces and tabs become one space, leading and trailing runs included: "a \t b" gives "a
// b".
bool SqueezeBlanks(const std::string& in, std::string& out)
{
    std::string result;
    bool inRun = false;
    for (char ch : in) {
        unsigned char c = static_cast<unsigned char>(ch);
        // A dropped character neither starts nor ends a run of blanks.
        if (!IsASNIVisibleChar(c)) continue;
        if (c == ' ' || c == '\t') {
            if (!inRun) result.push_back(' ');
            inRun = true;
            continue;
        }
        inRun = false;
        result.push_back(ch);
    }
    out = result;
    return true;
}

// The first item of the name wins; a null value only asks whether it exists.
bool FindOptionValue(const OptionList& list, const std::u16string& name, unsigned* value)
{
    for (const OptionItem& item : list) {
        if (item.Name == name) {
            if (value) *value = static_cast<unsigned>(item.Value);
            return true;
        }
    }
    return false;
}

void AppendOptionItem(OptionList& list, const std::u16string& name, int value)
{
    list.push_back(OptionItem{name, std::u16string(), value});
}

void AppendOptionItem(OptionList& list, const std::u16string& name, const std::u16string& text, int value)
{
    list.push_back(OptionItem{name, text, value});
}

bool SelectLinkRatesForProtocol(ModelCapabilities& capabilities, const std::u16string& protocolName)
{
    const OptionItem* protocol = nullptr;
    for (const OptionItem& item : capabilities.ProtocolTypeAllowed) {
        if (item.Name == protocolName) {
            protocol = &item;
            break;
        }
    }
    // A protocol not found, or one naming no rates, leaves LinkRateAllowed unchanged and still
    // answers true.
    if (!protocol || protocol->Text.empty()) return true;
    // The protocol's text may be read while the list is rebuilt: work on a copy.
    const std::u16string names = protocol->Text;
    capabilities.LinkRateAllowed.clear();
    TextTokenizerW tokens(names, ",");
    while (tokens.HasMoreTokens()) {
        std::u16string token = tokens.NextToken();
        // Names without a definition are skipped; the list follows the order of the protocol's
        // text.
        for (const OptionItem& def : capabilities.LinkRateDefinitions) {
            if (def.Name == token) AppendOptionItem(capabilities.LinkRateAllowed, token, def.Value);
        }
    }
    return true;
}

TextTokenizerW::TextTokenizerW(const char16_t* text, unsigned length, const char* delimiter)
{
    if (text) {
        // The text ends at its first zero unit, as a zero-terminated copy does.
        std::size_t n = 0;
        while (n < length && text[n]) ++n;
        text_.assign(text, n);
    }
    // A null or empty delimiter leaves the whole text as one token.
    if (delimiter && *delimiter) delimiter_ = FromGbk(delimiter);
}

void TextTokenizerW::NextToken(std::u16string& out)
{
    if (cursor_ >= text_.size()) {
        out.clear();
        return;
    }
    // Adjacent delimiters give an empty token, but a trailing delimiter gives none, since the
    // cursor then reaches the end.
    std::size_t at = delimiter_.empty() ? std::u16string::npos : text_.find(delimiter_, cursor_);
    if (at == std::u16string::npos) {
        out = text_.substr(cursor_);
        cursor_ = text_.size();
        return;
    }
    out = text_.substr(cursor_, at - cursor_);
    cursor_ = at + delimiter_.size();
}

bool TextTokenizerW::HasMoreTokens() const { return cursor_ < text_.size(); }
