#pragma once
// The termios link: one serial port, one receive thread blocked in poll()
// with a wake-up descriptor, and submits that wait on a condition variable for
// the reply that the link's recogniser cuts out of the received bytes.
#include <condition_variable>
#include <list>
#include <mutex>
#include <string>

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
    };

    void ReceiveLoop(ProtocolManagerService* recogniser) override;
    // Runs the recogniser over the cache until it has nothing more; hands
    // replies to their submits and collects the other frames.
    void Recognise(std::list<protocol*>& unasked);
    void ReportUnasked(std::list<protocol*>& unasked);
    // Marks the link dead after a hang-up or a read error and ends every
    // waiting submit.
    void HangUp(int error);
    // Writes the whole frame, waiting for room at most as long as the bytes
    // take at the link's rate and a second more.
    bool WriteAll(const unsigned char* data, int length);

    std::mutex closeMutex_;       // one Open or Close at a time
    std::mutex mutex_;
    std::condition_variable changed_;
    int fd_ = -1;
    int wakeFd_ = -1;
    unsigned baud_ = 0;
    bool open_ = false;
    bool dead_ = false;           // closed, closing or hung up: no submit waits
    int inFlight_ = 0;            // submits between their start and their return
    unsigned cancelTicket_ = 0;   // raised by Control(kLinkControlCancelWaits)
    std::list<Waiter*> waiters_;
    ProtocolManagerService* recogniser_ = nullptr;
    CallBackConnector* handler_ = nullptr;
    std::string portPath_;
};
