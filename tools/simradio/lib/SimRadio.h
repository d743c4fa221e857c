#pragma once
// A simulated radio on a pseudo-terminal pair. It keeps both ends open (so a
// program may open and close the other end as often as it likes), answers the
// requests of its protocol family, paces the line both ways at a chosen baud
// rate, answers after a turnaround of its own, records every request it
// received and injects faults on request.
//
// Full duplex, as a real line: one thread takes requests off the line while
// another sends the answers, in the order of their requests.
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tools/simradio/lib/RadioFamily.h"

enum class SimFault {
    Silence,     // no answer
    BadCheck,    // the answer's check byte is wrong
    Garbage,     // noise bytes go out before the answer
    SplitBytes,  // the answer goes out one byte at a time
    LateReply,   // the answer goes out after a delay
    Unasked,     // a frame the radio sends by itself follows the answer
    HangUp,      // the radio hangs up the line instead of answering
    BadLength,   // the answer's length field promises more bytes than follow
    UnaskedCut,  // a frame of the radio's own begins in the same piece as the
                 // answer; its rest goes out just before the next answer
    Echo,        // the request goes back as it came, right before its answer
    Repeat,      // the last answer sent goes out again right before this one
    Refuse,      // the family's refusal instead of the answer (the rule's
                 // bytes when given, such as a refusal with a code)
    LongItem,    // an item of the answer claims more bytes than its frame holds
    LoseByte,    // the byte in the middle of the answer never reaches the line
    Overtaken,   // the answer goes out only once the next request (or the
                 // rule's `requests`-th after it) has come in, just ahead of
                 // that request's answer: later than the program waited,
                 // however slow the machine. Answers still go out in the
                 // order of their requests: the answers of the requests
                 // between wait behind it.
    Held,        // the answer waits until ReleaseHeld; later requests are
                 // answered meanwhile
    LineAhead,   // a line of the radio's own (the rule's bytes; the family's
                 // unasked frame when empty) goes out where the answer would
                 // have begun, and the answer gapUs after its last byte
    LineEarly,   // a line of the radio's own (as LineAhead) goes out as soon
                 // as the request is in, and the answer at its usual time
    Restart,     // the radio restarts on the request: it answers nothing,
                 // stays silent for delayMs, sends its start-up banner (the
                 // rule's bytes; the family's own when empty) and its family
                 // restarts; what arrives before the banner is out is lost
};

// A fault for the requests numbered first..last (counted from 1 in the order
// received, malformed ones included).
struct FaultRule {
    SimFault kind = SimFault::Silence;
    int first = 1;
    int last = INT_MAX;
    unsigned delayMs = 0;   // LateReply; Restart: the silence before the banner
    Bytes bytes;            // Garbage: the noise (a default when empty), such as a
                            // line of the radio's own or a run without a line end
    unsigned gapUs = 0;     // LineAhead: from the line's last byte to the answer
    unsigned requests = 1;  // Overtaken: how many later requests come in first
};

class SimRadio {
public:
    explicit SimRadio(std::unique_ptr<IRadioFamily> family);
    ~SimRadio();
    SimRadio(const SimRadio&) = delete;
    SimRadio& operator=(const SimRadio&) = delete;

    // Opens the pair and starts answering; false (errno set) when no pair opens.
    bool Start();
    void Stop();
    // The path that a program opens, such as /dev/pts/5.
    const std::string& Path() const { return path_; }

    // Paces the line both ways at ten bits a byte at this rate; 0 carries
    // everything at once. A request's bytes count as arrived one character
    // time apart, each no sooner than a character time after it was read (a
    // real line only begins to carry a byte when the program hands it over),
    // and the request as complete when its last byte arrived so; its answer
    // (every fault's timing included) is timed from that moment, and each
    // chunk of an answer goes out when its last byte would have arrived.
    void SetPacingBaud(unsigned baud) { pacingBaud_.store(baud); }
    // Every answer starts this long after its request was complete, drawn for
    // each request from [minMs, maxMs] (maxMs below minMs: minMs) by a
    // generator of fixed seed, restarted here, so that runs repeat. 0 unless
    // set. An answer never starts before the one before it has gone out.
    void SetTurnaround(unsigned minMs, unsigned maxMs = 0);
    void AddFault(const FaultRule& rule);
    void ClearFaults();
    // Shortcuts of AddFault.
    void SilenceFrom(int request) { AddFault({SimFault::Silence, request, INT_MAX, 0, {}}); }
    void HangUpAt(int request) { AddFault({SimFault::HangUp, request, request, 0, {}}); }

    // Sends the family's unasked frame now.
    void SendUnasked();
    // Sends `line` by itself every `periodMs` milliseconds, between answers
    // (never inside one), from now on; an empty line or a period of 0 stops.
    void SetChatter(Bytes line, unsigned periodMs);
    // Hangs up the line now, as a pulled cable does.
    void HangUp();

