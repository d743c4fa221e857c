/*
 * Checks the simulated text radio by feeding it bytes one read at a time and comparing two things:
 * the request lines it records and the non-empty replies it gives. Feed keeps a single input
 * buffer across reads and lets Consume take whole lines from it, so a command split over reads is
 * recorded once its line end arrives. The parameterised cases cover CR LF, lone CR and lone LF
 * endings, and silence before the control command. The last test sets values in configuration mode
 * and then reads them back by option name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/simradio/lib/TextRadio.h"

namespace {

struct Seen {
    std::vector<std::string> lines;
    std::vector<std::string> answers;
};

// The input buffer lives across all reads and is only appended to here, so a partial line stays
// behind for Consume to finish on a later read; replies are kept only when non-empty, which is how
// silent commands add lines but no answers.
Seen Feed(TextRadioFamily& radio, const std::vector<std::string>& reads)
{
    Seen seen;
    Bytes input;
    for (const std::string& read : reads) {
        input.insert(input.end(), read.begin(), read.end());
        std::vector<RadioExchange> out;
        radio.Consume(input, out);
        for (const RadioExchange& e : out) {
            seen.lines.emplace_back(e.request.begin(), e.request.end());
            if (!e.reply.empty()) seen.answers.emplace_back(e.reply.begin(), e.reply.end());
        }
    }
    return seen;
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
    TextRadioFamily radio;
    const Seen seen = Feed(radio, GetParam().reads);
    EXPECT_EQ(seen.lines, GetParam().lines);
    EXPECT_EQ(seen.answers, GetParam().answers);
}

// SplitAcrossReads shows that a lone CR ends a line at once: "rol\r" completes control before the
// LF arrives, and the LF that opens the next read is not recorded as a line of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatedTextRadioLineEnds,
    ::testing::Values(
        LineEndCase{"CrLf", {"control\r\ncfg_firm\r\n"}, {"control\r\n", "cfg_firm\r\n"},
                    {"into config\r\n", "V1.05\r\n"}},
        LineEndCase{"CrAlone", {"control\rcfg_sbau\rcfg_baud\r"}, {"control\r", "cfg_sbau\r", "cfg_baud\r"},
                    {"into config\r\n", "115200\r\n", "9600\r\n"}},
        LineEndCase{"LfAlone", {"control\ncfg_ch_cnt\n"}, {"control\n", "cfg_ch_cnt\n"},
                    {"into config\r\n", "03\r\n"}},
        LineEndCase{"SplitAcrossReads", {"cont", "rol\r", "\ncfg_ch_01", "\r\n"}, {"control\r", "cfg_ch_01\r\n"},
                    {"into config\r\n", "ch_01 431.50000\r\n"}},
        LineEndCase{"SilentOutsideConfigMode", {"cfg_firm\r\nexitcnt\r\n"}, {"cfg_firm\r\n", "exitcnt\r\n"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedTextRadio, SettingsAreKeptAndReportedByOptionName)
{
    TextRadioFamily radio;
    Feed(radio, {"control\r\n"});
    // A count of 02 makes channel 01 valid; cfg_prtl 2 is accepted but cfg_prtl 9 gets ACK ERR, so
    // the stored protocol stays 2.
    EXPECT_EQ(Feed(radio, {"cfg_ch_cnt 02\r\ncfg_ch_01 440.00000\r\ncfg_prtl 2\r\ncfg_prtl 9\r\n"}).answers,
              (std::vector<std::string>{"ACK OK\r\n", "ACK OK\r\n", "ACK OK\r\n", "ACK ERR\r\n"}));
    // The stored protocol 2 is answered by name as PACKET, and channel 05, beyond the count of 02,
    // is answered ERR.
    EXPECT_EQ(Feed(radio, {"cfg_ch_cnt\r\ncfg_ch_01\r\ncfg_prtl\r\ncfg_ch_05\r\n"}).answers,
              (std::vector<std::string>{"02\r\n", "ch_01 440.00000\r\n", "PACKET\r\n", "ERR\r\n"}));
    EXPECT_TRUE(radio.State().configMode);
}

} // namespace
