#pragma once
// The program's one road to a radio: a shared, reference-counted client per
// distinct link (keyed by GetDU's text of the link settings), wrapping the
// serial library's link object.
#include <atomic>
#include <chrono>
#include <string>

#include "core/serial/Link.h"
#include "core/sync/SyncList.h"
#include "core/sync/SyncLock.h"
#include "core/sync/SyncMap.h"

class SerialClientService {
public:
    // The shared, open client for these link settings, or null when the link
    // did not open; errno then tells why.
    static SerialClientService* Acquire(_DeviceUnit* unit);
    // Drops one reference; always answers null (store it in the pointer).
    SerialClientService* Release();
    // Closes the link; answers the new open flag.
    int Close();
    void AddListener(CallBackConnector* listener);
    void RemoveListener(CallBackConnector* listener);
    // Submits the request and answers the reply (owned by the caller) or null.
    protocol* Submit(protocol* request);
    bool ForwardControl(int a, int b);
    // The link's AwaitQuiet; a closed link answers that it is not alive.
    QuietRecord AwaitQuiet(const QuietWait& wait);
    // Deletes *frame when set and clears it; a null address does nothing.
    void DeleteProtocol(protocol** frame);
    // Hands a frame the link reported by itself to every listener (kind 0:
    // OnReceive, 1: OnReceiveOther). Each listener owns what it is given, so
    // all but the last listener receive a copy; without a listener, or for
    // another kind, the frame is freed.
    void NotifyListeners(protocol* frame, int kind);

    int GetReferenceCount() const { return references_.load(); }
    int IsOpen() const { return open_.load(); }

    virtual ~SerialClientService();

    // The client registry (built before main, in start-up order).
    static SyncMap<std::string, SerialClientService*>& Registry();
    static SyncLock& RegistryLock();

private:
    explicit SerialClientService(_DeviceUnit* unit);

    class CallBack : public CallBackConnector {
    public:
        explicit CallBack(SerialClientService* client) : client_(client) {}
        void OnReceive(protocol* frame) override { client_->NotifyListeners(frame, 0); }
        void OnReceiveOther(protocol* frame) override { client_->NotifyListeners(frame, 1); }

    private:
        SerialClientService* client_;
    };

    COBJECT remote_ = nullptr;
    CallBack callback_{this};
    SyncLock requestLock_;
    SyncLock listenerLock_;
    SyncList<CallBackConnector*> listeners_;
    std::atomic<int> references_{0};
    std::atomic<int> open_{0};
    int openError_ = 0;  // errno of a failed open
};
