#pragma once
// The broadcast worker ("_BroadcastAffair_"): drains the global broadcast queue
// and delivers each record through the controller's SendBroadcast, as
// (the record's type, the record's address), then frees the record. It starts
// with its construction and stops when it is destroyed.
#include <cstdint>

#include "core/affair/CWorkThread.h"
#include "core/controller/BroadcastQueue.h"
#include "core/controller/IController.h"
#include "core/serial/Log.h"
#include "core/serial/SerialTypes.h"

template <typename T>
class CBroadcastAffair : public CWorkThread<CBroadcastAffair<T>> {
public:
    // How long Stop waits for the worker to end.
    static constexpr unsigned kStopWaitMs = 5000;

    explicit CBroadcastAffair(IController* controller)
        : CWorkThread<CBroadcastAffair<T>>(this, &CBroadcastAffair::Loop, "_BroadcastAffair_"), controller_(controller)
    {
        this->Start();
    }

    ~CBroadcastAffair() override { Stop(); }

    // Queues a record; the queue owns it from now on.
    void Post(CBRCAST* record) { BroadcastQueue().pushBack(record); }

    // Drops and frees every queued record undelivered.
    void Clear() { DropQueuedBroadcasts(); }

    // Puts the stop marker ahead of every queued record, waits for the worker
    // (waitMs), then drops what is left. Answers 0 when the worker ended,
    // kWaitTimeoutCode when it did not: the thread is then abandoned (detached,
    // with a fresh stop marker queued so it ends when it gets free), and the
    // caller must leave this object, and what its thread walks, alive.
    unsigned Stop(unsigned waitMs = kStopWaitMs)
    {
        BroadcastQueue().pushFront(nullptr);
        unsigned result = 1;
        if (this->GetThreadState() == CThread::kRunning) result = this->WaitThread(waitMs);
        DropQueuedBroadcasts();
        if (result == kWaitTimeoutCode) {
            Log("Pelorn", "CBroadcastAffair::Stop(worker did not end; abandoned)");
            BroadcastQueue().pushFront(nullptr);
            this->Detach();
            abandoned_ = true;
        }
        return result;
    }

    bool IsAbandoned() const { return abandoned_; }

private:
    void Loop()
    {
        for (;;) {
            CBRCAST* record = nullptr;
            try {
                record = BroadcastQueue().popFrontWait();
            } catch (const nullPointeroutException&) {
                record = nullptr;
            }
            if (!record) return;
            controller_->SendBroadcast(record->GetType(), reinterpret_cast<BroadcastValue>(record));
            FreeBroadcast(record);
        }
    }

    IController* controller_;
    bool abandoned_ = false;
};
