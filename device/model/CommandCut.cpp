#include "device/model/CommandCut.h"

#include <algorithm>
#include <chrono>

bool CommandCut::Enter()
{
    std::lock_guard<std::mutex> g(mutex_);
    if (closers_ > 0) return false;
    running_ = true;
    cut_ = false;
    acknowledged_ = false;
    return true;
}

void CommandCut::Leave()
{
    {
        std::lock_guard<std::mutex> g(mutex_);
        running_ = false;
    }
    changed_.notify_all();
}

bool CommandCut::IsCut() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return cut_;
}

bool CommandCut::Pause(std::uint32_t ms)
{
    std::unique_lock<std::mutex> g(mutex_);
    return !changed_.wait_for(g, std::chrono::milliseconds(ms), [this] { return cut_; });
}

void CommandCut::Acknowledge()
{
    {
        std::lock_guard<std::mutex> g(mutex_);
        acknowledged_ = true;
    }
    changed_.notify_all();
}

void CommandCut::BeginClosing(const std::function<void()>& endWaits, bool cutCommand, std::uint32_t letGoTimeoutMs)
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> g(mutex_);
    ++closers_;
    if (!running_ || !cutCommand) return;
    cut_ = true;
    changed_.notify_all();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(letGoTimeoutMs);
    // The reply wait in flight ends at once. A request the command sent just
    // before it could see the cut is ended by the next call; endWaits runs
    // under the lock, so it never ends the exit frame's wait, which follows
    // the acknowledgement.
    while (running_ && !acknowledged_ && Clock::now() < deadline) {
        if (endWaits) endWaits();
        const Clock::time_point next = std::min(deadline, Clock::now() + std::chrono::milliseconds(kEndWaitsEveryMs));
        changed_.wait_until(g, next, [this] { return !running_ || acknowledged_; });
    }
    changed_.wait_until(g, deadline, [this] { return !running_; });
}

void CommandCut::EndClosing()
{
    std::lock_guard<std::mutex> g(mutex_);
    if (closers_ > 0) --closers_;
}
