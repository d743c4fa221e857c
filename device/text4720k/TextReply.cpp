/*
 * Splits the answer text into CR LF lines and stores what each recognized line says in the
 * record's parameters, its first blank-separated word choosing the field. "ACK" lines only set the
 * returned result, and with a null record they are the only lines read. A channel count resizes
 * the channel list, and a channel line fills only an entry already inside that list, so a count
 * must come before its channels. Option keywords turn a name into a device value through the
 * record's capability lists, and a number out of range is logged and skipped.
 */
#include "device/text4720k/TextReply.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>

#include "core/app/TextTokenizer.h"
#include "core/serial/Log.h"
#include "core/serial/Text.h"
#include "device/record/DeviceData.h"
#include "device/text4720k/AnswerLine.h"
#include "device/uitext/UiText.h"

namespace text4720k {

// Reads only from the first non-blank position; trailing text after the digits is ignored, so
// "12ab" gives 12.
bool LeadingNumber(const std::string& text, long long* value)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    long long number = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        // This test is number * 10 + digit > LLONG_MAX without overflowing; once clamped, every
        // further digit keeps LLONG_MAX.
        if (number > (LLONG_MAX - digit) / 10) number = LLONG_MAX;
        else number = number * 10 + digit;
    }
    // A saturated negative number comes out as -LLONG_MAX.
    if (value) *value = negative ? -number : number;
    return true;
}

namespace {

void LogIgnored(const char* what, const std::string& line)
{
    Log("Pelorn", (std::string(what) + line).c_str());
}

// The first option of `list` named `name` (GBK text) sets `field` to the
// device value, the high 16 bits of its packed value; no match changes nothing.
void SetFromOption(const OptionList& list, const std::string& name, std::int32_t* field)
{
    const std::u16string wide = FromGbk(name);
    for (const OptionItem& item : list) {
        if (item.Name == wide) {
            *field = static_cast<std::int32_t>(static_cast<std::uint32_t>(item.Value) >> 16);
            return;
        }
    }
}

// "ch_NN value": the transmit frequency of channel NN, value in MHz.
void StoreChannel(const std::string& keyword, const std::string& value, const std::string& line,
                  DeviceParameters& parameters)
{
    long long number = 0;
    // The text after "ch_", so "ch_07" is channel 7; it must already be an index of the list that
    // a count line sized.
    const std::string digits = keyword.substr(3);
    if (!LeadingNumber(digits, &number) || number < 0 ||
        number >= static_cast<long long>(parameters.ChannelList.size())) {
        LogIgnored("忽略通道号不在通道表内的应答：", line);
        return;
    }
    std::string fixed = value;
    // Six decimals turn MHz into Hz: "433.5" becomes "433500000", and any seventh decimal is
    // dropped.
    DecimalToFixedText(fixed, 6);
    long long hertz = 0;
    // Anything above UINT32_MAX Hz, e.g. 5000 MHz, cannot be stored in TxFrequency and is
    // rejected.
    if (!LeadingNumber(fixed, &hertz) || hertz < 0 || hertz > static_cast<long long>(UINT32_MAX)) {
        LogIgnored("忽略频率无效的通道应答：", line);
        return;
    }
    ChannelEntry& entry = parameters.ChannelList[static_cast<std::size_t>(number)];
    entry.Index = static_cast<std::int32_t>(number);
    entry.TxFrequency = static_cast<std::uint32_t>(hertz);
}

void StoreChannelCount(const std::string& value, const std::string& line, DeviceParameters& parameters)
{
    long long count = 0;
    if (!LeadingNumber(value, &count) || count < 0 || count > kMaxChannelCount) {
        LogIgnored("忽略超出范围的通道数应答：", line);
        return;
    }
    // Growing adds default entries and shrinking drops the tail; a count of 0 empties the list.
    parameters.ChannelList.resize(static_cast<std::size_t>(count));
}

} // namespace

int ParseTextAnswers(const unsigned char* data, unsigned length, DeviceData* record)
{
    int result = 1;
    TextTokenizer lines(data, data ? length : 0, "\r\n");
    while (lines.HasMoreTokens()) {
        const std::string line = lines.NextToken();
        if (line.empty()) continue;
        TextTokenizer words(line.data(), static_cast<unsigned>(line.size()), " ");
        const std::string keyword = words.NextToken();
        const std::string value = TrimWhiteSpace(words.NextToken());
        // A free text (a version, a serial number) is the whole rest of the
        // line: blanks inside it are part of it.
        const std::string text = TrimWhiteSpace(line.substr(std::min(line.size(), line.find(keyword) + keyword.size())));

        if (keyword == "ACK") {
            // Each ACK overwrites the result, so the last one decides.
            result = value == "OK" ? 1 : 0;
            continue;
        }
        if (!record) continue;
        DeviceParameters& p = record->Parameters;
        const ModelCapabilities& caps = record->Capabilities;
        if (keyword == "cfg_firm") {
            p.Firmware = text;
        } else if (keyword == "srev") {
            p.SubFirmware = text;
        } else if (keyword == "cfg_sern") {
            p.ProductSerialNumber = text;
        } else if (keyword == "cfg_hard") {
            p.Hardware = text;
        } else if (keyword == "cfg_ch_n") {
            long long number = 0;
            // The return is ignored: a value without digits stores channel 0, and a huge one is
            // clamped into int32 range.
            LeadingNumber(value, &number);
            if (number < INT32_MIN) number = INT32_MIN;
            if (number > INT32_MAX) number = INT32_MAX;
            p.CurrentChannel = static_cast<std::int32_t>(number);
        } else if (keyword == "cfg_ch_cnt") {
            StoreChannelCount(value, line, p);
        } else if (keyword.compare(0, 3, "ch_") == 0) {
            StoreChannel(keyword, value, line, p);
        } else if (keyword == "cfg_prtl") {
            // A name not in the list leaves the field as it was.
            SetFromOption(caps.ProtocolTypeAllowed, value, &p.ProtocolType);
        } else if (keyword == "cfg_sbau") {
            SetFromOption(caps.UartRateDefinitions, value, &p.UartRate);
        } else if (keyword == "cfg_baud") {
            SetFromOption(caps.LinkRateDefinitions, value, &p.LinkRate);
        }
    }
    return result;
}

} // namespace text4720k
