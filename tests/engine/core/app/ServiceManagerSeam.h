#pragma once
// What the tests reach of the service manager beyond its interface.
#include <cstdint>

#include "core/app/ServiceManager.h"

struct ServiceManagerSeam {
    // The bounds of Shutdown's waits: for the units of work, and for each
    // other step (lock 2, each worker of the controller).
    static void SetShutdownWaits(ServiceManager& manager, std::uint32_t unitsMs, std::uint32_t stepMs)
    {
        manager.unitsWaitMs_ = unitsMs;
        manager.stepWaitMs_ = stepMs;
    }
};
