/*
 * Checks which request attributes a text command line is sent with, and how the lines and
 * capacities that build those commands behave, against a fake controller that records what it is
 * handed. Each parameterised case sends one line through SendTextCommand and reads back the head
 * pattern, the CRLF tail, the time-out, the retry interval and the retry count. Other tests cover
 * the baud queries that end in a bare carriage return, a tail given by the caller, the time scale
 * reaching only the time-out, who owns the reply frame, and the refusal of a formatted line that
 * would not fit its capacity.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device/text4720k/TextCommand.h"
#include "engine/device/text4720k/FakeController.h"
#include "support/TimeScale.h"

using namespace text4720k;

namespace {

// A head given with a length is read as exactly that many bytes. A zero length means a
// NUL-terminated text pattern, which is how the letter-or-digit pattern below is stored.
std::string HeadText(const _serialagreementcluster& a)
{
    if (a.headLength) return std::string(reinterpret_cast<const char*>(a.head), a.headLength);
    return std::string(reinterpret_cast<const char*>(a.head));
}
std::string TailText(const _serialagreementcluster& a)
{
    if (a.tailLength) return std::string(reinterpret_cast<const char*>(a.tail), a.tailLength);
    return std::string(reinterpret_cast<const char*>(a.tail));
}

struct AwaitCase {
    const char* line;
    const char* expected;    // as the command gives it
    std::string head;        // head pattern stored in the request
    int headLength;          // 0: a text pattern
};

class TextRequestAwaits : public ::testing::TestWithParam<AwaitCase> {};

// No reply is queued, so the command returns null. The test only inspects the single request the
// controller recorded.
TEST_P(TextRequestAwaits, HeadTailAndTimingFollowTheCommand)
{
    const AwaitCase& c = GetParam();
    FakeTextController controller;
    EXPECT_EQ(SendTextCommand(&controller, c.line, c.expected, nullptr), nullptr);
    ASSERT_EQ(controller.sent.size(), 1u) << "a text command is sent once, never repeated";
    const FakeTextController::Sent& sent = controller.sent[0];
    EXPECT_EQ(sent.line, c.line);
    EXPECT_EQ(sent.attributes.flag, 0);
    EXPECT_EQ(sent.attributes.headLength, c.headLength);
    EXPECT_EQ(HeadText(sent.attributes), c.head);
    EXPECT_EQ(sent.attributes.tailLength, 2);
    EXPECT_EQ(TailText(sent.attributes), "\r\n");
    EXPECT_EQ(sent.attributes.timeoutMs, 1000u);
    EXPECT_EQ(sent.attributes.retryIntervalMs, 50u);
    EXPECT_EQ(sent.attributes.retryCount, 0u);
}

// Commands whose answer has no fixed prefix, shown by a null or empty expected answer, await this
// text pattern as their head, with headLength 0.
const std::string kAnyLetterOrDigit =
    "*A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P|Q|R|S|T|U|V|W|X|Y|Z|0|1|2|3|4|5|6|7|8|9|"
    "a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s|t|u|v|w|x|y|z";

INSTANTIATE_TEST_SUITE_P(
    Commands, TextRequestAwaits,
    ::testing::Values(AwaitCase{"control\r\n", kAnswerIntoConfig, "into config", 11},
                      AwaitCase{"exitcnt\r\n", kAnswerExitConfig, "exit config", 11},
                      AwaitCase{"cfg_sern 123\r\n", kAnswerOk, "OK", 2},
                      AwaitCase{"cfg_ch_07\r\n", kAnswerChannel, "ch_", 3},
                      AwaitCase{"cfg_firm\r\n", nullptr, kAnyLetterOrDigit, 0},
                      AwaitCase{"cfg_sbau\r", "", kAnyLetterOrDigit, 0},
                      AwaitCase{"cfg_baud\r", nullptr, kAnyLetterOrDigit, 0}));

TEST(TextRequest, BaudQueriesEndWithCarriageReturnAlone)
{
    EXPECT_STREQ(kQueryUartRate, "cfg_sbau\r");
    EXPECT_STREQ(kQueryLinkRate, "cfg_baud\r");
    for (const char* line : {kEnterConfigLine, kQuitConfigLine, kQueryFirmware, kQuerySubFirmware,
                             kQuerySerialNumber, kQueryHardware, kQueryCurrentChannel, kQueryChannelCount,
                             kQueryProtocolType}) {
        // Every other fixed line ends in CRLF, unlike the two baud queries checked above.
        const std::size_t n = std::strlen(line);
        EXPECT_EQ(std::string(line + n - 2), "\r\n") << line;
    }
}

TEST(TextRequest, GivenTailReplacesCarriageReturnLineFeed)
{
    const _serialagreementcluster a = TextCommandAttributes("OK", ">");
    EXPECT_EQ(a.tailLength, 1);
    EXPECT_EQ(TailText(a), ">");
}

// The interval paces the line: the tests see it as the program keeps it.
TEST(TextRequest, OnlyTheTimeoutFollowsTheTimeScale)
{
    // The scale is restored before any expectation runs, so a failure cannot leave 0.01 in force
    // for later tests. The 1000 ms time-out times 0.01 gives 10 ms, while the 50 ms interval stays
    // unscaled.
    SetTimeoutScale(0.01);
    const _serialagreementcluster a = TextCommandAttributes(nullptr, nullptr);
    SetTimeoutScale(1.0);
    EXPECT_EQ(a.timeoutMs, 10u);
    EXPECT_EQ(a.retryIntervalMs, 50u);
}

TEST(TextRequest, ReplyIsHandedToTheCallerAndRequestIsNot)
{
    FakeTextController controller;
    controller.replies.push_back(std::string("ACK OK\r\n"));
    // The reply frame is handed to the caller, who deletes it. With a null controller the command
    // returns null.
    protocol* reply = SendTextCommand(&controller, "cfg_prtl 2\r\n", kAnswerOk, nullptr);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(FrameText(reply), "ACK OK\r\n");
    delete reply;
    EXPECT_EQ(SendTextCommand(nullptr, "control\r\n", kAnswerIntoConfig, nullptr), nullptr);
}

TEST(CommandLineFormat, LineThatWouldNotFitIsRefused)
{
    // 260 less the terminating NUL and less the 11 characters of the format's own text leaves 248
    // x's, which gives a 259-character line. One more x makes the formatter return an empty
    // optional.
    const std::string fits(260 - 1 - std::strlen("cfg_sern \r\n"), 'x');
    const auto line = FormatCommandLine(kSettingLineCapacity, kSetSerialNumberFormat, fits.c_str());
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->size(), 259u);
    EXPECT_FALSE(FormatCommandLine(kSettingLineCapacity, kSetSerialNumberFormat, (fits + "x").c_str()));
    EXPECT_EQ(FormatCommandLine(kChannelQueryCapacity, kQueryChannelFormat, 7), std::string("cfg_ch_07\r\n"));
    EXPECT_EQ(FormatCommandLine(kSettingLineCapacity, kSetChannelFormat, 12, "430.12500"),
              std::string("cfg_ch_12 430.12500\r\n"));
}

} // namespace
