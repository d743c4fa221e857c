#include "core/serial/TimeScale.h"

#include <atomic>
#include <cmath>

namespace {
std::atomic<double>& Scale()
{
    static std::atomic<double> scale{1.0};
    return scale;
}
} // namespace

void SetTimeoutScale(double factor)
{
    if (factor > 0) Scale().store(factor);
}

double GetTimeoutScale() { return Scale().load(); }

std::uint32_t ScaledMs(std::uint32_t ms)
{
    if (ms == 0) return 0;
    double v = std::ceil(static_cast<double>(ms) * Scale().load());
    if (v < 1) v = 1;
    if (v > 4294967295.0) v = 4294967295.0;
    return static_cast<std::uint32_t>(v);
}
