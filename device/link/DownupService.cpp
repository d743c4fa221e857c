#include "device/link/DownupService.h"


#include "core/controller/IController.h"

DownupService::DownupService(ContextImpl* handler, const char* name)
    : CHandlerThread(handler, name), HandlerCallBackConnector(handler), handler_(handler)
{
}

DownupService::~DownupService()
{
    Stop();
    // Frames posted after the last run ended are still owned here.
    ClearQueue();
}

void DownupService::Post(protocol* frame) { queue_.pushBack(frame); }

void DownupService::Runx()
{
    auto* handler = static_cast<ContextImpl*>(GetOwner());
    for (;;) {
        protocol* frame = nullptr;
        try {
            frame = queue_.popFrontWait();
        } catch (const nullPointeroutException&) {
            frame = nullptr;
        }
        if (!frame) break;
        if (handler) handler->OnProtocol(frame);
        else delete frame;
    }
    ClearQueue();
}

int DownupService::Stop()
{
    if (GetThreadState() != kRunning) return 1;
    // The marker goes behind every frame already queued, so they are handed on.
    queue_.pushBack(nullptr);
    // WaitThread returns once the loop has left Run, so the state is already
    // "stopped": no polling of the state afterwards.
    WaitThread(0xFFFFFFFFu);
    return 1;
}

void DownupService::ClearQueue()
{
    for (protocol* frame : queue_.takeAll()) delete frame;
}
