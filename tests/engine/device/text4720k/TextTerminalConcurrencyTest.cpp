// The 4720K terminal end to end over the real serial link, few and short
// enough for the ThreadSanitizer stage: the link's receive thread, the
// submitting thread, the connect's unit of work that carries the
// data-process worker, the simulated terminal's threads and the wait behind
// the last answer all run, with the terminal's bytes at once and at 9600
// baud both ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/device/text4720k/TerminalExpectations.h"
#include "engine/device/text4720k/TextTerminalSession.h"

namespace {

using namespace textterminal;

const char kLineBehindLastAnswer[] = "最后的应答之后终端又发来了行，本次应答不予采用";
const char kLineBesideAnswer[] = "终端发来了无人询问的行，本次应答不予采用";
const char kAskedAgain[] = "应答存疑，重新询问";

constexpr std::size_t kReadRequests = 12;   // three channels
constexpr std::size_t kWriteRequests = 9;   // two channels

class TextTerminalConcurrency : public TextTerminalSession {};

TEST_F(TextTerminalConcurrency, AReadAndAWriteOnACleanLineTakeEachAnswerOnce)
{
    const Written w;
    for (unsigned baud : {0u, 9600u}) {
        SCOPED_TRACE("paced at " + std::to_string(baud));
        ResetTerminal();
        SetPace(baud);
        ForgetLog();
        const std::size_t before = radio_->Received().size();
        EXPECT_EQ(Run(ReadScript(), 4), (Lines{"5:" + OwnSections().at("5"), "6:" + OwnSections().at("6"),
                                                 "8:" + OwnSections().at("8"), "4=1"}));
        const Lines write = Run(WriteOf(w), 9);
        ASSERT_FALSE(write.empty());
        EXPECT_EQ(write.back(), "9=1");
        ExpectTerminalHolds(terminal_->State(), w);
        EXPECT_EQ(radio_->Received().size() - before, kReadRequests + kWriteRequests) << "nothing asked again";
        EXPECT_FALSE(Logged(kLineBehindLastAnswer));
    }
}

// A line of the terminal's own goes out where the last answer would begin
// and is taken for it; the real answer follows well within the wait behind
// the last answer (the terminal turns around in 50 ms, so the wait lasts
// over 100 ms). The wait sees it, the whole pass is asked again once, and
// only the terminal's own values stand. A write's real last answer is a
// refusal, which the acknowledgement of its own never hides.
//
// What the operator gets is the same however the line came. The wait is the
// point, though: a try where the line came together with the real answer
// (the step saw both, and no wait was needed) or where the machine placed
// the real answer beyond the wait is made again.
TEST_F(TextTerminalConcurrency, ALineTakenForTheLastAnswerIsSeenByTheWaitBehindIt)
{
    struct Case {
        bool read;
        unsigned baud;
    };
    const Case cases[] = {{true, 0}, {true, 9600}, {false, 0}, {false, 9600}};
    const Written w;
    TapTheLine();
    radio_->SetTurnaround(50, 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.read ? "a read" : "a write") + ", paced at " + std::to_string(c.baud));
        for (int tries = 1;; ++tries) {
            ResetTerminal();
            SetPace(c.baud);
            ForgetLog();
            const std::size_t carried = tap_->Carried();
            const std::size_t before = radio_->Received().size();
            const int last = static_cast<int>(c.read ? kReadRequests : kWriteRequests);
            FaultRule ahead{SimFault::LineAhead, last, last, 0, Text(c.read ? "4800\r\n" : "ACK OK\r\n")};
            ahead.gapUs = 20000;
            AddFaultFromNow(ahead);
            if (!c.read) AddFaultFromNow({SimFault::Refuse, last, last, 0, {}});

            const Lines events = c.read ? Run(ReadScript(), 4) : Run(WriteOf(w), 9);
            ASSERT_FALSE(events.empty());
            if (c.read) {
                ExpectNothingInDoubt(events);
                EXPECT_EQ(events.back(), "4=1");
            } else {
                EXPECT_EQ(events.back(), "9=1");
                ExpectTerminalHolds(terminal_->State(), w);
            }
            EXPECT_TRUE(Logged(kAskedAgain));
            EXPECT_EQ(radio_->Received().size() - before, 2u * static_cast<std::size_t>(last)) << "asked again once";

            std::string where;
            if (!Logged(kLineBehindLastAnswer)) {
                const bool together = Logged(kLineBesideAnswer);
                const Placement placed = PlacementOf(c.read ? "9600\r\n" : "ERROR\r\n", carried, 0);
                where = together ? "the line came together with the real answer" : placed.where;
                if (MadeAgain(!together && placed.within, where, tries)) continue;
            }
            SCOPED_TRACE(where);
            EXPECT_TRUE(Logged(kLineBehindLastAnswer)) << "the wait behind the last answer saw the real one";
            break;
        }
    }
}

} // namespace
