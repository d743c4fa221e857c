// How a read or write of the 4720K terminal judges each answer and each pass,
// and which lines are refusals and acknowledgements: plain functions, no port.
#include <gtest/gtest.h>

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

TEST(TextJudgement, AStepIsTakenOnlyWhenItCameCleanAndOfItsForm)
{
    struct Case {
        const char* name;
        StepResult result;
        bool fits;
        StepEnd end;
    };
    const Case cases[] = {
        {"a clean answer of its form", {"V1.05", false, false, false, false}, true, StepEnd::None},
        {"a clean answer of another form", {"EVT", false, false, false, false}, false, StepEnd::OtherForm},
        {"an answer with a line beside it", {"V1.05", false, false, true, false}, true, StepEnd::Doubt},
        {"a refusal with a line beside it", {std::nullopt, true, false, true, false}, true, StepEnd::Doubt},
        {"a refusal", {std::nullopt, true, false, false, false}, true, StepEnd::Refused},
        {"an answer cut short", {std::nullopt, false, true, false, false}, true, StepEnd::Unusable},
        {"nothing", {std::nullopt, false, false, false, false}, true, StepEnd::Silent},
        {"a hang-up", {std::nullopt, false, false, true, true}, true, StepEnd::LinkLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JudgeStep(c.result, c.fits), c.end);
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
        {"silence", StepEnd::Silent, false, false, false, Action::Fail, true, 0, 0},
        {"a read refused, quiet after", StepEnd::Refused, false, false, true, Action::Fail, true,
         kSectionAnswerUnusable, 0},
        {"a write refused, quiet after", StepEnd::Refused, false, false, false, Action::Fail, true, kSectionRefused, 0},
        {"a refusal followed by a line", StepEnd::Refused, true, false, false, Action::AskAgain, false, 0, 0},
        {"a refusal followed by a line again", StepEnd::Refused, true, true, false, Action::Fail, false,
         kSectionAnswerInDoubt, kSectionAnswerInDoubt},
        {"beyond the limit, quiet after", StepEnd::OverLimit, false, true, true, Action::Fail, true,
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
