#include "device/text4720k/TextJudgement.h"

#include "core/affair/IThreadAffair.h"

namespace text4720k {

StepEnd JudgeStep(const StepResult& result, bool fits)
{
    if (result.linkLost) return StepEnd::LinkLost;
    // Whatever came, a line nobody took beside it may be this command's
    // answer, a refusal included.
    if (result.linesAround) return StepEnd::Doubt;
    if (!result.line) {
        if (result.refused) return StepEnd::Refused;
        return result.unusable ? StepEnd::Unusable : StepEnd::Silent;
    }
    return fits ? StepEnd::None : StepEnd::OtherForm;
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
        d.sectionsStand = true;
        return d;
    case StepEnd::Refused:
        d.sectionsStand = true;
        d.sectionValue = read ? kSectionAnswerUnusable : kSectionRefused;
        return d;
    case StepEnd::OverLimit:
        d.sectionsStand = true;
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
