#pragma once
// The data-process worker: queues the frames the link reports by itself and
// hands them, in arrival order, to the controller's ContextImpl::OnProtocol
// on its own thread.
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
    ~DownupService() override;

    // Queues a frame (taking ownership) and wakes the worker.
    void Post(protocol* frame);
    void OnReceive(protocol* frame) override { Post(frame); }
    void OnReceiveOther(protocol* frame) override { Post(frame); }

    void Runx() override;
    // Ends the loop after the frames already queued and waits for the thread; 1.
    int Stop();
    // Drops (and frees) every queued frame.
    void ClearQueue();

    CallBackConnector* Connector() { return this; }

private:
    ContextImpl* handler_;
    SyncList<protocol*> queue_;
};
