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

const char kRefusalTaken[] = "终端拒绝了命令：ERROR";
const char kOtherLinesNoted[] = "拒绝之后终端发来了不可能是应答的行，不影响判断";
const char kAskedAgain[] = "应答存疑，重新询问";
const std::string kAck = "ACK OK\r\n";
const char kStatusLine[] = "EVT ALIVE\r\n";

// A cue: the simulated terminal acts the moment the program writes a given
// log line.
class RefusalWait : public TextTerminalSession {
protected:
    void SetUp() override
    {
        TextTerminalSession::SetUp();
        SetLogSink([this](const std::string&, const std::string& text) {
            std::lock_guard<std::mutex> lock(logMutex_);
            log_.push_back(text);
            // On the program's thread, as it writes the line.
            if (cue_ && text == cueText_) cue_();
        });
        TapTheLine();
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

private:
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
    // A try whose status line the machine placed beyond the wait behind the
    // refusal shows nothing and is made again.
    for (int tries = 1;; ++tries) {
        ResetTerminal();
        SetPace(c.baud);
        ForgetLog();
        const std::size_t carried = tap_->Carried();
        const std::size_t before = radio_->Received().size();
        radiotimeouts::RealFrom(*radio_, static_cast<int>(before) + 8);
        AddFaultFromNow({SimFault::Refuse, 8, 8, 0, {}});
        AddFaultFromNow({SimFault::Refuse, 17, 17, 0, {}});
        OnLogged(kRefusalTaken, [this, &c] { radio_->SetChatter(Text(kStatusLine), c.periodMs); });
        const Lines events = Run(WriteOf(w), 9);
        OnLogged({}, {});
        const Placement placed = PlacementOf(kStatusLine, carried, 0);
        radio_->SetChatter({}, 0);
        if (MadeAgain(placed.within, placed.where, tries)) continue;
        SCOPED_TRACE(placed.where);
        EXPECT_EQ(events, (Lines{"13:" + kAck, "11:" + kAck + kAck, "12:" + kAck + kAck + kAck, "10:reason 7", "9=0"}));
        EXPECT_TRUE(Logged("设置串口波特率失败！"));
        EXPECT_TRUE(Logged(kOtherLinesNoted));
        EXPECT_FALSE(Logged(kAskedAgain));
        EXPECT_EQ(radio_->Received().size() - before, 8u) << "not asked again";
        return;
    }
}

INSTANTIATE_TEST_SUITE_P(Periods, TextTerminalStatusLinesBehindARefusal,
                         ::testing::Values(StatusCase{1200, 0}, StatusCase{1200, 9600}, StatusCase{2000, 0},
                                           StatusCase{2000, 9600}, StatusCase{3000, 0}, StatusCase{3000, 9600}),
                         [](const ::testing::TestParamInfo<StatusCase>& info) {
                             return "Every" + std::to_string(info.param.periodMs) + "ms" +
                                    (info.param.baud ? "Paced" + std::to_string(info.param.baud)
                                                     : std::string("AtOnce"));
                         });

class TextTerminalFirstSettingRefused : public RefusalWait, public ::testing::WithParamInterface<unsigned> {};

// A refusal of its own goes out where the first setting's answer would begin,
// and the terminal's acknowledgement half a second behind it, within the
// setting's time-out: the program cannot tell that refusal from the
// setting's own, and names it at once, rather than wait for a line behind it
// and ask the write again.
TEST_P(TextTerminalFirstSettingRefused, IsNamedWithoutWaitingForAnAnswerBehindIt)
{
    const std::chrono::microseconds gap = std::chrono::milliseconds(500);
    for (int tries = 1;; ++tries) {
        ResetTerminal();
        SetPace(GetParam());
        ForgetLog();
        const std::size_t carried = tap_->Carried();
        const std::size_t before = radio_->Received().size();
        radiotimeouts::RealFrom(*radio_, static_cast<int>(before) + 1);
        FaultRule ahead{SimFault::LineAhead, 1, 1, 0, Text("ERROR\r\n")};
        ahead.gapUs = static_cast<unsigned>(gap.count());
        AddFaultFromNow(ahead);
        const Lines events = Run(WriteOf(Written{}), 9);
        // The acknowledgement shows nothing only where it landed behind the
        // wait behind the refusal; a try the machine left it within is made
        // again.
        const Placement placed = PlacementOf(kAck, carried, 0);
        if (MadeAgain(!placed.within, placed.where, tries)) continue;
        SCOPED_TRACE(placed.where);
        EXPECT_EQ(events, (Lines{"13:reason 7", "9=0"}));
        EXPECT_TRUE(Logged("设置序列号失败！"));
        EXPECT_FALSE(Logged(kAskedAgain));
        EXPECT_EQ(radio_->Received().size() - before, 1u) << "not asked again";
        return;
    }
}

INSTANTIATE_TEST_SUITE_P(Paces, TextTerminalFirstSettingRefused, ::testing::Values(0u, 9600u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return info.param ? "Paced" + std::to_string(info.param) : std::string("AtOnce");
                         });

} // namespace
