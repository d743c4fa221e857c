#include "device/text4720k/TextSequence.h"

#include <chrono>
#include <thread>

#include "core/affair/IThreadAffair.h"
#include "core/serial/Log.h"
#include "core/serial/TimeScale.h"
#include "device/text4720k/TextCommand.h"
#include "device/text4720k/TextRun.h"

namespace text4720k {

std::optional<std::string> TextSequence::Ask(const std::string& line, const char* expected, const char* failure,
                                             const Fits& fits)
{
    TextRun::Answer answer = run_.Ask(line, expected);
    failure_ = failure;
    if (run_.StrayLinesCame()) {
        Log("Pelorn", "终端发来了无人询问的行，本次应答不予采用");
        ending_ = Ending::Stray;
        return std::nullopt;
    }
    if (!answer.line) {
        ending_ = Ending::Final;
        reason_ = answer.refused ? kSectionAnswerUnusable : 0;
        return std::nullopt;
    }
    if (fits && !fits(*answer.line)) {
        Log("Pelorn", ("应答格式不符，不予采用：" + *answer.line).c_str());
        ending_ = Ending::OtherForm;
        reason_ = kSectionAnswerUnusable;
        return std::nullopt;
    }
    StandHeld();
    return answer.line;
}

bool TextSequence::Refuse(const char* failure, BroadcastValue reason)
{
    failure_ = failure;
    ending_ = Ending::Final;
    reason_ = reason;
    return false;
}

void TextSequence::StandHeld()
{
    for (const Held& h : held_) (*stand_)(h.index, h.text);
    held_.clear();
}

bool TextSequence::Run(const std::vector<Section>& sections, const Stand& stand, std::string& last)
{
    stand_ = &stand;
    held_.clear();
    std::vector<bool> askedAgain(sections.size(), false);
    // What came before the first command answers none of them.
    run_.StrayLinesCame();
    std::size_t i = 0;
    while (i < sections.size()) {
        std::string text;
        ending_ = Ending::None;
        reason_ = 0;
        if (sections[i].ask(*this, text)) {
            held_.push_back({i, std::move(text)});
            ++i;
            continue;
        }
        const bool doubt = ending_ == Ending::Stray || ending_ == Ending::OtherForm;
        const std::size_t from = held_.empty() ? i : held_.front().index;
        if (doubt && !askedAgain[from]) {
            // Asked again from the first section that does not stand yet,
            // once the lines still on their way have come.
            askedAgain[from] = true;
            held_.clear();
            Log("Pelorn", "应答存疑，重新询问");
            std::this_thread::sleep_for(std::chrono::milliseconds(ScaledMs(kRetryIntervalMs)));
            run_.StrayLinesCame();
            i = from;
            continue;
        }
        if (ending_ == Ending::Stray) {
            // Nothing that does not stand yet is delivered.
            held_.clear();
            const BroadcastValue value = reasons_ ? kSectionAnswerInDoubt : 0;
            run_.Fail(failure_, true, sections[from].code, run_.LinkGone() && reasons_ ? kFinishLinkLost : value,
                      kSectionAnswerInDoubt);
            return false;
        }
        // No line nobody asked for (silence, a refusal, a value out of
        // bounds, or an answer of another form given again when asked again):
        // what stood before the failed step stands.
        StandHeld();
        const BroadcastValue value = !reasons_ ? 0 : run_.LinkGone() ? kFinishLinkLost : reason_;
        run_.Fail(failure_, true, sections[i].code, value, 0);
        return false;
    }
    for (std::size_t h = 0; h + 1 < held_.size(); ++h) stand(held_[h].index, held_[h].text);
    last = held_.empty() ? std::string() : held_.back().text;
    held_.clear();
    return true;
}

} // namespace text4720k
