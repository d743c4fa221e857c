#pragma once
// The termios link: one serial port, one receive thread blocked in poll()
// with a wake-up descriptor, and submits that wait for the reply that the
// link's recogniser cuts out of the received bytes. A waiting submit reads the
// port itself; the receive thread reads it while no submit waits, and reports
// every frame that answers no request.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "core/serial/Link.h"
#include "core/serial/ProtocolManagerService.h"

class SerialLink : public IRemoteLinkService, private IReceiveHost {
public:
    SerialLink();
    ~SerialLink() override;

    // 1 when the port opened; 0 otherwise, errno keeping the cause.
    int Open(_DeviceUnit* unit) override;
    int Close() override;
    protocol* Submit(protocol* request) override;
    // Answers whether the link is open and alive; with kLinkControlCancelWaits
    // it also ends every submit now waiting for its reply.
    bool Control(int a, int b) override;
    QuietRecord AwaitQuiet(const QuietWait& wait) override;

    // Termios speed constant of a baud rate, or 0 for a rate the link does not
    // offer.
    static unsigned SpeedOf(unsigned baud);

private:
    using Clock = std::chrono::steady_clock;

    struct Waiter {
        protocol* pending = nullptr;
        bool done = false;
        Clock::time_point answerBegan{};   // the read that brought its answer's first byte
        Clock::time_point answeredAt{};    // when its answer was cut
    };

    void ReceiveLoop(ProtocolManagerService* recogniser) override;
    // Under mutex_ (released while it sleeps): reads what comes until `done`
    // holds, the link died, the waits were cancelled (the ticket was raised)
    // or the deadline passed. The first caller to wait reads the port itself,
    // which spares the hand-over from the receive thread; the others wait for
    // it to hand over what it cut.
    void ReadUntilLocked(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done,
                         Clock::time_point deadline, unsigned ticket);
    // Under mutex_: reads what the port holds into the cache (one read, or
    // until nothing is left when `untilEmpty`) and cuts frames out of it.
    // Answers 0, or the cause of a failed read (-1 for the end of the line).
    int PullLocked(bool untilEmpty, bool& answered);
    // Under mutex_: runs the recogniser over the cache until it has nothing
    // more; hands replies to their submits (sets `answered`) and queues the
    // other frames for the receive thread to report.
    void RecogniseLocked(bool& answered);
    // Under mutex_, when no submit waits: what the cache holds after every
    // complete frame was cut can answer no request. Drops it, logs it after
    // `why` and answers it.
    std::vector<unsigned char> DropUnfinishedLocked(const char* why);
    // Under mutex_, at the end of a call counted in inFlight_: ends it (a
    // Close may go on), releases the lock and has the receive thread report
    // what the call cut that answers no request.
    void LeaveLocked(std::unique_lock<std::mutex>& lock);
    // Under mutex_: when the read that brought the byte at `position` (counted
    // from the link's opening) came.
    Clock::time_point ArrivalOfLocked(long long position) const;
    // Under mutex_: the position of the first byte the cache still holds.
    long long FirstCachedPositionLocked() const;
    // One character (ten bits) on the wire at the link's rate.
    std::chrono::microseconds CharacterTime() const;
    // Under mutex_: from a byte's first bit on the wire until the link has
    // read it, at most: the character itself, and how late reads came.
    std::chrono::microseconds SeenAfterLocked() const;
    // Under mutex_: when a wait behind the last answer has seen every line
    // whose first bit went onto the wire within `quiet` of `from` (the end of
    // the last answer, or of the last bytes behind it); `cap` at the latest.
    Clock::time_point QuietEndLocked(Clock::time_point from, std::chrono::microseconds quiet,
                                     Clock::time_point cap) const;
    // Under mutex_: logs the wait behind the last answer as it ended, its
    // parts and its end.
    void LogQuietEndLocked(Clock::time_point from, std::chrono::microseconds quiet, Clock::time_point cap) const;
    void ReportUnasked(std::list<protocol*>& unasked);
    // Marks the link dead after a hang-up or a read error and ends every
    // waiting submit.
    void HangUp(int error);
    // Writes the whole frame, waiting for room at most as long as the bytes
    // take at the link's rate and a second more.
    bool WriteAll(const unsigned char* data, int length);
    // Tells the receive thread that frames wait to be reported.
    void NotifyReceiver();
    void NotifyReceiverLocked();

    std::mutex closeMutex_;       // one Open or Close at a time
    std::mutex mutex_;
    std::condition_variable changed_;
    int fd_ = -1;
    int wakeFd_ = -1;             // Close wakes the receive thread (and a blocked write)
    int reportFd_ = -1;           // frames wait in unasked_ for the receive thread
    int cancelFd_ = -1;           // wakes the submit that reads the port: waits are cancelled
    unsigned baud_ = 0;
    bool open_ = false;
    bool dead_ = false;           // closed, closing or hung up: no submit waits
    int inFlight_ = 0;            // submits between their start and their return
    unsigned cancelTicket_ = 0;   // raised by Control(kLinkControlCancelWaits)
    unsigned straysAtLastEnd_ = 0;   // the recogniser's stray-line count when the last submit ended
    Clock::time_point lastAnswerEnded_{};   // when the last answer a submit took was cut
    Clock::time_point lastArrival_{};       // when bytes last came from the port
    // How late the port hands a byte over at most, as far as the reads of the
    // current exchange show (from its request going out: its answer, the
    // lines behind it, the wait behind it): the bytes of one read came one
    // character apart on the wire, so its first came that much before the
    // last (a USB adapter hands bytes over in chunks, a loaded machine reads
    // late and finds more waiting).
    std::chrono::microseconds readLateness_{0};
    long long received_ = 0;         // bytes read from the port since the link opened
    // The reads whose bytes the cache may still hold: the position of each
    // one's first byte and when it came.
    std::deque<std::pair<long long, Clock::time_point>> arrivals_;
    bool readerActive_ = false;   // a waiting submit reads the port itself
    std::list<Waiter*> waiters_;
    std::list<protocol*> unasked_;   // cut, answering no request, not yet reported
    ProtocolManagerService* recogniser_ = nullptr;
    CallBackConnector* handler_ = nullptr;
    std::string portPath_;
};
