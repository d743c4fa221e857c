#pragma once
// One test hook for every reply time-out and retry interval of the radio
// protocols: tests shrink them so that failure roads stay fast. The program
// never changes the scale (1.0).
#include <cstdint>

// Sets the factor applied by ScaledMs (must be > 0).
void SetTimeoutScale(double factor);
double GetTimeoutScale();
// ms times the factor, at least 1 when ms is not 0.
std::uint32_t ScaledMs(std::uint32_t ms);
