#pragma once
// A data-process worker for tests that hold an interleaving inside Stop: it
// runs a hook once the stop is asked for, before Stop waits for the loop
// (Stop's wait is the virtual WaitThread).
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

#include "device/link/DownupService.h"

class StopHookedWorker final : public DownupService {
public:
    using DownupService::DownupService;

    // `hook` runs inside the next Stop that waits for the loop, once.
    void SetStopHook(std::function<void()> hook)
    {
        std::lock_guard<std::mutex> g(hookMutex_);
        hook_ = std::move(hook);
    }
    bool HookRan() const { return hookRan_.load(); }

    unsigned WaitThread(unsigned timeoutMs) override
    {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> g(hookMutex_);
            if (StopRequested()) hook = std::exchange(hook_, {});
        }
        if (hook) {
            hook();
            hookRan_.store(true);
        }
        return DownupService::WaitThread(timeoutMs);
    }

private:
    std::mutex hookMutex_;
    std::function<void()> hook_;
    std::atomic<bool> hookRan_{false};
};
