#pragma once
// What the tests reach of the data-process worker beyond its interface.
#include <functional>
#include <utility>

#include "device/link/DownupService.h"

struct DownupServiceSeam {
    // `hook` runs inside Stop once the stop is asked for, before the wait.
    static void SetStopHook(DownupService& worker, std::function<void()> hook) { worker.stopHook_ = std::move(hook); }
};
