#include "device/text4720k/TextJudgement.h"

#include <algorithm>

#include "core/affair/IThreadAffair.h"

namespace text4720k {

StepEnd JudgeStep(const StepResult& result, bool fits, bool firstOfPass)
{
    if (result.linkLost) return StepEnd::LinkLost;
    // Whatever came, a line nobody took beside it may be this command's
    // answer, a refusal included; one before it may be the late answer of
    // the command before.
    if (result.exchange.linesBeside || (result.exchange.linesBefore && !firstOfPass)) return StepEnd::Doubt;
    if (!result.line) {
        if (result.refused) return StepEnd::Refused;
        return result.exchange.answerUnusable ? StepEnd::Unusable : StepEnd::Silent;
    }
    return fits ? StepEnd::None : StepEnd::OtherForm;
}

void LineTiming::Add(const ExchangeRecord& exchange, const ExchangeRecord* previous)
{
    if (exchange.characterTime.count() > 0) characterTime = exchange.characterTime;
    lastCommandWire = exchange.WireTime();
    if (exchange.answered) slowestTurnaround = std::max(slowestTurnaround, exchange.Turnaround());
    if (previous && previous->answered && exchange.handedOver > previous->answerEnded) {
        slowestOwn = std::max(slowestOwn, std::chrono::duration_cast<std::chrono::microseconds>(
                                              exchange.handedOver - previous->answerEnded));
    }
}

std::chrono::microseconds LineTiming::QuietTime(std::chrono::microseconds limit) const
{
    return std::min(2 * slowestTurnaround + slowestOwn + lastCommandWire + 3 * characterTime, limit);
}

bool EndNeedsSettling(StepEnd end)
{
    // Silence already kept the line quiet for a whole time-out, and the ends
    // in doubt or lost deliver nothing anyway. An answer of another form may
    // be a line of the terminal's own taken in place of an answer that is
    // still on its way: what follows it tells which.
    return end == StepEnd::None || end == StepEnd::Refused || end == StepEnd::OverLimit ||
           end == StepEnd::NotSent || end == StepEnd::OtherForm;
}

QuietWait SettleWait(StepEnd end, bool read, bool firstOfPass, const QuietWait& quiet,
                     std::chrono::milliseconds refusedTimeout)
{
    if (end != StepEnd::Refused || read) return quiet;
    QuietWait wait = quiet;
    wait.answersOnly = true;
    if (!firstOfPass) {
        wait.quiet = refusedTimeout;
        wait.endAtLine = true;
    }
    return wait;
}

Decision Decide(StepEnd end, bool linesAfter, bool askedAgain, bool read)
{
    using Action = Decision::Action;
    if (EndNeedsSettling(end) && linesAfter) end = StepEnd::Doubt;
    Decision d;
    switch (end) {
    case StepEnd::None:
        d.action = Action::Succeed;
        d.sectionsStand = true;
        return d;
    case StepEnd::Doubt:
    case StepEnd::OtherForm:
    case StepEnd::Unusable:
        if (!askedAgain) {
            d.action = Action::AskAgain;
            return d;
        }
        // In doubt again: nothing of this pass is delivered.
        d.sectionValue = end == StepEnd::Doubt ? kSectionAnswerInDoubt : kSectionAnswerUnusable;
        d.finish = end == StepEnd::Doubt ? kSectionAnswerInDoubt : 0;
        return d;
    case StepEnd::Silent:
    case StepEnd::NotSent:
        d.sectionsStand = !read;
        return d;
    case StepEnd::Refused:
        d.sectionsStand = !read;
        d.sectionValue = read ? kSectionAnswerUnusable : kSectionRefused;
        return d;
    case StepEnd::OverLimit:
        d.sectionsStand = !read;
        d.sectionValue = kSectionAnswerOverLimit;
        return d;
    case StepEnd::LinkLost:
        d.sectionValue = kFinishLinkLost;
        d.finish = kFinishLinkLost;
        return d;
    }
    return d;
}

} // namespace text4720k
