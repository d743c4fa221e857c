/*
 * Builds the command scripts of both model families as text. Read scripts list their section codes
 * after the command name. Write scripts join one item per section, each followed by a code item,
 * with the values inside an item joined by the value separator. Before a write script is built,
 * every text it carries is checked for separator and null bytes, and one failing text yields
 * nothing instead of a script. ClearForRead resets the record fields that a read refills.
 */
#include "pages/ModelScripts.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace modelscripts {
namespace {

const std::string kItem("\x04\x04", 2);
const std::string kValue("\x17\x17", 2);

// A single 0x04 or 0x17 is refused as well as a doubled one, so no text can form or extend a
// separator next to its neighbours.
bool SafeText(const std::string& text)
{
    for (char c : text) {
        if (c == '\0' || c == '\x04' || c == '\x17') return false;
    }
    return true;
}

// The separator goes only between parts: {"a","b","c"} gives a, sep, b, sep, c; an empty list
// gives an empty string.
std::string Join(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// Low16 keeps the low 16 bits as an unsigned number: -1 prints as 65535 and 70000 as 4464.
std::string Low16(std::int32_t v) { return std::to_string(static_cast<std::uint16_t>(v)); }
std::string Unsigned(std::uint32_t v) { return std::to_string(v); }
std::string Signed(std::int32_t v) { return std::to_string(v); }
// This overload reinterprets the bits as signed: 4294967295 prints as -1.
std::string Signed(std::uint32_t v) { return std::to_string(static_cast<std::int32_t>(v)); }

// A flag counts only when it equals 1 exactly; any other value leaves its section out.
bool Flag(const ModelCapabilities& caps, int index) { return caps.EditableFlags[index] == 1; }

std::vector<std::string> Numbers(const std::vector<int>& numbers)
{
    std::vector<std::string> out;
    for (int n : numbers) out.push_back(std::to_string(n));
    return out;
}

}  // namespace

std::vector<int> ReadSections(const ModelCapabilities& caps)
{
    // The first five codes are always asked for; the optional ones follow in this order, e.g. a
    // radio with both flags gives 5, 6, 7, 8, 22, 27, 32.
    std::vector<int> sections{5, 6, 7, 8, 22};
    if (Flag(caps, kEditNetwork)) sections.push_back(27);
    if (Flag(caps, kEditCallSign)) sections.push_back(32);
    return sections;
}

std::string ReadAll(const ModelCapabilities& caps)
{
    std::vector<std::string> items{"OnReadAll"};
    for (std::string& code : Numbers(ReadSections(caps))) items.push_back(std::move(code));
    return Join(items, kItem);
}

void ClearForRead(DeviceParameters& p)
{
    for (std::string* text : {&p.ModelName, &p.Firmware, &p.ProductSerialNumber, &p.Hardware, &p.MinFrequency,
                              &p.MaxFrequency, &p.LowVoltageAlarm, &p.WirelessTransVoltage, &p.Mountpoint,
                              &p.ServerAddress, &p.ServerPort, &p.Server_UserID, &p.Server_Psw, &p.Server_APN,
                              &p.Server_Agent, &p.Server_CallContent}) {
        text->clear();
    }
    for (std::int32_t* number : {&p.ProtocolType, &p.LinkRate, &p.UartRate, &p.TxPowerLevel, &p.TransceiverMode,
                                 &p.ServerType, &p.Server_CallInterval}) {
        *number = 0;
    }
    // The FEC value is cleared only in builds that have the setting, the same condition under
    // which WriteAll sends it.
    if (kHasFecSetting) p.PEC = 0;
}

std::optional<std::string> WriteAll(const DeviceParameters& p, const ModelCapabilities& caps)
{
    for (const std::string* text : {&p.ModelName, &p.ProductSerialNumber, &p.Hardware, &p.MinFrequency,
                                    &p.MaxFrequency, &p.LowVoltageAlarm, &p.WirelessTransVoltage,
                                    &p.Server_CallContent, &p.ServerPort, &p.ServerAddress, &p.Mountpoint,
                                    &p.Server_UserID, &p.Server_Psw, &p.Server_APN, &p.Server_Agent}) {
        // Every text the script carries is checked before anything is built; Firmware is not
        // checked, and it is not written.
        if (!SafeText(*text)) return std::nullopt;
    }
    std::vector<std::string> items{"OnWriteAll"};

    std::vector<std::string> personality{"OnSetPersonality", Low16(p.ProtocolType), Low16(p.LinkRate),
                                         Low16(p.UartRate), Low16(p.TxPowerLevel), Low16(p.TransceiverMode)};
    if (kHasFecSetting) personality.push_back(Low16(p.PEC));
    items.push_back(Join(personality, kValue));
    // Each section item is followed by its own code item; here 10 follows the personality item.
    items.push_back("10");

    // The count and every value are followed by the separator, except the
    // last channel's bandwidth.
    std::vector<std::string> channels{"OnSetChannelList", Unsigned(static_cast<std::uint32_t>(p.ChannelList.size()))};
    for (const ChannelEntry& c : p.ChannelList) {
        channels.push_back(Signed(c.TxFrequency));
        channels.push_back(Signed(c.RxFrequency));
        channels.push_back(Signed(c.Bandwidth));
    }
    std::string channelItem = Join(channels, kValue);
    // With no channels Join gives only the name, sep, "0", so one separator is added to keep the
    // count followed by one; one channel gives name, sep, 1, sep, tx, sep, rx, sep, bw.
    if (p.ChannelList.empty()) channelItem += kValue;
    items.push_back(channelItem);
    items.push_back("11");

    items.push_back(Join({"OnSetCurrentChannel", Signed(p.CurrentChannel),
                          Unsigned(static_cast<std::uint32_t>(p.ProtocolMask))},
                         kValue));
    items.push_back("12");
    items.push_back(Join({"OnSetBaseInfo", p.ModelName, p.ProductSerialNumber, p.Hardware, p.MinFrequency,
                          p.MaxFrequency},
                         kValue));
    items.push_back("13");
    items.push_back(Join({"OnSetPowerManagent", p.LowVoltageAlarm, p.WirelessTransVoltage}, kValue));
    items.push_back("23");
    // The call sign item comes before the network item here, although ReadSections lists 27 before
    // 32.
    if (Flag(caps, kEditCallSign)) {
        items.push_back(Join({"OnSetCallSign", p.Server_CallContent, Signed(p.Server_CallInterval)}, kValue));
        items.push_back("33");
    }
    if (Flag(caps, kEditNetwork)) {
        items.push_back(Join({"OnSetNetworkParameter", Signed(p.ServerType), p.ServerPort, p.ServerAddress,
                              p.Mountpoint, p.Server_UserID, p.Server_Psw, p.Server_APN, p.Server_Agent},
                             kValue));
        items.push_back("28");
    }
    return Join(items, kItem);
}

std::string TerminalEnterConfigMode() { return "OnEnterConfigMode_QV_KT4720K" + kItem + "30"; }
std::string TerminalQuitConfigMode() { return "OnQuitConfigMode_QV_KT4720K" + kItem + "31"; }
std::vector<int> TerminalReadSections() { return {5, 6, 8}; }

std::string TerminalReadAll()
{
    std::vector<std::string> items{"OnReadAll_QV_KT4720K"};
    for (std::string& code : Numbers(TerminalReadSections())) items.push_back(std::move(code));
    return Join(items, kItem);
}

std::optional<std::string> TerminalWriteAll(const DeviceParameters& p)
{
    // Only the two texts this script carries are checked.
    if (!SafeText(p.ProductSerialNumber) || !SafeText(p.Hardware)) return std::nullopt;
    std::vector<std::string> items{"OnWriteAll_QV_KT4720K"};
    items.push_back(Join({"OnSetBaseInfo", p.ProductSerialNumber, p.Hardware}, kValue));
    items.push_back("13");
    // Every frequency is followed by the separator, so the item always ends
    // with one.
    std::string channels = "OnSetChannelList" + kValue + Unsigned(static_cast<std::uint32_t>(p.ChannelList.size())) + kValue;
    for (const ChannelEntry& c : p.ChannelList) channels += Signed(c.TxFrequency) + kValue;
    items.push_back(channels);
    items.push_back("11");
    items.push_back(Join({"OnSetCurrentChannel", Signed(p.CurrentChannel)}, kValue));
    items.push_back("12");
    // The values go in the order protocol, UART rate, link rate, unlike WriteAll's protocol, link
    // rate, UART rate; this item and its code 10 end the script.
    items.push_back(Join({"OnSetPersonality", Low16(p.ProtocolType), Low16(p.UartRate), Low16(p.LinkRate)}, kValue));
    items.push_back("10");
    return Join(items, kItem);
}

}  // namespace modelscripts
