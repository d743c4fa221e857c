#pragma once
// Text functions shared by the pages, the data model and the controls:
// fixed-point conversion of decimal texts (frequencies in MHz with five
// decimals, voltages), the 410 to 470 MHz checks, lookups in the option lists
// of the device record, and a UTF-16 tokenizer. 8-bit forms work on GBK text,
// the W forms on UTF-16; each edits its text in place.
#include <string>

#include "device/record/DeviceData.h"

// Decimal text to fixed-point digits with n implied decimals: 433.125 with 5
// gives 43312500 (extra decimals are cut, missing ones are zeros).
bool DecimalToFixedText(std::string& text, int n);
bool DecimalToFixedTextW(std::u16string& text, int n);
// The reverse: 43312500 with 5 gives 433.12500, 123 gives 0.00123.
bool FixedToDecimalText(std::string& text, int n);
bool FixedToDecimalTextW(std::u16string& text, int n);
// Cuts the fraction to n digits. False without a point or with fewer than n
// fraction digits (the text is then unchanged).
bool TruncateDecimals(std::string& text, int n);
bool TruncateDecimalsW(std::u16string& text, int n);
// Makes the text `width` characters long: (width - decimals - 1) integer
// digits (leading zeros added, or the rightmost kept) and `decimals` fraction
// digits (cut or padded with zeros).
bool NormalizeDecimalTextW(std::u16string& text, int width, int decimals);
// Brings both texts to the n-decimal form (in place), then compares: the
// shorter text is the smaller; texts of equal length compare as strings.
int CompareDecimalTexts(std::u16string& a, std::u16string& b, int n);
// 410 to 470 MHz inclusive.
bool IsFrequencyInRange(int mhz);
// The text, in MHz, lies in 410 to 470; it is left in the five-decimal form.
bool IsFrequencyTextInRange(std::u16string& text);
// Keeps the visible characters of `in`, each run of blanks as one blank.
bool SqueezeBlanks(const std::string& in, std::string& out);

// Option lists.
// The value of the first item named `name` (exact compare); false when none.
bool FindOptionValue(const OptionList& list, const std::u16string& name, unsigned* value);
void AppendOptionItem(OptionList& list, const std::u16string& name, int value);
void AppendOptionItem(OptionList& list, const std::u16string& name, const std::u16string& text, int value);
// When the protocol type's allowed entry names air baud rates (its text, a
// comma-separated list), the allowed air baud rates become exactly those, with
// the values of their definitions. True.
bool SelectLinkRatesForProtocol(ModelCapabilities& capabilities, const std::u16string& protocolName);

// Splitter of UTF-16 text at a whole delimiter (given as 8-bit text). With
// "," the text a,,b, gives a, an empty token and b.
class TextTokenizerW {
public:
    TextTokenizerW(const char16_t* text, unsigned length, const char* delimiter);
    TextTokenizerW(const std::u16string& text, const char* delimiter)
        : TextTokenizerW(text.data(), static_cast<unsigned>(text.size()), delimiter) {}
    ~TextTokenizerW() = default;

    // The next token; the rest of the text when the delimiter does not occur.
    void NextToken(std::u16string& out);
    std::u16string NextToken()
    {
        std::u16string s;
        NextToken(s);
        return s;
    }
    bool HasMoreTokens() const;

private:
    std::u16string delimiter_;
    std::u16string text_;      // owned copy, zero-terminated
    std::size_t cursor_ = 0;   // index into text_
};
