#pragma once
// What the tests reach of the controller beyond its interface: a data-process
// worker of their own (to hold interleavings with its hooks) and the wait for
// the threads a teardown had to leave running.
#include <chrono>
#include <cstdint>
#include <new>

#include "core/controller/CBroadcastAffair.h"
#include "core/controller/ProccessController.h"
#include "core/sync/Arena.h"
#include "device/link/DownupService.h"

struct ProccessControllerSeam {
    // Replaces the data-process worker, before the first connect, by a new
    // Worker (a DownupService), placed in the program's pool as the
    // controller places its own; the controller frees it as its own.
    template <typename Worker>
    static Worker* ReplaceDataProcessWorker(ProccessController& controller)
    {
        void* block = ArenaAllocate(static_cast<int>(sizeof(Worker)), Arena::Instance());
        if (!block) return nullptr;
        auto* worker = new (block) Worker(&controller, "data process center");
        ArenaDelete(controller.dataProcess_, Arena::Instance());
        controller.dataProcess_ = worker;
        return worker;
    }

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