    // Every request received so far, in order.
    std::vector<RadioExchange> Received() const;
    // Waits until at least n requests arrived; false after the time-out.
    bool WaitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;
    // Number of answers (and unasked frames) completely sent.
    std::size_t FramesSent() const;
    bool WaitForFramesSent(std::size_t n, std::chrono::milliseconds timeout) const;
    bool IsHungUp() const { return hungUp_.load(); }

    // Waits until at least n answers were held back (released ones count).
    bool WaitForHeld(std::size_t n, std::chrono::milliseconds timeout) const;
    // Sends every answer held back so far, in the order of their requests.
    void ReleaseHeld();

    // Runs on the radio's receiving thread as each request comes in (its
    // number), before anything of its answer goes out, so before the program
    // can have built the request that follows it; an answer whose last byte
    // went out before the request came in is counted by then. Set it before
    // the requests it is for.
    void SetArrivalHook(std::function<void(int number)> hook);

    IRadioFamily& Family() { return *family_; }
    template <typename F>
    F* FamilyAs() { return dynamic_cast<F*>(family_.get()); }

private:
    using Clock = std::chrono::steady_clock;
    // A request waiting for its answer.
    struct Pending {
        RadioExchange exchange;
        int number = 0;
        Clock::time_point complete;   // when its last byte arrived
        std::chrono::microseconds turnaround{0};
    };

    // The receiving thread: takes requests off the line, records them and
    // hands them to the answering thread.
    void Receive();
    // The answering thread: answers in order, sends what was asked for by
    // itself (unasked frames, held answers, chatter) between answers.
    void Answering();
    void Answer(const Pending& pending);
    void Restart(const Pending& pending, const FaultRule& rule);
    std::vector<FaultRule> RulesFor(int number) const;
    // Sends bytes, paced or one at a time as asked, starting at `start` (a
    // paced chunk goes out when its last byte would have arrived, counted
    // from there); the first byte's moment is kept to the microsecond when
    // `exactStart`. `answers` counts as sent with the last byte. `lastAt`,
    // when given, becomes the moment just before the last byte was handed to
    // the line. False when stopped or hung up on the way.
    bool Send(const Bytes& bytes, bool oneAtATime, Clock::time_point start, bool exactStart = false,
              std::size_t answers = 0, Clock::time_point* lastAt = nullptr);
    // Waits until the moment, to the microsecond when `exact`; false when
    // asked to stop or hang up.
    bool WaitUntil(Clock::time_point due, bool exact);
    // Waits up to ms, returning early (false) when asked to stop or hang up.
    bool Pause(unsigned ms);
    // Ends a pause, the receiving thread's poll and the answering thread's
    // idle wait.
    void Wake();
    void DoHangUp();
    void SendHeld();

    std::unique_ptr<IRadioFamily> family_;
    std::string path_;
    int master_ = -1;
    int slave_ = -1;
    int wake_ = -1;
    std::thread receiver_;
    std::thread answerer_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> hangUpAsked_{false};
    std::atomic<int> unaskedAsked_{0};
    std::atomic<bool> releaseAsked_{false};
    std::atomic<bool> hungUp_{false};
    std::atomic<unsigned> pacingBaud_{0};

    std::mutex pauseMutex_;
    std::condition_variable pauseCv_;
    // Writes to the line, closing it and counting sent answers go under it.
    std::mutex ioMutex_;
    std::mutex queueMutex_;
    std::condition_variable queueCv_;
    std::deque<Pending> queue_;
    bool poked_ = false;   // something besides a request wants the answering thread
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<FaultRule> faults_;
    std::vector<RadioExchange> received_;
    std::size_t sent_ = 0;
    std::size_t heldCount_ = 0;
    std::vector<Bytes> held_;
    std::function<void(int)> arrivalHook_;
    Bytes chatter_;
    unsigned chatterMs_ = 0;
    unsigned turnaroundMinUs_ = 0;
    unsigned turnaroundMaxUs_ = 0;
    std::mt19937 turnaroundDice_;
    // Answering thread only:
    // Overtaken answers and those waiting behind them, each with how many
    // more requests have to come in before it goes out (0: as soon as the
    // ones before it go), in the order of their requests.
    struct OvertakenAnswer {
        Bytes answer;
        unsigned requestsLeft = 1;
    };
    std::deque<OvertakenAnswer> overtaken_;
    Bytes carry_;   // what goes out ahead of the next answer (the rest of an
                    // unasked frame cut in two)
    Bytes lastAnswer_;   // the last answer sent
    Clock::time_point deafUntil_{};   // requests complete before this are lost
                                      // on a restarting radio
};
