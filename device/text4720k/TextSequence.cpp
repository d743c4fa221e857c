#include "device/text4720k/TextSequence.h"

#include "core/serial/Log.h"
#include "device/text4720k/TextCommand.h"
#include "device/text4720k/TextRun.h"

namespace text4720k {

std::optional<std::string> TextSequence::Ask(const std::string& line, const char* expected, const char* failure,
                                             const Fits& fits)
{
    const StepResult answer = run_.Ask(line, expected);
    timing_.Add(answer.exchange, previous_ ? &*previous_ : nullptr);
    const bool first = !previous_;
    previous_ = answer.exchange;
    lastWasFirst_ = first;
    failure_ = failure;
    end_ = JudgeStep(answer, !answer.line || !fits || fits(*answer.line), first);
    switch (end_) {
    case StepEnd::None:
        failure_ = nullptr;
        return answer.line;
    case StepEnd::Doubt:
        Log("Pelorn", "终端发来了无人询问的行，本次应答不予采用");
        break;
    case StepEnd::OtherForm:
        Log("Pelorn", ("应答格式不符，不予采用：" + *answer.line).c_str());
        break;
    case StepEnd::Unusable:
        Log("Pelorn", "应答未以行尾结束，无法使用");
        break;
    default:
        break;
    }
    return std::nullopt;
}

bool TextSequence::Refuse(const char* failure, StepEnd end)
{
    failure_ = failure;
    end_ = end;
    return false;
}

bool TextSequence::Run(const std::vector<Section>& sections, const Stand& stand, std::string& last)
{
    struct Held {
        std::size_t index;
        std::string text;
    };
    bool askedAgain = false;
    // No wait behind an answer outlasts a command's own time-out.
    const std::chrono::microseconds limit(
        std::chrono::milliseconds(TextCommandAttributes(nullptr, nullptr).timeoutMs));
    for (;;) {
        std::vector<Held> held;
        std::size_t i = 0;
        end_ = StepEnd::None;
        failure_ = nullptr;
        previous_.reset();
        for (; i < sections.size(); ++i) {
            std::string text;
            if (!sections[i].ask(*this, text)) break;
            held.push_back({i, std::move(text)});
        }
        const bool settles = EndNeedsSettling(end_);
        // Behind the last answer, so that nothing still on its way is left
        // for the next pass.
        const QuietWait quiet{timing_.QuietTime(limit), false};
        const QuietWait wait = SettleWait(end_, read_, lastWasFirst_, quiet,
                                          previous_ ? previous_->timeout : std::chrono::milliseconds(0));
        const QuietRecord after = settles ? run_.AwaitQuiet(wait) : QuietRecord{true, false};
        const bool linesAfter = after.linesCame;
        if (after.otherLinesCame) Log("Pelorn", "拒绝之后终端发来了不可能是应答的行，不影响判断");
        if (linesAfter) Log("Pelorn", "最后的应答之后终端又发来了行，本次应答不予采用");
        // A line that hung up before it settled confirms nothing.
        if (!after.linkAlive && run_.LinkWasOpen()) end_ = StepEnd::LinkLost;
        const Decision d = Decide(end_, linesAfter, askedAgain, read_);
        if (d.action == Decision::Action::AskAgain) {
            // Asked again from the first section, once the lines still on
            // their way have come: what they are no longer matters.
            askedAgain = true;
            Log("Pelorn", "应答存疑，重新询问");
            if (!settles || wait.endAtLine) run_.AwaitQuiet(quiet);
            continue;
        }
        if (d.action == Decision::Action::Succeed) {
            for (std::size_t h = 0; h + 1 < held.size(); ++h) stand(held[h].index, held[h].text);
            last = held.empty() ? std::string() : held.back().text;
            return true;
        }
        if (d.sectionsStand) {
            for (const Held& h : held) stand(h.index, h.text);
        }
        // The section in progress; a pass that ended only behind its last
        // answer names the last section.
        const std::size_t at = i < sections.size() ? i : sections.size() - 1;
        if (!failure_ && linesAfter) failure_ = "终端在最后的应答之后仍发来数据行";
        run_.Fail(failure_, true, sections[at].code, d.sectionValue, d.finish);
        return false;
    }
}

} // namespace text4720k
