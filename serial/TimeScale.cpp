#include "core/serial/TimeScale.h"

#include <cmath>

// The program's scale. Weak, so that a test program's own definition
// (tests/support/TimeScale.cpp) takes its place at link time and nothing in
// the program can change it; no header of the program offers it.
double GetTimeoutScale();
[[gnu::weak]] double GetTimeoutScale() { return 1.0; }

std::uint32_t ScaledMs(std::uint32_t ms)
{
    if (ms == 0) return 0;
    double v = std::ceil(static_cast<double>(ms) * GetTimeoutScale());
    if (v < 1) v = 1;
    if (v > 4294967295.0) v = 4294967295.0;
    return static_cast<std::uint32_t>(v);
}
