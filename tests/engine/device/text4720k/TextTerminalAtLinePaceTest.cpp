// The 4720K terminal's faults at every place of a read and a write, with the
// simulated terminal's bytes at once and at a real line's pace (at 9600 baud
// one byte a millisecond): a line beside an answer then arrives byte by byte,
// just before or just after the answer. Every run ends in success with the
// terminal's own values, or in a clear failure that delivers nothing in
// doubt; a refused setting never ends in success.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "engine/device/text4720k/TerminalExpectations.h"
#include "engine/device/text4720k/TextTerminalSession.h"

namespace {

using namespace textterminal;

enum class Kind { Echo, Repeat, OwnLine, OkBeforeError, RefusalWithCode };

struct FaultKind {
    const char* name;
    Kind kind;
};
const FaultKind kKinds[] = {
    {"an echo of the command", Kind::Echo},
    {"the answer before repeated", Kind::Repeat},
    {"a status line of its own", Kind::OwnLine},
    {"OK in front of ERROR", Kind::OkBeforeError},
    {"a refusal with a code", Kind::RefusalWithCode},
};

class TextTerminalAtLinePace : public TextTerminalSession {
protected:
    // The fault's rules for request `at` of the run about to start.
    void Plant(Kind kind, int at)
    {
        switch (kind) {
        case Kind::Echo: AddFaultFromNow({SimFault::Echo, at, at, 0, {}}); break;
        case Kind::Repeat: AddFaultFromNow({SimFault::Repeat, at, at, 0, {}}); break;
        case Kind::OwnLine: AddFaultFromNow({SimFault::Garbage, at, at, 0, Text("EVT ALIVE\r\n")}); break;
        case Kind::OkBeforeError:
            AddFaultFromNow({SimFault::Garbage, at, at, 0, Text("ACK OK\r\n")});
            AddFaultFromNow({SimFault::Refuse, at, at, 0, {}});
            break;
        case Kind::RefusalWithCode: AddFaultFromNow({SimFault::Refuse, at, at, 0, Text("ERROR: 3\r\n")}); break;
        }
    }

    void ExpectTerminalHolds(const Written& w) { textterminal::ExpectTerminalHolds(terminal_->State(), w); }

    // Runs the script with the fault at request `at`, paced at `baud` (0: at once).
    Lines RunWithFault(const FaultKind& k, int at, unsigned baud, const std::string& script, int code)
    {
        ResetTerminal();
        SetPace(baud);
        radiotimeouts::NeverRunOut(*radio_);
        // A refused setting waits its whole time-out for a line behind the
        // refusal: the program's own.
        if (k.kind == Kind::RefusalWithCode)
            radiotimeouts::RealFrom(*radio_, static_cast<int>(radio_->Received().size()) + at);
        Plant(k.kind, at);
        return Run(script, code);
    }
};

// Requests of a read with three channels: the first, the channel count, the
// air baud rate. Of the write with two channels: the serial number, the first
// channel, the air baud rate.
constexpr int kReadPlaces[] = {1, 6, 12};
constexpr int kWritePlaces[] = {1, 5, 9};

TEST_F(TextTerminalAtLinePace, AReadTakesOnlyTheTerminalsOwnAnswers)
{
    for (unsigned baud : {0u, 9600u}) {
        for (const FaultKind& k : kKinds) {
            for (int at : kReadPlaces) {
                SCOPED_TRACE(std::string(k.name) + " at request " + std::to_string(at) + ", paced at " +
                             std::to_string(baud));
                const Lines events = RunWithFault(k, at, baud, ReadScript(), 4);
                ASSERT_FALSE(events.empty());
                ExpectNothingInDoubt(events);
                if (k.kind == Kind::Echo) {
                    EXPECT_EQ(events.back(), "4=1") << "an echo is no fault of the answers";
                }
                if (k.kind == Kind::RefusalWithCode) {
                    EXPECT_NE(events.back(), "4=1") << "a refusal is never a value";
                    EXPECT_NE(std::find(events.begin(), events.end(), std::string(at < 5 ? "5" : at < 10 ? "6" : "8") +
                                                                          ":reason 4"),
                              events.end());
                }
            }
        }
    }
}

TEST_F(TextTerminalAtLinePace, AWriteSucceedsOnlyWhenTheTerminalTookEverySetting)
{
    const Written w;
    for (unsigned baud : {0u, 9600u}) {
        for (const FaultKind& k : kKinds) {
            for (int at : kWritePlaces) {
                SCOPED_TRACE(std::string(k.name) + " at request " + std::to_string(at) + ", paced at " +
                             std::to_string(baud));
                const Lines events = RunWithFault(k, at, baud, WriteOf(w), 9);
                ASSERT_FALSE(events.empty());
                if (events.back() == "9=1") {
                    ExpectTerminalHolds(w);
                } else {
                    EXPECT_NE(k.kind, Kind::Echo) << "an echo is no fault of the answers";
                }
                if (k.kind == Kind::RefusalWithCode) {
                    EXPECT_NE(events.back(), "9=1") << "a refused setting is never written";
                    const char* section = at <= 2 ? "13" : at <= 5 ? "11" : "10";
                    EXPECT_NE(std::find(events.begin(), events.end(), std::string(section) + ":reason 7"),
                              events.end())
                        << "the refusal is charged to its own setting";
                }
            }
        }
    }
}

TEST_F(TextTerminalAtLinePace, ATerminalChatteringThroughAReadAndAWriteDeliversNothing)
{
    SetPace(9600);
    ResetTerminal();
    radio_->SetChatter(Text("EVT ALIVE\r\n"), 10);
    // Where the doubt shows depends on where a status line first shifted
    // the answers; it never lets a section through.
    const Lines read = Run(ReadScript(), 4);
    ASSERT_EQ(read.size(), 2u) << "no section delivered";
    EXPECT_NE(read[0].find(":reason 5"), std::string::npos) << read[0];
    EXPECT_EQ(read[1], "4=5");

    const Written w;
    const Lines write = Run(WriteOf(w), 9);
    ASSERT_EQ(write.size(), 2u) << "no section delivered";
    EXPECT_NE(write[0].find(":reason 5"), std::string::npos) << write[0];
    EXPECT_EQ(write[1], "9=5");
    radio_->SetChatter({}, 0);
}

TEST_F(TextTerminalAtLinePace, AnswersEndedByLineFeedAloneCouldNotBeUsed)
{
    ResetTerminal();
    terminal_->SetLineEnd("\n");
    // Every answer runs into its time-out: short ones.
    radiotimeouts::ScaleAtArrival(*radio_, {{0, radiotimeouts::kRunsOut}});
    EXPECT_EQ(Run(ReadScript(), 4), (Lines{"5:reason 4", "4=0"}));
    EXPECT_EQ(Received(), (Lines{"cfg_firm\r\n", "cfg_firm\r\n"})) << "asked again once";

    const std::size_t before = radio_->Received().size();
    EXPECT_EQ(Run(WriteOf(Written{}), 9), (Lines{"13:reason 4", "9=0"}));
    EXPECT_EQ(radio_->Received().size() - before, 2u);
    terminal_->SetLineEnd("\r\n");
}

} // namespace
