#pragma once
// Every reply time-out and retry interval of the radio protocols goes through
// ScaledMs, so that they can all be shrunk or stretched in one place. The
// program runs them as they are (scale 1.0); a test program links in a scale
// of its own that it can set (tests/support/TimeScale.h).
#include <cstdint>

// ms times the scale, at least 1 when ms is not 0.
std::uint32_t ScaledMs(std::uint32_t ms);
