// A line of the terminal's own, of the very form the command awaits, taken in
// place of an answer whose real answer comes later: at the first, a middle
// and the last command of a read and of a write, with the terminal answering
// after 0, 5, 30 and 100 ms (and a little more now and then), the line's
// bytes at once and at 9600 and 115200 baud both ways. The real answer comes under, near
// and over the time the program waits behind the last answer (twice the
// terminal's slowest turnaround, plus its own time from an answer to the next
// command, plus the last command's bytes on the wire, plus three characters),
// and at its edge: half a character within it, its first byte whole and
// handed over only after the wait's end (a character later at 9600, a chunk
// of eleven later at 115200), from a terminal that answers at once or after
// 30 ms without jitter.
//
// Before the last command the answers after the line slip by one and the
// slip shows, however late the real answer: the pass is asked again and
// succeeds with the terminal's own values (a write: the terminal holds every
// value). At the last command a real answer within that wait shows the same
// way; one beyond it comes after the command ended, when nothing can tell it
// from a line of the terminal's own, and never becomes the answer of a later
// command.
//
// Where the program's wait behind the last answer alone can show the slip,
// the test lays where the line that shows it landed beside the wait the
// program logged: a line the machine placed beyond that wait proves nothing,
// and the try is made again.
//
// A terminal that restarts in the middle of a read or a write: the read
// delivers nothing of it, the write reports no section written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "engine/device/text4720k/TerminalExpectations.h"
#include "engine/device/text4720k/TextTerminalSession.h"

namespace {

using namespace textterminal;
using std::chrono::microseconds;

const char kAskedAgain[] = "应答存疑，重新询问";

enum class Operation { Read, Write };
enum class Place { First, Middle, Last };
enum class Gap { Under, Near, Edge, Over };

struct LateCase {
    Operation operation;
    Place place;
    unsigned turnaroundMs;
    Gap gap;
    unsigned baud;   // 0: the bytes at once
};

std::string NameOf(const ::testing::TestParamInfo<LateCase>& info)
{
    const LateCase& c = info.param;
    static const char* const places[] = {"First", "Middle", "Last"};
    static const char* const gaps[] = {"Under", "Near", "Edge", "Over"};
    return std::string(c.operation == Operation::Read ? "Read" : "Write") + places[static_cast<int>(c.place)] +
           "Turnaround" + std::to_string(c.turnaroundMs) + "ms" + gaps[static_cast<int>(c.gap)] +
           (c.baud ? "Paced" + std::to_string(c.baud) : std::string("AtOnce"));
}

// The commands of the read (three channels) and of the write below, in the
// order sent; the lines of the terminal's own that are of their form.
const std::vector<std::string> kReadCommands{"cfg_firm\r\n",  "srev\r\n",      "cfg_sern\r\n", "cfg_hard\r\n",
                                             "cfg_ch_n\r\n",  "cfg_ch_cnt\r\n", "cfg_ch_00\r\n", "cfg_ch_01\r\n",
                                             "cfg_ch_02\r\n", "cfg_prtl\r\n",   "cfg_sbau\r",    "cfg_baud\r"};
const std::vector<std::string> kWriteCommands{"cfg_sern SN77\r\n",       "cfg_hard H9.9\r\n",
                                              "cfg_ch_cnt 02\r\n",       "cfg_ch_00 440.12500\r\n",
                                              "cfg_ch_01 441.00000\r\n", "cfg_ch_n 01\r\n",
                                              "cfg_prtl 2\r\n",          "cfg_sbau 3\r\n",
                                              "cfg_baud 4\r\n"};

class TextTerminalLateAnswer : public TextTerminalSession, public ::testing::WithParamInterface<LateCase> {
protected:
    const std::vector<std::string>& Commands() const
    {
        return GetParam().operation == Operation::Read ? kReadCommands : kWriteCommands;
    }

    // The request the line of its own goes ahead of (counted from 1).
    int At() const
    {
        const int count = static_cast<int>(Commands().size());
        switch (GetParam().place) {
        case Place::First: return 1;
        case Place::Middle: return GetParam().operation == Operation::Read ? 7 : 5;
        case Place::Last: return count;
        }
        return 1;
    }

