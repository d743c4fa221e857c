// How a read or write of the 4720K terminal judges each answer and each pass,
// and which lines are refusals and acknowledgements: plain functions, no port.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "core/affair/IThreadAffair.h"
#include "device/text4720k/AnswerLine.h"
#include "device/text4720k/TextJudgement.h"

namespace {

using namespace text4720k;

TEST(TextAnswerLine, OnlyARefusalWordIsARefusalAndOnlyOkStandingAloneAcknowledges)
{
    struct Case {
        const char* line;
        bool refusal;
        bool acknowledgement;
    };
    const Case cases[] = {
        {"ERROR", true, false},
        {"error", true, false},
        {"  ERR ", true, false},
        {"ACK ERR", true, false},
        {"ack Error", true, false},
        {"ERROR: 3", true, false},
        {"ERR 12", true, false},
        {"ERR12", true, false},
        {"ERROR,busy", true, false},
        {"ACK ERROR 7", true, false},
        {"ERRATA", false, false},
        {"ERRORS", false, false},
        {"V1 ERROR", false, false},
        {"OK", false, true},
        {"ACK OK", false, true},
        {" ack  OK ", false, true},
        {"OK 5", false, true},
        {"NOK", false, false},
        {"ACK NOK", false, false},
        {"OKAY", false, false},
        {"OK1", false, false},
        {"ok", false, false},
        {"EVT OK", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(IsErrorLine(c.line), c.refusal);
        EXPECT_EQ(IsAcknowledgement(c.line), c.acknowledgement);
    }
}

StepResult Step(std::optional<std::string> line, bool refused = false)
{
    StepResult r;
    r.line = std::move(line);
    r.refused = refused;
    r.exchange.answered = r.line.has_value() || refused;
    r.exchange.linkAlive = true;
    return r;
}

TEST(TextJudgement, AStepIsTakenOnlyWhenItCameCleanAndOfItsForm)
{
    auto beside = [](StepResult r) {
        r.exchange.linesBeside = true;
        return r;
    };
    auto before = [](StepResult r) {
        r.exchange.linesBefore = true;
        return r;
    };
    auto cut = [](StepResult r) {
        r.exchange.answerUnusable = true;
        return r;
    };
    auto lost = [](StepResult r) {
        r.linkLost = true;
        r.exchange.linkAlive = false;
        return r;
    };
    struct Case {
        const char* name;
        StepResult result;
        bool fits;
        bool first;
        StepEnd end;
    };
    const Case cases[] = {
        {"a clean answer of its form", Step("V1.05"), true, false, StepEnd::None},
        {"a clean answer of another form", Step("EVT"), false, false, StepEnd::OtherForm},
        {"an answer with a line beside it", beside(Step("V1.05")), true, false, StepEnd::Doubt},
        {"the first answer with a line beside it", beside(Step("V1.05")), true, true, StepEnd::Doubt},
        {"an answer with a line before it", before(Step("V1.05")), true, false, StepEnd::Doubt},
        {"the first answer of a pass with a line before it", before(Step("V1.05")), true, true, StepEnd::None},
        {"a refusal with a line beside it", beside(Step(std::nullopt, true)), true, false, StepEnd::Doubt},
        {"a refusal", Step(std::nullopt, true), true, false, StepEnd::Refused},
        {"an answer cut short", cut(Step(std::nullopt)), true, false, StepEnd::Unusable},
        {"nothing", Step(std::nullopt), true, false, StepEnd::Silent},
        {"a hang-up", lost(beside(Step(std::nullopt))), true, false, StepEnd::LinkLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JudgeStep(c.result, c.fits, c.first), c.end);
    }
}

// The quiet time behind the last answer covers a real answer that comes
// behind the line taken in its place: one as late as twice the terminal's
// turnaround, and, when every answer came one command late, the last one,
// which comes behind the one taken by the turnaround the program saw for it,
// its own time and the last command's bytes on the wire. Exchanges are laid
// out as the link times them.
TEST(TextJudgement, TheQuietTimeCoversTwiceTheTurnaroundTheOwnTimeTheLastCommandAndThreeCharacters)
{
    using namespace std::chrono;
    using Clock = ExchangeRecord::Clock;
    const Clock::time_point t0{};
    const microseconds character(1042);   // 9600 baud
    // A command of `chars` characters handed over at `handedOver`, its answer
    // beginning `turnaround` after its last byte and lasting `answer`.
    auto exchange = [&](microseconds handedOver, int chars, microseconds turnaround, microseconds answer) {
        ExchangeRecord r;
        r.answered = true;
        r.characterTime = character;
        r.handedOver = t0 + handedOver;
        r.lastByteOut = r.handedOver + chars * character;
        r.answerBegan = r.lastByteOut + turnaround + character;   // its first byte came
        r.answerEnded = r.answerBegan + answer;
        return r;
    };
    const microseconds limit = milliseconds(1000);

    LineTiming none;
    EXPECT_EQ(none.QuietTime(limit), microseconds(0)) << "nothing seen, nothing to wait for";

    // The terminal answering after 5 ms, then after 7 ms; the program handing
    // over its second command, of 12 characters, 300 us after the first answer.
    LineTiming timing;
    const ExchangeRecord first = exchange(microseconds(0), 10, milliseconds(5), milliseconds(6));
    timing.Add(first, nullptr);
    const microseconds handed = duration_cast<microseconds>(first.answerEnded - t0) + microseconds(300);
    const ExchangeRecord second = exchange(handed, 12, milliseconds(7), milliseconds(6));
    timing.Add(second, &first);
    EXPECT_EQ(timing.slowestTurnaround, milliseconds(7));
    EXPECT_EQ(timing.slowestOwn, microseconds(300));
    EXPECT_EQ(timing.lastCommandWire, 12 * character);
    EXPECT_EQ(timing.QuietTime(limit), 2 * milliseconds(7) + microseconds(300) + 12 * character + 3 * character);

    // An answer that began before its command had left (the answer before
    // it, one command late) counts as no turnaround, never a negative one.
    LineTiming early;
    early.Add(exchange(microseconds(0), 10, microseconds(-4000), milliseconds(6)), nullptr);
    EXPECT_EQ(early.slowestTurnaround, microseconds(0));

    // A terminal that takes long to answer never holds the program beyond a
    // command's time-out; a step without an answer adds no turnaround.
    LineTiming slow;
    slow.Add(exchange(microseconds(0), 10, milliseconds(700), milliseconds(6)), nullptr);
    ExchangeRecord silent;
    silent.handedOver = t0 + seconds(2);
    silent.lastByteOut = silent.handedOver + 10 * character;
    slow.Add(silent, nullptr);
    EXPECT_EQ(slow.slowestTurnaround, milliseconds(700));
    EXPECT_EQ(slow.QuietTime(limit), limit);
}

// A write's refusal may be the setting before's answer, with the refused
// setting's own answer still owed: the line must stay quiet behind it for
// that setting's whole time-out, the first answer ending the wait. At the
// pass's first setting no answer before it can be owed: the quiet time, as
// every other end waits, a read's refusal too (a read that fails delivers
// nothing anyway). Behind a write's refusal only answers count.
TEST(TextJudgement, AWriteRefusalWaitsItsSettingsWholeTimeOutForAnAnswerUnlessItRefusedThePassesFirstSetting)
{
    using namespace std::chrono;
    LineTiming timing;
    timing.slowestTurnaround = milliseconds(5);
    timing.characterTime = microseconds(1042);
    const microseconds limit = milliseconds(1000);
    const milliseconds refusedTimeout(1000);
    struct Case {
        const char* name;
        StepEnd end;
        bool read;
        bool first;
        microseconds quiet;
        bool endAtLine;
        bool answersOnly;
    };
    const Case cases[] = {
        {"a write refused", StepEnd::Refused, false, false, refusedTimeout, true, true},
        {"a write refused at its first setting", StepEnd::Refused, false, true, timing.QuietTime(limit), false, true},
        {"a read refused", StepEnd::Refused, true, false, timing.QuietTime(limit), false, false},
        {"a read refused at its first query", StepEnd::Refused, true, true, timing.QuietTime(limit), false, false},
        {"a write answered", StepEnd::None, false, false, timing.QuietTime(limit), false, false},
        {"a write over a limit", StepEnd::OverLimit, false, false, timing.QuietTime(limit), false, false},
        {"a write of another form", StepEnd::OtherForm, false, false, timing.QuietTime(limit), false, false},
        {"a write of another form at its first setting", StepEnd::OtherForm, false, true, timing.QuietTime(limit),
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QuietWait wait = SettleWait(c.end, c.read, c.first, {timing.QuietTime(limit), false}, refusedTimeout);
        EXPECT_EQ(wait.quiet, c.quiet);
        EXPECT_EQ(wait.endAtLine, c.endAtLine);
        EXPECT_EQ(wait.answersOnly, c.answersOnly);
    }
}

TEST(TextJudgement, APassStandsOnlyWhenTheLineSettledAndDoubtIsAskedAgainOnce)
{
    using Action = Decision::Action;
    struct Case {
        const char* name;
        StepEnd end;
        bool linesAfter;
        bool askedAgain;
        bool read;
        Action action;
        bool stand;
        BroadcastValue section;
        BroadcastValue finish;
    };
    const Case cases[] = {
        {"every section asked, quiet after", StepEnd::None, false, false, true, Action::Succeed, true, 0, 0},
        {"every section asked, a line after", StepEnd::None, true, false, true, Action::AskAgain, false, 0, 0},
        {"a line after, asked again already", StepEnd::None, true, true, false, Action::Fail, false,
         kSectionAnswerInDoubt, kSectionAnswerInDoubt},
        {"lines beside", StepEnd::Doubt, false, false, false, Action::AskAgain, false, 0, 0},
        {"lines beside again", StepEnd::Doubt, false, true, true, Action::Fail, false, kSectionAnswerInDoubt,
         kSectionAnswerInDoubt},
        {"another form again", StepEnd::OtherForm, false, true, true, Action::Fail, false, kSectionAnswerUnusable, 0},
        {"another form with a line behind it, again", StepEnd::OtherForm, true, true, true, Action::Fail, false,
         kSectionAnswerInDoubt, kSectionAnswerInDoubt},
        {"cut short again", StepEnd::Unusable, false, true, false, Action::Fail, false, kSectionAnswerUnusable, 0},
        {"a write met silence", StepEnd::Silent, false, false, false, Action::Fail, true, 0, 0},
        {"a read met silence", StepEnd::Silent, false, false, true, Action::Fail, false, 0, 0},
        {"a read refused, quiet after", StepEnd::Refused, false, false, true, Action::Fail, false,
         kSectionAnswerUnusable, 0},
        {"a write refused, quiet after", StepEnd::Refused, false, false, false, Action::Fail, true, kSectionRefused, 0},
        {"a refusal followed by a line", StepEnd::Refused, true, false, false, Action::AskAgain, false, 0, 0},
        {"a refusal followed by a line again", StepEnd::Refused, true, true, false, Action::Fail, false,
         kSectionAnswerInDoubt, kSectionAnswerInDoubt},
        {"a read beyond the limit, quiet after", StepEnd::OverLimit, false, true, true, Action::Fail, false,
         kSectionAnswerOverLimit, 0},
        {"a line that could not be made", StepEnd::NotSent, false, false, false, Action::Fail, true, 0, 0},
        {"the link lost", StepEnd::LinkLost, false, false, true, Action::Fail, false, kFinishLinkLost,
         kFinishLinkLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decision d = Decide(c.end, c.linesAfter, c.askedAgain, c.read);
        EXPECT_EQ(d.action, c.action);
        if (d.action == Action::AskAgain) continue;
        EXPECT_EQ(d.sectionsStand, c.stand);
        if (d.action == Action::Fail) {
            EXPECT_EQ(d.sectionValue, c.section);
            EXPECT_EQ(d.finish, c.finish);
        }
    }
}

} // namespace
