// What a write waits for behind a setting the terminal refused. Behind a
// setting refused after others were acknowledged, the refused setting's own
// answer may still be on its way (the refusal may have answered the setting
// before), so the write waits its whole time-out for an answer: a status line
// of the terminal's own within that wait is no answer, is noted and shows no
// slip, and the refusal is named with the sections acknowledged before it
// standing. A refusal of the pass's first setting can be no earlier
// setting's answer: it waits only as long as every pass end does.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/device/text4720k/TerminalExpectations.h"
#include "engine/device/text4720k/TextTerminalSession.h"

namespace {

using namespace textterminal;
using Clock = std::chrono::steady_clock;

const char kRefusalTaken[] = "终端拒绝了命令：ERROR";
const char kLinkOpened[] = "串口已打开: ";
const char kOtherLinesNoted[] = "拒绝之后终端发来了不可能是应答的行，不影响判断";
const char kLinesBehind[] = "最后的应答之后终端又发来了行，本次应答不予采用";
const char kAskedAgain[] = "应答存疑，重新询问";
const std::string kAck = "ACK OK\r\n";

// The session's log with the moment each line was written, and a cue: the
// simulated terminal acts the moment the program writes a given line.
class RefusalWait : public TextTerminalSession {
protected:
    struct Entry {
        Clock::time_point at;
        std::string text;
    };

    void SetUp() override
    {
        TextTerminalSession::SetUp();
        SetLogSink([this](const std::string&, const std::string& text) {
            std::lock_guard<std::mutex> lock(logMutex_);
            log_.push_back(text);
            entries_.push_back({Clock::now(), text});
            // On the program's thread, as it writes the line.
            if (cue_ && text == cueText_) cue_();
        });
    }

    void TearDown() override
    {
        OnLogged({}, {});
        TextTerminalSession::TearDown();
    }

    void OnLogged(std::string text, std::function<void()> action)
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        cueText_ = std::move(text);
        cue_ = std::move(action);
    }

    void ForgetLog()
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        log_.clear();
        entries_.clear();
    }

    std::vector<Entry> Entries()
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        return entries_;
    }

private:
    std::vector<Entry> entries_;
    std::string cueText_;
    std::function<void()> cue_;
};

struct StatusCase {
    unsigned periodMs;   // the terminal's status line comes this often
    unsigned baud;       // 0: the bytes at once
};

class TextTerminalStatusLinesBehindARefusal : public RefusalWait,
                                              public ::testing::WithParamInterface<StatusCase> {};

// The serial baud setting (the personality's second, request 8) is refused,
// and would be again were the write asked again; the terminal's status
// lines begin as the program takes the refusal, so that the first comes
// within the wait behind it.
TEST_P(TextTerminalStatusLinesBehindARefusal, LeaveTheRefusalNamedAndTheSectionsBeforeItStanding)
{
    const StatusCase& c = GetParam();
    const Written w;
    // A try whose status line the machine placed beyond the wait shows
    // nothing (the program logs neither that it noted it nor that it took it
    // for a slip) and is made again.
    int landed = 0;
    for (int tries = 0; landed < 1 && tries < 5; ++tries) {
        ResetTerminal();
        SetPace(c.baud);
        ForgetLog();
        const std::size_t before = radio_->Received().size();
        radiotimeouts::RealFrom(*radio_, static_cast<int>(before) + 8);
        AddFaultFromNow({SimFault::Refuse, 8, 8, 0, {}});
        AddFaultFromNow({SimFault::Refuse, 17, 17, 0, {}});
        OnLogged(kRefusalTaken, [this, &c] { radio_->SetChatter(Text("EVT ALIVE\r\n"), c.periodMs); });
        const Lines events = Run(WriteOf(w), 9);
        OnLogged({}, {});
        radio_->SetChatter({}, 0);
        if (!Logged(kOtherLinesNoted) && !Logged(kLinesBehind)) continue;
        ++landed;
        EXPECT_EQ(events, (Lines{"13:" + kAck, "11:" + kAck + kAck, "12:" + kAck + kAck + kAck, "10:reason 7", "9=0"}));
        EXPECT_TRUE(Logged("设置串口波特率失败！"));
        EXPECT_TRUE(Logged(kOtherLinesNoted));
        EXPECT_FALSE(Logged(kAskedAgain));
        EXPECT_EQ(radio_->Received().size() - before, 8u) << "not asked again";
    }
    EXPECT_EQ(landed, 1) << "the machine never placed the status line within the wait behind the refusal";
}

