#include "device/byteframe/OwedAnswers.h"

#include <algorithm>

namespace byteproto {

namespace {

thread_local OwedAnswers* tCurrent = nullptr;

} // namespace

Frame OwedAnswers::FormOf(const Frame& request, const Expected& head)
{
    if (head == kExpectRead) return request;
    return Frame(head.begin(), head.end());
}

bool OwedAnswers::InStepFor(const Frame& request, const Expected& head) const
{
    const Frame form = FormOf(request, head);
    return std::none_of(owed_.begin(), owed_.end(),
                        [&](const Try& t) { return t.form == form && t.request != request; });
}

bool OwedAnswers::Ended(const Frame& request, const Expected& head, SendEnd end)
{
    const Frame form = FormOf(request, head);
    if (end != SendEnd::Replied) {
        owed_.push_back({form, request});
        return false;
    }
    const bool stands = InStepFor(request, head);
    const auto oldest = std::find_if(owed_.begin(), owed_.end(), [&](const Try& t) { return t.form == form; });
    if (oldest == owed_.end()) {
        // Only this try could have brought it: the radio has answered, or
        // dropped, everything asked before.
        owed_.clear();
        return true;
    }
    // Whichever try of this form it answers, the radio came past every try
    // up to the oldest of them; this try's own answer may still come.
    owed_.erase(owed_.begin(), std::next(oldest));
    owed_.push_back({form, request});
    return stands;
}

OwedAnswersScope::OwedAnswersScope(OwedAnswers& owed) : previous_(tCurrent) { tCurrent = &owed; }

OwedAnswersScope::~OwedAnswersScope() { tCurrent = previous_; }

OwedAnswers* OwedAnswersScope::Current() { return tCurrent; }

} // namespace byteproto
