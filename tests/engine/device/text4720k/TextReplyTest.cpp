/*
 * Tests ParseTextAnswers, which reads a reply text line by line into a DeviceData record and
 * returns 1 or 0 according to its acknowledgement lines. Parse adapts a std::string to the
 * pointer-and-length call. LogCapture installs a log sink for one test's lifetime so the number of
 * ignored lines can be counted. The cases cover the channel count resizing the list and channel
 * lines filling frequencies. They also cover the ACK result with and without a record,
 * identification texts, a zero byte ending the text, and option names mapped through the
 * capability lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/serial/Log.h"
#include "device/record/DeviceData.h"
#include "device/text4720k/TextReply.h"

using namespace text4720k;

namespace {

int Parse(const std::string& text, DeviceData* record)
{
    return ParseTextAnswers(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()),
                            record);
}

// Captures the log while it lives.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture()
    {
        // Only the second argument, the log text, is kept; the lambda captures this, so the sink
        // must be cleared before the object dies, which the destructor does.
        SetLogSink([this](const std::string&, const std::string& text) { lines.push_back(text); });
    }
    ~LogCapture() { SetLogSink({}); }
};

std::vector<std::uint32_t> Frequencies(const DeviceData& d)
{
    std::vector<std::uint32_t> out;
    for (const ChannelEntry& e : d.Parameters.ChannelList) out.push_back(e.TxFrequency);
    return out;
}

struct ChannelCase {
    const char* name;
    std::vector<std::uint32_t> before;  // transmit frequencies already in the list
    std::string text;
    std::vector<std::uint32_t> after;
    int currentChannel;
    std::size_t logged;                 // lines ignored and logged
};

class TextReplyChannels : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(TextReplyChannels, ListFollowsCountAndChannelLines)
{
    const ChannelCase& c = GetParam();
    DeviceData record;
    // f lands in TxFrequency, as the Growing and Shrinking cases read it back unchanged.
    for (std::uint32_t f : c.before) record.Parameters.ChannelList.push_back({0, f, 7, 1});
    LogCapture log;
    // Every channel case returns 1: ignored lines are logged, but they never fail the parse.
    EXPECT_EQ(Parse(c.text, &record), 1);
    EXPECT_EQ(Frequencies(record), c.after);
    EXPECT_EQ(record.Parameters.CurrentChannel, c.currentChannel);
    EXPECT_EQ(log.lines.size(), c.logged);
}

// Worked numbers: ch_01 431.5 gives 431500000, MHz into Hz, and cfg_ch_n 01 sets CurrentChannel 1.
// A count of 5 with no channel lines gives five zero entries, and ch_05 lies past index 4, so it
// is logged and dropped. A count of 150 is ignored, so ch_00 overwrites the single existing entry.
// 99999.5 MHz is 99999500000 Hz, beyond uint32_t, so it is ignored. 430.1234567 is cut, not
// rounded, to 430123456.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextReplyChannels,
    ::testing::Values(
        ChannelCase{"CountThenChannels", {}, "cfg_ch_n 01\r\ncfg_ch_cnt 02\r\nch_00 430.125\r\nch_01 431.5\r\n",
                    {430125000u, 431500000u}, 1, 0},
        ChannelCase{"ChannelBeyondCountChangesNothing", {}, "cfg_ch_cnt 5\r\nch_05 430.0\r\n", {0, 0, 0, 0, 0}, 0, 1},
        ChannelCase{"NegativeChannelIgnored", {}, "cfg_ch_cnt 1\r\nch_-1 430.0\r\n", {0}, 0, 1},
        ChannelCase{"ChannelWithoutNumberIgnored", {}, "cfg_ch_cnt 1\r\nch_x 430.0\r\n", {0}, 0, 1},
        ChannelCase{"GrowingKeepsExistingEntries", {440000000u}, "cfg_ch_cnt 2\r\nch_01 450\r\n",
                    {440000000u, 450000000u}, 0, 0},
        ChannelCase{"ShrinkingDropsTheTail", {440000000u, 450000000u}, "cfg_ch_cnt 1\r\n", {440000000u}, 0, 0},
        ChannelCase{"CountAbove99Ignored", {440000000u}, "cfg_ch_cnt 150\r\nch_00 450\r\n", {450000000u}, 0, 1},
        ChannelCase{"CountNotANumberIgnored", {440000000u}, "cfg_ch_cnt abc\r\n", {440000000u}, 0, 1},
        ChannelCase{"NinetyNineChannelsAllKept", {},
                    [] {
                        // Builds 99 lines, ch_0 400.5 through ch_98 498.5, the largest count the
                        // parser accepts.
                        std::string t = "cfg_ch_cnt 99\r\n";
                        for (int i = 0; i < 99; ++i) t += "ch_" + std::to_string(i) + " " + std::to_string(400 + i) + ".5\r\n";
                        return t;
                    }(),
                    [] {
                        std::vector<std::uint32_t> f;
                        // Each expected frequency is (400 + i) MHz plus 0.5 MHz in Hz; i = 98
                        // gives 498500000.
                        for (std::uint32_t i = 0; i < 99; ++i) f.push_back((400 + i) * 1000000u + 500000u);
                        return f;
                    }(),
                    0, 0},
        ChannelCase{"FrequencyTooLargeIgnored", {0}, "ch_00 99999.5\r\n", {0}, 0, 1},
        ChannelCase{"SixDecimalsKeptSeventhCut", {0}, "ch_00 430.1234567\r\n", {430123456u}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct AckCase {
    std::string text;
    int result;
};

class TextReplyAcknowledgement : public ::testing::TestWithParam<AckCase> {};

TEST_P(TextReplyAcknowledgement, LastAckLineDecides)
{
    DeviceData record;
    EXPECT_EQ(Parse(GetParam().text, &record), GetParam().result);
    EXPECT_EQ(Parse(GetParam().text, nullptr), GetParam().result) << "without a record";
}

// The result follows the last ACK line: OK after ERR gives 1 and ERR after OK gives 0. A text with
// no ACK line, or an empty one, gives 1, a bare ACK counts as a failure, and ACK OK without a line
// end still counts.
INSTANTIATE_TEST_SUITE_P(Cases, TextReplyAcknowledgement,
                         ::testing::Values(AckCase{"ACK OK\r\nACK ERR\r\n", 0}, AckCase{"ACK ERR\r\nACK OK\r\n", 1},
                                           AckCase{"cfg_firm V1\r\n", 1}, AckCase{"", 1},
                                           AckCase{"ACK OK\r\nACK OK\r\nACK OK\r\n", 1}, AckCase{"ACK\r\n", 0},
                                           AckCase{"ACK OK", 1}));

TEST(TextReply, IdentificationLinesFillTheirTexts)
{
    // Each text is the whole rest of its line, blanks inside kept, white
    // space around it gone.
    DeviceData record;
    // No line in the text names the model, so this value must survive; the unknown line and the
    // empty line change nothing.
    record.Parameters.ModelName = "kept";
    EXPECT_EQ(Parse("cfg_firm V2.01 extra\r\nsrev S7\t\r\n\r\ncfg_sern  KT 12 34 \r\ncfg_hard H4\r\nunknown x\r\n",
                    &record),
              1);
    EXPECT_EQ(record.Parameters.Firmware, "V2.01 extra");
    EXPECT_EQ(record.Parameters.SubFirmware, "S7");
    EXPECT_EQ(record.Parameters.ProductSerialNumber, "KT 12 34");
    EXPECT_EQ(record.Parameters.Hardware, "H4");
    EXPECT_EQ(record.Parameters.ModelName, "kept");
}

TEST(TextReply, TextStopsAtFirstZeroByte)
{
    DeviceData record;
    // The explicit length 25 keeps the embedded zero byte (12 bytes, the zero, 12 bytes), which a
    // C-string constructor would stop at.
    const std::string text("cfg_firm A\r\n\0cfg_hard B\r\n", 25);
    Parse(text, &record);
    EXPECT_EQ(record.Parameters.Firmware, "A");
    EXPECT_EQ(record.Parameters.Hardware, "");
}

TEST(TextReply, OptionNamesLookedUpInTheEditionsLists)
{
    DeviceData record;
    ModelCapabilities& caps = record.Capabilities;
    // The number taken from each entry is its third value's upper 16 bits: 0x50004 gives 5,
    // 0x20001 gives 2, 0x40000 gives 4.
    caps.ProtocolTypeDefinitions = {{u"TRANS", u"", 0x30001}};
    caps.ProtocolTypeAllowed = {{u"TRANS", u"", 0x20001}, {u"TRIMTALK", u"", 0x50004}};
    caps.UartRateDefinitions = {{u"9600", u"", 0x10000}, {u"115200", u"", 0x50000}};
    caps.UartRateAllowed = {{u"115200", u"", 0x70000}};
    caps.LinkRateDefinitions = {{u"19200", u"", 0x40000}};

    // Protocol type is looked up in ProtocolTypeAllowed, the serial rate in UartRateDefinitions
    // and the link rate in LinkRateDefinitions; UartRateAllowed would give 7 for 115200, and the
    // expected 5 shows it is not used.
    EXPECT_EQ(Parse("cfg_prtl TRIMTALK\r\ncfg_sbau 115200\r\ncfg_baud 19200\r\n", &record), 1);
    EXPECT_EQ(record.Parameters.ProtocolType, 5);
    EXPECT_EQ(record.Parameters.UartRate, 5) << "serial baud comes from the definitions";
    EXPECT_EQ(record.Parameters.LinkRate, 4);

    // A lowercase name, an unlisted 4800 and an empty cfg_baud each leave the earlier value in
    // place, and none of them fails the parse.
    Parse("cfg_prtl trans\r\ncfg_sbau 4800\r\ncfg_baud\r\n", &record);
    EXPECT_EQ(record.Parameters.ProtocolType, 5) << "names compare exactly";
    EXPECT_EQ(record.Parameters.UartRate, 5);
    EXPECT_EQ(record.Parameters.LinkRate, 4);

    Parse("cfg_prtl TRANS\r\n", &record);
    EXPECT_EQ(record.Parameters.ProtocolType, 2) << "protocol type comes from the allowed list";
}

} // namespace