    long long CharacterUs() const { return 10000000LL / linkBaud_; }

    // The least the program waits behind the last answer on this line: the
    // turnaround it measures (at once, the pseudo-terminal carries a command
    // at once while the link counts its bytes on the wire at 115200; paced,
    // an answer's first byte is read with the rest of the first chunk the
    // line hands over) twice, the last command's bytes on the wire, three
    // characters.
    microseconds LeastWait() const
    {
        const long long character = CharacterUs();
        std::size_t longest = 0;
        for (const std::string& c : Commands()) longest = std::max(longest, c.size());
        const long long chunk = std::max(1u, GetParam().baud / 10000);
        const long long turnaround = static_cast<long long>(GetParam().turnaroundMs) * 1000 +
                                     (GetParam().baud ? (chunk - 1) * character
                                                      : -static_cast<long long>(longest + 1) * character);
        return microseconds(2 * std::max(0LL, turnaround) +
                            static_cast<long long>(Commands().back().size()) * character + 3 * character);
    }

    // From the end of the line of its own to the start of the real answer.
    unsigned GapUs() const
    {
        const microseconds least = LeastWait();
        switch (GetParam().gap) {
        case Gap::Under: return static_cast<unsigned>(least.count() / 4);
        case Gap::Near:
            // As near as the simulated line keeps its time on a loaded machine.
            return static_cast<unsigned>(std::max<long long>(0, least.count() - std::max<long long>(least.count() / 5, 500)));
        case Gap::Edge: return static_cast<unsigned>(least.count() - CharacterUs() / 2);
        case Gap::Over:
            // Well beyond what the program waits, however slow the machine
            // made its own lead: the terminal's turnaround (with its jitter)
            // twice, a generous lead, three characters, and as much again.
            return static_cast<unsigned>(2 * (2 * GetParam().turnaroundMs * 1200 + 60000));
        }
        return 0;
    }

    // Beyond the wait at the last command the real answer must not be one
    // the program could tell wrong: there it is the answer itself.
    bool Unseeable() const { return GetParam().place == Place::Last && GetParam().gap == Gap::Over; }

    // Only the wait behind the last answer can show the slip: at the last
    // command, the real answer placed within that wait.
    bool TheWaitShowsIt() const { return GetParam().place == Place::Last && !Unseeable(); }

    // The real answer of the last command, which comes behind the line of
    // its own taken in its place.
    std::string RealLastAnswer() const
    {
        return GetParam().operation == Operation::Read ? "9600\r\n" : "ERROR\r\n";
    }

    std::string OwnLine() const
    {
        if (GetParam().operation == Operation::Write) return "ACK OK\r\n";
        if (Unseeable()) return "9600\r\n";
        switch (GetParam().place) {
        case Place::First: return "V9.99\r\n";
        case Place::Middle: return "ch_00 445.00000\r\n";
        case Place::Last: return "4800\r\n";
        }
        return "";
    }