INSTANTIATE_TEST_SUITE_P(Periods, TextTerminalStatusLinesBehindARefusal,
                         ::testing::Values(StatusCase{1200, 0}, StatusCase{1200, 9600}, StatusCase{2000, 0},
                                           StatusCase{2000, 9600}, StatusCase{3000, 0}, StatusCase{3000, 9600}),
                         [](const ::testing::TestParamInfo<StatusCase>& info) {
                             return "Every" + std::to_string(info.param.periodMs) + "ms" +
                                    (info.param.baud ? "Paced" + std::to_string(info.param.baud)
                                                     : std::string("AtOnce"));
                         });

class TextTerminalFirstSettingRefused : public RefusalWait, public ::testing::WithParamInterface<unsigned> {
protected:
    // Whether the acknowledgement, sent `gap` behind the refusal, came after
    // the quiet time the program waits behind the refusal, by the log's time
    // stamps. The command went out after the link opened, so the terminal's
    // turnaround, as the program measured it, is less than the time from the
    // opening until the refusal was taken, and the acknowledgement came more
    // than `gap` after the opening. The quiet time is twice that turnaround,
    // plus the command's bytes and four characters on the wire, plus how late
    // the link saw the port hand bytes over (allowed that time once more);
    // thirty characters cover the bytes.
    bool AcknowledgementCameBehindTheQuietTime(std::chrono::microseconds gap)
    {
        const std::vector<Entry> entries = Entries();
        Clock::time_point opened{};
        for (const Entry& e : entries) {
            if (e.text.rfind(kLinkOpened, 0) == 0) opened = e.at;
            if (e.text != kRefusalTaken) continue;
            const auto sinceOpened = e.at - opened;
            const auto quiet = 3 * sinceOpened + 30 * std::chrono::microseconds(10000000LL / linkBaud_);
            return opened + gap > e.at + quiet;
        }
        ADD_FAILURE() << "the refusal was never taken";
        return false;
    }
};

// A refusal of its own goes out where the first setting's answer would begin,
// and the terminal's acknowledgement half a second behind it, within the
// setting's time-out: the program cannot tell that refusal from the
// setting's own, and names it at once, rather than wait for a line behind it
// and ask the write again.
TEST_P(TextTerminalFirstSettingRefused, IsNamedWithoutWaitingForAnAnswerBehindIt)
{
    const std::chrono::microseconds gap = std::chrono::milliseconds(500);
    int placed = 0;
    for (int tries = 0; placed < 1 && tries < 5; ++tries) {
        ResetTerminal();
        SetPace(GetParam());
        ForgetLog();
        const std::size_t before = radio_->Received().size();
        const std::size_t sent = radio_->FramesSent();
        radiotimeouts::RealFrom(*radio_, static_cast<int>(before) + 1);
        FaultRule ahead{SimFault::LineAhead, 1, 1, 0, Text("ERROR\r\n")};
        ahead.gapUs = static_cast<unsigned>(gap.count());
        AddFaultFromNow(ahead);
        const Lines events = Run(WriteOf(Written{}), 9);
        // Gone out before the next try.
        ASSERT_TRUE(radio_->WaitForFramesSent(sent + 1, std::chrono::milliseconds(kGenerousMs)));
        if (!AcknowledgementCameBehindTheQuietTime(gap)) continue;
        ++placed;
        EXPECT_EQ(events, (Lines{"13:reason 7", "9=0"}));
        EXPECT_TRUE(Logged("设置序列号失败！"));
        EXPECT_FALSE(Logged(kAskedAgain));
        EXPECT_EQ(radio_->Received().size() - before, 1u) << "not asked again";
    }
    EXPECT_EQ(placed, 1) << "the machine never took the refusal early enough to leave the acknowledgement behind "
                            "the quiet time";
}

INSTANTIATE_TEST_SUITE_P(Paces, TextTerminalFirstSettingRefused, ::testing::Values(0u, 9600u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return info.param ? "Paced" + std::to_string(info.param) : std::string("AtOnce");
                         });

} // namespace
