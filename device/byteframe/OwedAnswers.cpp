#include "device/byteframe/OwedAnswers.h"

#include <algorithm>

namespace byteproto {

namespace {

thread_local OwedAnswers* tCurrent = nullptr;

// Acknowledgements carry no request's name; read replies carry their items.
bool IsAcknowledgement(const Expected& head) { return head[1] == 'A'; }

} // namespace

bool OwedAnswers::Ended(const Frame& request, const Expected& head, SendEnd end)
{
    const auto sameKind = [&head](const Try& t) { return t.head == head; };
    const auto oldest = IsAcknowledgement(head) ? std::find_if(owed_.begin(), owed_.end(), sameKind) : owed_.end();

    if (end == SendEnd::Nothing) {
        if (IsAcknowledgement(head)) owed_.push_back({head, request});
        return false;
    }
    if (oldest == owed_.end()) {
        // The answer is this try's own. A usable one shows that the radio
        // has answered, or dropped, everything asked before it.
        if (end == SendEnd::Replied) owed_.clear();
        return true;
    }
    // The answer settles the oldest try of its kind; this try's own answer
    // may still come.
    const bool own = oldest->request == request;
    owed_.erase(oldest);
    owed_.push_back({head, request});
    return end == SendEnd::Replied && own;
}

OwedAnswersScope::OwedAnswersScope(OwedAnswers& owed) : previous_(tCurrent) { tCurrent = &owed; }

OwedAnswersScope::~OwedAnswersScope() { tCurrent = previous_; }

OwedAnswers* OwedAnswersScope::Current() { return tCurrent; }

} // namespace byteproto
