#pragma once
// A simulated radio on a pseudo-terminal pair. It keeps both ends open (so a
// program may open and close the other end as often as it likes), answers the
// requests of its protocol family, paces its bytes at a chosen baud rate,
// records every request it received and injects faults on request.
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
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
    Overtaken,   // the answer goes out only once the next request has come
                 // in, just ahead of that request's answer: later than the
                 // program waited, however slow the machine
    Held,        // the answer waits until ReleaseHeld; later requests are
                 // answered meanwhile
};

// A fault for the requests numbered first..last (counted from 1 in the order
// received, malformed ones included).
struct FaultRule {
    SimFault kind = SimFault::Silence;
    int first = 1;
    int last = INT_MAX;
    unsigned delayMs = 0;   // LateReply
    Bytes bytes;            // Garbage: the noise (a default when empty), such as a
                            // line of the radio's own or a run without a line end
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

    // Paces outgoing bytes at ten bits each at this rate; 0 sends at once.
    void SetPacingBaud(unsigned baud) { pacingBaud_.store(baud); }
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

    // Runs on the radio's thread as each request comes in (its number), before
    // anything of its answer goes out, so before the program can have built
    // the request that follows it. Set it before the requests it is for.
    void SetArrivalHook(std::function<void(int number)> hook);

    IRadioFamily& Family() { return *family_; }
    template <typename F>
    F* FamilyAs() { return dynamic_cast<F*>(family_.get()); }

private:
    void Loop();
    void Answer(const RadioExchange& exchange, int number, std::chrono::steady_clock::time_point receivedAt);
    std::vector<FaultRule> RulesFor(int number) const;
    // Sends bytes, paced or one at a time as asked; false when stopped or
    // hung up on the way.
    // A paced answer is timed from `start`, when the request was received.
    bool Send(const Bytes& bytes, bool oneAtATime,
              std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());
    // Waits until the moment, to the microsecond when `exact`; false when
    // asked to stop or hang up.
    bool WaitUntil(std::chrono::steady_clock::time_point due, bool exact);
    // Waits up to ms, returning early (false) when asked to stop or hang up.
    bool Pause(unsigned ms);
    // Ends a pause and the loop's poll.
    void Wake();
    void DoHangUp();
    void CountSent();
    void SendHeld();

    std::unique_ptr<IRadioFamily> family_;
    std::string path_;
    int master_ = -1;
    int slave_ = -1;
    int wake_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> hangUpAsked_{false};
    std::atomic<int> unaskedAsked_{0};
    std::atomic<bool> releaseAsked_{false};
    std::atomic<bool> hungUp_{false};
    std::atomic<unsigned> pacingBaud_{0};

    std::mutex pauseMutex_;
    std::condition_variable pauseCv_;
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
    // Radio thread only:
    Bytes carry_;   // what goes out ahead of the next answer (an overtaken
                    // answer, the rest of an unasked frame cut in two)
    std::size_t carriedAnswers_ = 0;   // whole answers in carry_
    Bytes lastAnswer_;   // the last answer sent
};
