#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/simradio/lib/TextRadio.h"

using simradio::TextAnswer;
using simradio::TextRadio;

namespace {

std::vector<std::string> Bytes(const std::vector<TextAnswer>& answers)
{
    std::vector<std::string> out;
    for (const TextAnswer& a : answers) out.push_back(a.bytes);
    return out;
}

struct LineEndCase {
    const char* name;
    std::vector<std::string> reads;  // the bytes as they arrive, read by read
    std::vector<std::string> lines;  // command lines recorded
    std::vector<std::string> answers;
};

class SimulatedTextRadioLineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(SimulatedTextRadioLineEnds, OneAnswerLinePerCommand)
{
    TextRadio radio;
    std::vector<std::string> answers;
    for (const std::string& read : GetParam().reads) {
        for (const std::string& a : Bytes(radio.Receive(read))) answers.push_back(a);
    }
    EXPECT_EQ(radio.ReceivedLines(), GetParam().lines);
    EXPECT_EQ(answers, GetParam().answers);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatedTextRadioLineEnds,
    ::testing::Values(
        LineEndCase{"CrLf", {"control\r\ncfg_firm\r\n"}, {"control\r\n", "cfg_firm\r\n"},
                    {"into config\r\n", "V1.05\r\n"}},
        LineEndCase{"CrAlone", {"control\rcfg_sbau\rcfg_baud\r"}, {"control\r", "cfg_sbau\r", "cfg_baud\r"},
                    {"into config\r\n", "115200\r\n", "9600\r\n"}},
        LineEndCase{"LfAlone", {"control\ncfg_ch_cnt\n"}, {"control\n", "cfg_ch_cnt\n"},
                    {"into config\r\n", "03\r\n"}},
        LineEndCase{"SplitAcrossReads", {"cont", "rol\r", "\ncfg_ch_01", "\r\n"}, {"control\r\n", "cfg_ch_01\r\n"},
                    {"into config\r\n", "ch_01 431.50000\r\n"}},
        LineEndCase{"SilentOutsideConfigMode", {"cfg_firm\r\nexitcnt\r\n"}, {"cfg_firm\r\n", "exitcnt\r\n"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedTextRadio, SettingsAreKeptAndReportedByOptionName)
{
    TextRadio radio;
    radio.Receive("control\r\n");
    EXPECT_EQ(Bytes(radio.Receive("cfg_ch_cnt 02\r\ncfg_ch_01 440.00000\r\ncfg_prtl 2\r\ncfg_prtl 9\r\n")),
              (std::vector<std::string>{"ACK OK\r\n", "ACK OK\r\n", "ACK OK\r\n", "ACK ERR\r\n"}));
    EXPECT_EQ(Bytes(radio.Receive("cfg_ch_cnt\r\ncfg_ch_01\r\ncfg_prtl\r\ncfg_ch_05\r\n")),
              (std::vector<std::string>{"02\r\n", "ch_01 440.00000\r\n", "PACKET\r\n", "ERR\r\n"}));
}

} // namespace
