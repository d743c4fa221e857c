#pragma once
// What the tests reach of the controller beyond its interface: the
// data-process worker (to hold interleavings with its hooks) and the wait for
// the threads a teardown had to leave running.
#include <chrono>
#include <cstdint>

#include "core/controller/CBroadcastAffair.h"
#include "core/controller/ProccessController.h"
#include "device/link/DownupService.h"

struct ProccessControllerSeam {
    static DownupService* DataProcessWorker(ProccessController& controller) { return controller.dataProcess_; }

    // Waits until the threads the teardown left running have ended, at most
    // waitMs; true when none runs any more (before a test frees the object).
    static bool WaitForAbandonedThreads(ProccessController& controller, std::uint32_t waitMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        auto left = [&deadline] {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            return static_cast<unsigned>(ms.count() > 0 ? ms.count() : 0);
        };
        if (auto* worker = controller.abandonedBroadcaster_; worker && worker->WaitThread(left()) != 0) return false;
        DownupService* dataProcess = controller.dataProcess_;
        return !dataProcess || dataProcess->GetThreadState() != CThread::kRunning || dataProcess->WaitThread(left()) == 0;
    }
};
