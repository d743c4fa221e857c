// The model pages' command scripts byte for byte: which sections a model's
// capabilities add, the channel section's separators, numbers cut to 16 bits,
// and texts that would split a script.
#include <gtest/gtest.h>

#include <string>

#include "pages/ModelScripts.h"

namespace {

using namespace modelscripts;

// Readable form: items joined by " | ", values by " / ".
std::string Show(const std::string& script)
{
    std::string out;
    for (std::size_t i = 0; i < script.size(); ++i) {
        // At the last byte the two-byte compare sees only one byte and fails, so a lone trailing
        // separator byte is copied as it is.
        if (script.compare(i, 2, "\x04\x04") == 0) {
            out += " | ";
            // Skips the pair's second byte, since the loop's own ++i then moves past it;
            // "\x04\x04\x04" shows as " | " followed by one raw byte.
            ++i;
        } else if (script.compare(i, 2, "\x17\x17") == 0) {
            out += " / ";
            ++i;
        } else {
            out += script[i];
        }
    }
    return out;
}

// Sets only the network and call-sign flags; every other flag keeps whatever a default-made
// ModelCapabilities holds.
ModelCapabilities Caps(bool network, bool callSign)
{
    ModelCapabilities caps;
    caps.EditableFlags[kEditNetwork] = network ? 1 : 0;
    caps.EditableFlags[kEditCallSign] = callSign ? 1 : 0;
    return caps;
}

// The numbers here check the 16-bit cut: ProtocolType 65539 must show as 3 and LinkRate -1 as
// 65535. A transmit frequency of 3000000000 shows as -1294967296, its signed 32-bit value, in the
// channel section.
DeviceParameters Record()
{
    DeviceParameters p;
    p.ModelName = "M";
    p.ProductSerialNumber = "SN";
    p.Hardware = "H";
    p.MinFrequency = "410";
    p.MaxFrequency = "470";
    p.ProtocolType = 65536 + 3;  // written modulo 65536
    p.LinkRate = -1;             // 65535
    p.UartRate = 4;
    p.TxPowerLevel = 1;
    p.TransceiverMode = 0;
    p.PEC = 1;
    // The indexes 7 and 8 never reach the write script: the channel section carries the count,
    // then transmit, receive and bandwidth for each entry.
    p.ChannelList = {{7, 433125000u, 434000000u, 1}, {8, 3000000000u, 2u, 0}};
    p.CurrentChannel = 1;
    p.ProtocolMask = -2;  // unsigned: 4294967294
    p.LowVoltageAlarm = "11.5";
    p.WirelessTransVoltage = "12";
    p.ServerType = 2;
    p.ServerPort = "2101";
    p.ServerAddress = "192.0.2.1";
    p.Mountpoint = "MP";
    p.Server_UserID = "u";
    p.Server_Psw = "p";
    p.Server_APN = "apn";
    p.Server_Agent = "ag";
    p.Server_CallContent = "CALL";
    p.Server_CallInterval = 5;
    return p;
}

// Read sections come in a fixed order: the five base sections always, then 27 for the network
// flag, then 32 for the call-sign flag, each added on its own.
TEST(ModelPageScripts, ReadSectionsFollowTheCapabilities)
{
    EXPECT_EQ(Show(ReadAll(Caps(false, false))), "OnReadAll | 5 | 6 | 7 | 8 | 22");
    EXPECT_EQ(Show(ReadAll(Caps(true, true))), "OnReadAll | 5 | 6 | 7 | 8 | 22 | 27 | 32");
    EXPECT_EQ(Show(ReadAll(Caps(false, true))), "OnReadAll | 5 | 6 | 7 | 8 | 22 | 32");
    // The terminal scripts take no capabilities, so their sections never change.
    EXPECT_EQ(Show(TerminalReadAll()), "OnReadAll_QV_KT4720K | 5 | 6 | 8");
    EXPECT_EQ(Show(TerminalEnterConfigMode()), "OnEnterConfigMode_QV_KT4720K | 30");
    EXPECT_EQ(Show(TerminalQuitConfigMode()), "OnQuitConfigMode_QV_KT4720K | 31");
}

TEST(ModelPageScripts, WriteScriptInItsFixedOrder)
{
    // The write script's order: personality (10), channel list (11), current channel (12), base
    // info (13), power (23). The current channel section also carries ProtocolMask, printed
    // unsigned.
    const std::string common =
        "OnWriteAll | OnSetPersonality / 3 / 65535 / 4 / 1 / 0 / 1 | 10"
        " | OnSetChannelList / 2 / 433125000 / 434000000 / 1 / -1294967296 / 2 / 0 | 11"
        " | OnSetCurrentChannel / 1 / 4294967294 | 12"
        " | OnSetBaseInfo / M / SN / H / 410 / 470 | 13"
        " | OnSetPowerManagent / 11.5 / 12 | 23";
    EXPECT_EQ(Show(*WriteAll(Record(), Caps(false, false))), common);
    // In the write script the call-sign section (33) comes before the network section (28), the
    // reverse of the read order.
    EXPECT_EQ(Show(*WriteAll(Record(), Caps(true, true))),
              common + " | OnSetCallSign / CALL / 5 | 33"
                       " | OnSetNetworkParameter / 2 / 2101 / 192.0.2.1 / MP / u / p / apn / ag | 28");
}

TEST(ModelPageScripts, EmptyChannelListKeepsItsSeparators)
{
    DeviceParameters p = Record();
    p.ChannelList.clear();
    // An empty list still writes the count followed by a values separator and an empty field, so
    // the section keeps its shape.
    EXPECT_NE(Show(*WriteAll(p, Caps(false, false))).find("| OnSetChannelList / 0 /  | 11 |"), std::string::npos);
    // The terminal writer uses another order (base info, channels, current channel, personality),
    // sends only serial number and hardware as base info, and puts UartRate before LinkRate.
    EXPECT_EQ(Show(*TerminalWriteAll(p)),
              "OnWriteAll_QV_KT4720K | OnSetBaseInfo / SN / H | 13 | OnSetChannelList / 0 /  | 11"
              " | OnSetCurrentChannel / 1 | 12 | OnSetPersonality / 3 / 4 / 65535 | 10");
}

TEST(ModelPageScripts, TerminalWriteEndsEveryFrequencyWithASeparator)
{
    // Each transmit frequency is followed by a values separator, so the last one leaves an empty
    // field before the item separator.
    EXPECT_EQ(Show(*TerminalWriteAll(Record())),
              "OnWriteAll_QV_KT4720K | OnSetBaseInfo / SN / H | 13"
              " | OnSetChannelList / 2 / 433125000 / -1294967296 /  | 11"
              " | OnSetCurrentChannel / 1 | 12 | OnSetPersonality / 3 / 4 / 65535 | 10");
}

TEST(ModelPageScripts, ATextThatWouldSplitTheScriptIsRefused)
{
    // The NUL case is built with an explicit length of 3, because a plain literal would end at the
    // '\0'.
    for (const std::string& bad : {std::string("a\x04\x04" "b"), std::string("a\x17\x17" "b"), std::string("a\0b", 3)}) {
        DeviceParameters p = Record();
        p.Hardware = bad;
        // A refused text yields an empty optional from both writers; the password is tried on
        // WriteAll only, since the terminal script carries no network section.
        EXPECT_FALSE(WriteAll(p, Caps(true, true)).has_value());
        EXPECT_FALSE(TerminalWriteAll(p).has_value());
        p = Record();
        p.Server_Psw = bad;
        EXPECT_FALSE(WriteAll(p, Caps(true, true)).has_value());
    }
    // GBK texts pass unchanged.
    DeviceParameters p = Record();
    // High bytes outside the separator pairs are not refused or changed.
    p.ModelName = "\xB5\xE7\xCC\xA8";
    EXPECT_NE(WriteAll(p, Caps(false, false))->find("\xB5\xE7\xCC\xA8"), std::string::npos);
}

TEST(ModelPageScripts, ReadClearsWhatTheRadioRefills)
{
    DeviceParameters p = Record();
    p.SubFirmware = "S";
    // Only the fields the radio reports back are cleared; SubFirmware, ProtocolMask, the channel
    // list and the current channel keep their values.
    ClearForRead(p);
    EXPECT_EQ(p.ModelName, "");
    EXPECT_EQ(p.Server_Psw, "");
    EXPECT_EQ(p.ProtocolType, 0);
    EXPECT_EQ(p.Server_CallInterval, 0);
    EXPECT_EQ(p.PEC, 0);
    EXPECT_EQ(p.SubFirmware, "S");
    EXPECT_EQ(p.ProtocolMask, -2);
    EXPECT_EQ(p.ChannelList.size(), 2u);
    EXPECT_EQ(p.CurrentChannel, 1);
}

}  // namespace