    void Plant()
    {
        const int at = At();
        FaultRule ahead{SimFault::LineAhead, at, at, 0, Text(OwnLine())};
        ahead.gapUs = GapUs();
        AddFaultFromNow(ahead);
        // A write's real answer refuses the setting that the line of its
        // own seemed to acknowledge.
        if (GetParam().operation == Operation::Write && !Unseeable())
            AddFaultFromNow({SimFault::Refuse, at, at, 0, {}});
    }
};

TEST_P(TextTerminalLateAnswer, NeverTakesALineOfItsOwnForTheAnswer)
{
    const LateCase& c = GetParam();
    TapTheLine();
    SCOPED_TRACE("the real answer " + std::to_string(GapUs()) + " us behind the line of its own");
    const Written w;
    for (int tries = 1;; ++tries) {
        ResetTerminal();
        SetPace(c.baud);
        // The terminal's turnaround varies by up to a fifth; at the edge not
        // at all, so that the program waits no longer than it says. Every try
        // draws the same turnarounds.
        radio_->SetTurnaround(c.turnaroundMs, c.turnaroundMs + (c.gap == Gap::Edge ? 0 : c.turnaroundMs / 5));
        const std::size_t carried = tap_->Carried();
        const std::size_t logged = LogSize();
        Plant();
        const bool read = c.operation == Operation::Read;
        const Lines events = read ? Run(ReadScript(), 4) : Run(WriteOf(w), 9);
        ASSERT_FALSE(events.empty());
        const bool shown = LoggedSince(kAskedAgain, logged);
        std::string where;
        if (TheWaitShowsIt() && !shown) {
            const Placement placed = PlacementOf(RealLastAnswer(), carried, logged);
            if (MadeAgain(placed.within, placed.where, tries)) continue;
            where = placed.where;
        }
        SCOPED_TRACE(where);
        if (read) {
            ExpectNothingInDoubt(events);
            EXPECT_EQ(events.back(), "4=1") << "asked again, the read ends with the terminal's own values";
        } else {
            EXPECT_EQ(events.back(), "9=1") << "asked again, the write ends with every setting taken";
            ExpectTerminalHolds(terminal_->State(), w);
        }
        if (!Unseeable()) {
            EXPECT_TRUE(shown) << "the slip showed";
        }
        break;
    }

    if (!Unseeable()) return;
    // What came after the command ended goes with it: the next read is the
    // terminal's own, answer for answer.
    ResetTerminal();
    const Lines next = Run(ReadScript(), 4);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.back(), "4=1");
    ExpectNothingInDoubt(next);
}

