#pragma once
// The data-process worker: queues the frames the link reports by itself and
// hands them, in arrival order, to the controller's ContextImpl::OnProtocol
// on its own thread.
//
// A stop request is a state beside the queue, not an entry in it: emptying
// the queue (ClearQueue) can never take a stop away, so a Stop cannot wait for
// a worker that missed it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/serial/Link.h"
#include "core/serial/Thread.h"
#include "core/sync/SyncList.h"

class ContextImpl;

class IService {
public:
    virtual ~IService() = 0;
};
inline IService::~IService() = default;

class HandlerCallBackConnector : public CallBackConnector {
public:
    explicit HandlerCallBackConnector(void* target) : target_(target) {}
    void OnReceive(protocol*) override {}
    void OnReceiveOther(protocol*) override {}

protected:
    void* target_;
};

class DownupService : public IService, public CHandlerThread, public HandlerCallBackConnector {
public:
    // handler: the controller as ContextImpl.
    DownupService(ContextImpl* handler, const char* name);
    // Stops the worker (waiting without limit) and frees what is queued. The
    // owner destroys a worker only once it has stopped.
    ~DownupService() override;

    // Queues a frame (taking ownership) and wakes the worker.
    void Post(protocol* frame);
    void OnReceive(protocol* frame) override { Post(frame); }
    void OnReceiveOther(protocol* frame) override { Post(frame); }

    // Starts the worker on a thread of its own (an earlier stop request is
    // forgotten first); false when it runs already or no thread can be made.
    bool Start();
    void Runx() override;
    // Ends the loop after the frames already queued and waits for the thread,
    // at most timeoutMs (kWaitInfinite: no limit). 1 when the worker is not
    // running any more; 0 when the time ran out and its thread still runs (it
    // ends as soon as it gets free; the object must stay alive until then).
    // Called on the worker's own thread it only asks (the loop ends when the
    // current frame has been handed on) and answers 1.
    int Stop(std::uint32_t timeoutMs = kWaitInfinite);
    // Drops (and frees) every queued frame. A stop asked for stays asked.
    void ClearQueue();
    // Forgets an earlier stop request before the worker runs again (Start
    // does it; who calls Run directly calls this first). Only while the worker
    // does not run.
    void Rearm();
    bool StopRequested() const;
    // True on the thread now running the loop.
    bool IsWorkerThread() const { return runner_.load() == std::this_thread::get_id(); }

    CallBackConnector* Connector() { return this; }

private:
    ContextImpl* handler_;
    mutable std::mutex mutex_;          // the queue's changes and the stop state
    std::condition_variable wake_;
    SyncList<protocol*> queue_;
    bool stopRequested_ = false;
    // Frames still to be handed on after a stop: those queued before it.
    std::size_t handOnBeforeStop_ = 0;
    std::atomic<std::thread::id> runner_{};
};
