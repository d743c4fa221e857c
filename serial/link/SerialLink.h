#pragma once
// The termios link: one serial port, one receive thread blocked in poll()
// with a wake-up descriptor, and submits that wait for the reply that the
// link's recogniser cuts out of the received bytes. A waiting submit reads the
// port itself; the receive thread reads it while no submit waits, and reports
// every frame that answers no request.
#include <chrono>
#include <condition_variable>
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

    // Termios speed constant of a baud rate, or 0 for a rate the link does not
    // offer.
    static unsigned SpeedOf(unsigned baud);

private:
    struct Waiter {
        protocol* pending = nullptr;
        bool done = false;
        std::chrono::steady_clock::time_point answeredAt{};   // when its answer was cut
    };

    void ReceiveLoop(ProtocolManagerService* recogniser) override;
    // Under mutex_ (released while it sleeps): waits until the waiter's reply
    // came, the link died or the deadline passed. The first submit to wait
    // reads the port itself, which spares the hand-over from the receive
    // thread; the others wait for it to hand over their replies.
    // A cancel (Control) raises the ticket and ends it too.
    void AwaitReplyLocked(std::unique_lock<std::mutex>& lock, Waiter& waiter,
                          std::chrono::steady_clock::time_point deadline, unsigned ticket);
    // Under mutex_: reads what the port holds into the cache (one read, or
    // until nothing is left when `untilEmpty`) and cuts frames out of it.
    // Answers 0, or the cause of a failed read (-1 for the end of the line).
    int PullLocked(bool untilEmpty, bool& answered);
    // Under mutex_: runs the recogniser over the cache until it has nothing
    // more; hands replies to their submits (sets `answered`) and queues the
    // other frames for the receive thread to report.
    void RecogniseLocked(bool& answered);
    // Under mutex_, when no submit waits: what the cache holds after every
    // complete frame was cut can answer no request; it is dropped and logged.
    // Drops what the cache holds that is no whole frame, logs it after `why`
    // and answers it.
    std::vector<unsigned char> DropUnfinishedLocked(const char* why);
    // Under mutex_: kLinkControlStrayLines.
    bool StrayLinesSinceLastAskedLocked();
    // kLinkControlSettle, `bits` bit times at the link's rate.
    bool SettleLocked(std::unique_lock<std::mutex>& lock, int bits);
    // The time `bits` bit times take at the link's rate.
    std::chrono::microseconds BitTimes(long long bits) const;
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
    unsigned strayMark_ = 0;      // the recogniser's stray-line count when last asked or submitted
    std::chrono::steady_clock::time_point answeredAt_{};   // when the last submit took its answer
    std::chrono::microseconds slowestAnswer_{0};   // the longest an answer took to begin since the run began
    bool readerActive_ = false;   // a waiting submit reads the port itself
    std::list<Waiter*> waiters_;
    std::list<protocol*> unasked_;   // cut, answering no request, not yet reported
    ProtocolManagerService* recogniser_ = nullptr;
    CallBackConnector* handler_ = nullptr;
    std::string portPath_;
};
