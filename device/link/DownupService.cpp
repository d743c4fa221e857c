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

void DownupService::Post(protocol* frame)
{
    {
        std::lock_guard<std::mutex> g(mutex_);
        queue_.pushBack(frame);
    }
    wake_.notify_all();
}

bool DownupService::Start()
{
    // A Stop sees the worker running only once CThread::Start has marked it
    // so, which is after this: no stop request can be forgotten here.
    if (GetThreadState() != kRunning) Rearm();
    return CThread::Start();
}

void DownupService::Runx()
{
    runner_.store(std::this_thread::get_id());
    auto* handler = static_cast<ContextImpl*>(GetOwner());
    for (;;) {
        protocol* frame = nullptr;
        {
            std::unique_lock<std::mutex> g(mutex_);
            wake_.wait(g, [this] { return stopRequested_ || !queue_.empty(); });
            if (stopRequested_) {
                if (handOnBeforeStop_ == 0) break;
                --handOnBeforeStop_;
            }
            if (!queue_.tryPopFront(frame)) continue;
        }
        // A null entry is never queued by Post's callers; it is skipped.
        if (!frame) continue;
        if (handler) handler->OnProtocol(frame);
        else delete frame;
    }
    runner_.store(std::thread::id());
    ClearQueue();
}

int DownupService::Stop(std::uint32_t timeoutMs)
{
    if (GetThreadState() != kRunning) return 1;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (!stopRequested_) {
            stopRequested_ = true;
            // Every frame already queued is still handed on.
            handOnBeforeStop_ = queue_.size();
        }
    }
    wake_.notify_all();
    // The loop cannot wait for itself: it ends once this frame is done.
    if (IsWorkerThread()) return 1;
    // WaitThread returns once the loop has left Run, so the state is already
    // "stopped": no polling of the state afterwards.
    return WaitThread(timeoutMs) == 0 ? 1 : 0;
}

void DownupService::ClearQueue()
{
    std::list<protocol*> dropped;
    {
        std::lock_guard<std::mutex> g(mutex_);
        dropped = queue_.takeAll();
        handOnBeforeStop_ = 0;
    }
    for (protocol* frame : dropped) delete frame;
}

void DownupService::Rearm()
{
    std::lock_guard<std::mutex> g(mutex_);
    stopRequested_ = false;
    handOnBeforeStop_ = 0;
}

bool DownupService::StopRequested() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return stopRequested_;
}