std::vector<LateCase> AllCases()
{
    std::vector<LateCase> cases;
    for (Operation operation : {Operation::Read, Operation::Write})
        for (Place place : {Place::First, Place::Middle, Place::Last})
            for (unsigned turnaround : {0u, 5u, 30u, 100u})
                for (Gap gap : {Gap::Under, Gap::Near, Gap::Over})
                    for (unsigned baud : {0u, 9600u, 115200u})
                        cases.push_back({operation, place, turnaround, gap, baud});
    for (Operation operation : {Operation::Read, Operation::Write})
        for (Place place : {Place::First, Place::Middle, Place::Last}) {
            cases.push_back({operation, place, 0, Gap::Edge, 115200});
            cases.push_back({operation, place, 30, Gap::Edge, 9600});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rows, TextTerminalLateAnswer, ::testing::ValuesIn(AllCases()), NameOf);

struct RefusalCase {
    Place place;          // the setting refused
    unsigned delayMs;     // how much later than usual the next setting's own answer comes
    unsigned baud;        // 0: the bytes at once
    unsigned turnaroundMs;
};

class TextTerminalRefusalTakenLate : public TextTerminalSession, public ::testing::WithParamInterface<RefusalCase> {};

// The terminal refuses a setting, but a line "ACK OK" of its own comes first
// and the refusal 1 ms behind it: the line is taken as the setting's answer,
// the refusal as the next setting's, whose own answer comes later than usual
// (as late as its time-out allows). No section at or after the refused
// setting is ever reported written while the terminal refused it: the slip
// shows and the write is asked again.
// The line that shows the slip is the wait's to see: at the last setting the
// refusal itself, behind the acknowledgement taken in its place; before it
// the next setting's own answer, behind the refusal taken for that setting
// (the write then waits the refused setting's whole time-out).
TEST_P(TextTerminalRefusalTakenLate, NeverLeavesTheRefusedSectionWritten)
{
    const RefusalCase& c = GetParam();
    TapTheLine();
    // The serial number (base information), the last channel (channel list)
    // and the air baud rate (personality, the last setting).
    struct At {
        int request;
        const char* section;
    };
    const At at = c.place == Place::First ? At{1, "13"} : c.place == Place::Middle ? At{5, "11"} : At{9, "10"};
    const std::string refusal = "ERROR\r\n";
    const Written w;
    for (int tries = 1;; ++tries) {
        ResetTerminal();
        SetPace(c.baud);
        radio_->SetTurnaround(c.turnaroundMs, c.turnaroundMs + c.turnaroundMs / 5);
        const std::size_t carried = tap_->Carried();
        const std::size_t logged = LogSize();
        FaultRule ahead{SimFault::LineAhead, at.request, at.request, 0, Text("ACK OK\r\n")};
        ahead.gapUs = 1000;
        AddFaultFromNow(ahead);
        AddFaultFromNow({SimFault::Refuse, at.request, at.request, 0, {}});
        if (c.delayMs > 0) AddFaultFromNow({SimFault::LateReply, at.request + 1, at.request + 1, c.delayMs, {}});
        const Lines events = Run(WriteOf(w), 9);
        ASSERT_FALSE(events.empty());
        const bool shown = LoggedSince(kAskedAgain, logged);
        std::string where;
        if (!shown) {
            Placement placed;
            if (c.place == Place::Last) {
                placed = PlacementOf(refusal, carried, logged);
            } else {
                const auto taken = tap_->WaitFor(refusal, carried, std::chrono::seconds(10));
                placed = PlacementOf("ACK OK\r\n", taken ? *taken + refusal.size() : carried, logged);
            }
            if (MadeAgain(placed.within, placed.where, tries)) continue;
            where = placed.where;
        }
        SCOPED_TRACE(where);
        EXPECT_TRUE(shown) << "the slip showed; " << ::testing::PrintToString(events);
        if (events.back() == "9=1") {
            ExpectTerminalHolds(terminal_->State(), w);
            return;
        }
        // Failed: nothing from the refused setting's section on stands.
        bool reached = false;
        for (const std::string& e : events) {
            reached = reached || e.rfind(std::string(at.section) + ":", 0) == 0;
            if (reached && e.find(':') != std::string::npos) {
                EXPECT_NE(e.find(":reason"), std::string::npos) << e << " reported written";
            }
        }
        return;
    }
}

std::vector<RefusalCase> RefusalCases()
{
    std::vector<RefusalCase> cases;
    for (unsigned baud : {0u, 9600u, 115200u})
        for (unsigned turnaround : {5u, 30u}) {
            for (Place place : {Place::First, Place::Middle})
                for (unsigned delay : {0u, turnaround * 7 / 10, 40u, 80u, 160u, 480u})
                    cases.push_back({place, delay, baud, turnaround});
            // The last setting has no next one: its refusal comes behind the
            // line taken in its place.
            cases.push_back({Place::Last, 0, baud, turnaround});
        }
    return cases;
}

std::string RefusalName(const ::testing::TestParamInfo<RefusalCase>& info)
{
    static const char* const places[] = {"First", "Middle", "Last"};
    const RefusalCase& c = info.param;
    return std::string(places[static_cast<int>(c.place)]) + "Delay" + std::to_string(c.delayMs) + "ms" +
           (c.baud ? "Paced" + std::to_string(c.baud) : std::string("AtOnce")) + "Turnaround" +
           std::to_string(c.turnaroundMs) + "ms";
}

INSTANTIATE_TEST_SUITE_P(Lines, TextTerminalRefusalTakenLate, ::testing::ValuesIn(RefusalCases()), RefusalName);

struct EarlyOkCase {
    unsigned baud;   // 0: the bytes at once
    unsigned turnaroundMs;
};

class TextTerminalEarlyOk : public TextTerminalSession, public ::testing::WithParamInterface<EarlyOkCase> {};

// A terminal that answers slowly sends an "OK" of its own early in a write,
// as soon as it has the first setting, its real acknowledgement following at
// its usual time, and refuses the last setting. Every answer after the "OK" comes one setting
// late, the refusal last of all. The write never ends in success while the
// terminal refused a setting.
//
// The turnarounds the program measures are then near 0, and the wait behind
// the last answer covers the refusal by a few characters only: the refusal
// is laid beside the wait the program logged, and a try whose refusal the
// machine placed beyond that wait is made again.
TEST_P(TextTerminalEarlyOk, AnOkOfItsOwnEarlyInAWriteNeverHidesTheRefusalOfTheLastSetting)
{
    const EarlyOkCase& c = GetParam();
    TapTheLine();
    // Where the slip cannot show (the line and the answer at once), the
    // refusal is the last setting's own, and the write waits a whole
    // time-out behind it: the program's own.
    radiotimeouts::RealFrom(*radio_, 1);
    const Written w;
    for (int tries = 1;; ++tries) {
        ResetTerminal();
        SetPace(c.baud);
        radio_->SetTurnaround(c.turnaroundMs, c.turnaroundMs + c.turnaroundMs / 5);
        const std::size_t carried = tap_->Carried();
        const std::size_t logged = LogSize();
        AddFaultFromNow({SimFault::LineEarly, 1, 1, 0, Text("ACK OK\r\n")});
        AddFaultFromNow({SimFault::Refuse, 9, 9, 0, {}});
        const Lines events = Run(WriteOf(w), 9);
        ASSERT_FALSE(events.empty());
        const bool shown = LoggedSince(kAskedAgain, logged);
        std::string where;
        if (!shown) {
            // Unseen, the slip ends in success: the refusal, the real last
            // answer, comes behind the acknowledgement taken in its place.
            const Placement placed = PlacementOf("ERROR\r\n", carried, logged);
            if (MadeAgain(placed.within, placed.where, tries)) continue;
            where = placed.where;
        }
        SCOPED_TRACE(where);
        EXPECT_TRUE(shown) << "the slip showed; " << ::testing::PrintToString(events);
        if (events.back() == "9=1") ExpectTerminalHolds(terminal_->State(), w);
        return;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, TextTerminalEarlyOk,
                         ::testing::Values(EarlyOkCase{0, 5}, EarlyOkCase{0, 30}, EarlyOkCase{0, 100},
                                           EarlyOkCase{9600, 5}, EarlyOkCase{9600, 20}, EarlyOkCase{9600, 30},
                                           EarlyOkCase{9600, 100}, EarlyOkCase{115200, 5},
                                           EarlyOkCase{115200, 30}, EarlyOkCase{115200, 100}),
                         [](const ::testing::TestParamInfo<EarlyOkCase>& info) {
                             return (info.param.baud ? "Paced" + std::to_string(info.param.baud)
                                                     : std::string("AtOnce")) +
                                    "Turnaround" + std::to_string(info.param.turnaroundMs) + "ms";
                         });

class TextTerminalRestart : public TextTerminalSession, public ::testing::WithParamInterface<unsigned> {};

// The terminal goes quiet, then sends its banner, which a read takes as the
// hardware version it asked for; after it every command is refused. Nothing
// of the read's identification can be told from a line of its own.
TEST_P(TextTerminalRestart, AReadThatMeetsARestartDeliversNothingOfIt)
{
    ResetTerminal();
    SetPace(GetParam());
    AddFaultFromNow({SimFault::Restart, 4, 4, 370, {}});
    EXPECT_EQ(Run(ReadScript(), 4), (Lines{"6:reason 4", "4=0"}));
    EXPECT_TRUE(Logged("获取获取当前频道号失败！"));
}

// The banner is no acknowledgement: the setting runs into its time-out with
// a line beside it, and asked again the restarted terminal refuses the first
// setting. No section is reported written.
TEST_P(TextTerminalRestart, AWriteThatMeetsARestartReportsNoSectionWritten)
{
    ResetTerminal();
    SetPace(GetParam());
    const int before = static_cast<int>(radio_->Received().size());
    // The setting the terminal restarts at waits for its time-out: the
    // program's own.
    radiotimeouts::ScaleAtArrival(*radio_, {{before + 4, radiotimeouts::kReal}});
    AddFaultFromNow({SimFault::Restart, 5, 5, 370, {}});
    EXPECT_EQ(Run(WriteOf(Written{}), 9), (Lines{"13:reason 7", "9=0"}));
}

INSTANTIATE_TEST_SUITE_P(Paces, TextTerminalRestart, ::testing::Values(0u, 9600u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return info.param ? "Paced" + std::to_string(info.param) : std::string("AtOnce");
                         });

} // namespace
