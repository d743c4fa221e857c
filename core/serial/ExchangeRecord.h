#pragma once
// What the link found around one request and its answer, taken under the
// link's own lock when the submit ended: the one record from which a caller
// judges whether an answer came clean. A line here is one that no request
// took as its answer; blank lines and the echo of the request just sent are
// none.
#include <algorithm>
#include <chrono>

struct ExchangeRecord {
    using Clock = std::chrono::steady_clock;

    // Lines came between the end of the last submit on this link (or its
    // opening) and this request going out.
    bool linesBefore = false;
    // Lines came while the answer was awaited, in the same read as the
    // answer, or one had begun right behind it.
    bool linesBeside = false;
    // No reply, but an answer came: damaged, or cut short at the time-out.
    bool answerUnusable = false;
    // The link was open and alive when the submit ended.
    bool linkAlive = false;
    // A reply was taken (the times of the answer below are set).
    bool answered = false;

    Clock::time_point handedOver{};    // the request went to the port
    Clock::time_point lastByteOut{};   // its last byte left, at the link's rate
    Clock::time_point answerBegan{};   // the read that brought the answer's first byte
    Clock::time_point answerEnded{};   // the answer was cut out of what came
    std::chrono::microseconds characterTime{0};   // ten bits at the link's rate
    std::chrono::milliseconds timeout{0};          // the longest the request waited for its answer

    // How long the radio took to begin its answer once the request's last
    // byte had reached it: until the answer's first byte began, one
    // character before it came. Zero without an answer, and for an answer
    // that began before the request could have reached the radio.
    std::chrono::microseconds Turnaround() const
    {
        if (!answered) return std::chrono::microseconds(0);
        return std::max(std::chrono::microseconds(0), std::chrono::duration_cast<std::chrono::microseconds>(
                                                          answerBegan - characterTime - lastByteOut));
    }
    // How long the request's bytes took on the wire.
    std::chrono::microseconds WireTime() const
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(lastByteOut - handedOver);
    }
};

// How a caller waits behind the last answer.
struct QuietWait {
    // A line that begins within this behind the last answer is seen.
    std::chrono::microseconds quiet{0};
    // The first line that comes ends the wait: it alone decides the caller's
    // question, and what follows it no longer matters.
    bool endAtLine = false;
    // Only lines that could be an answer (as the recogniser tells them) count:
    // they alone end the wait or keep it going, and other lines are reported
    // apart, for a caller whose question only an answer can decide.
    bool answersOnly = false;
};

// What the line did behind the last answer while a caller waited for it to
// stay quiet.
struct QuietRecord {
    bool linkAlive = false;   // the link is open and alive
    bool linesCame = false;   // a line came (or began) that no request took
    // Where the wait counted answers alone: a line came (or began) that can
    // be no answer, which linesCame leaves out.
    bool otherLinesCame = false;
};
