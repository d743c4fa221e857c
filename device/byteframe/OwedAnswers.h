#pragma once
// The acknowledgements that may still be on their way while one exchange
// runs.
//
// Every write acknowledgement (a section's, the save's) is the same five
// bytes: it names no request. A try that got no answer in its time may still
// be answered, later than the program waited, and that answer then arrives
// while a later request waits. The radio answers its requests in the order
// they came, each at most once, so an answer settles the oldest try of its
// kind still unanswered. When that try was another request's, the answer
// confirms nothing of the request now waiting, whose own answer is then the
// one that may still come.
//
// Read replies name their items and are told apart by them: they are not
// kept here. A reply of a kind with no try outstanding can only be the
// request's own, so the radio has come past every earlier request: what
// those owed of other kinds will not come any more.
#include <deque>

#include "device/byteframe/ByteFrame.h"

namespace byteproto {

class OwedAnswers {
public:
    enum class SendEnd {
        Replied,    // a reply was taken
        Unusable,   // an answer came but was damaged or cut short
        Nothing,    // nothing came in time
    };

    // One try of `request`, whose answer begins with `head`, ended as `end`.
    // True when a reply taken stands as that request's own.
    bool Ended(const Frame& request, const Expected& head, SendEnd end);

private:
    struct Try {
        Expected head;
        Frame request;
    };
    std::deque<Try> owed_;
};

// While one lives on a thread, the byte-frame requests sent there (Transact)
// keep their account in its OwedAnswers; outside any, they keep none.
class OwedAnswersScope {
public:
    explicit OwedAnswersScope(OwedAnswers& owed);
    ~OwedAnswersScope();
    OwedAnswersScope(const OwedAnswersScope&) = delete;
    OwedAnswersScope& operator=(const OwedAnswersScope&) = delete;

    // The account of the innermost scope on this thread, or null.
    static OwedAnswers* Current();

private:
    OwedAnswers* previous_;
};

} // namespace byteproto
