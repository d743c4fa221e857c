#pragma once
// The answers that may still be on their way while one exchange runs, and
// whether an answer that comes can be told for its request's own.
//
// A try that got no usable answer in its time may still be answered, later
// than the program waited (or its answer came damaged, and nothing tells
// whose it was). The radio answers its requests in the order they came, each
// at most once, so an answer settles every try before the oldest one still
// owed that could have brought it. Answers of one form cannot be told apart:
// every write acknowledgement (a section's, the save's) is the same five
// bytes, a handshake's answer is the same whichever try it answers, and so
// is a read reply, which names the items its request asked for. An answer
// stands as a request's own only when no try of another request could have
// brought it; before a request whose answer another request's try may still
// bring, the exchange has to be brought back in step (ByteFrameRequests.cpp
// does that with a short read, whose reply names its request).
#include <deque>

#include "device/byteframe/ByteFrame.h"

namespace byteproto {

class OwedAnswers {
public:
    enum class SendEnd {
        Replied,    // a reply of the request's form was taken
        Unusable,   // an answer came but could not be used (damaged, cut
                    // short, or another request's read reply)
        Nothing,    // nothing came in time
    };

    // Whether an answer to `request` (awaited by `head`) would stand as its
    // own: no try of another request owes an answer of the same form.
    bool InStepFor(const Frame& request, const Expected& head) const;

    // One try of `request` ended as `end`. For a reply: true when it stands
    // as the request's own (see InStepFor). A try without a usable answer
    // stays owed and settles nothing: a damaged frame may have been anyone's.
    bool Ended(const Frame& request, const Expected& head, SendEnd end);

private:
    struct Try {
        Frame form;      // what tells its answer apart (FormOf)
        Frame request;
    };
    // Read replies name their items, so each read request's answers have a
    // form of their own; every other answer is told by its first bytes.
    static Frame FormOf(const Frame& request, const Expected& head);

    std::deque<Try> owed_;   // in the order they were sent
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
