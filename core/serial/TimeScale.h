#pragma once
// Every time-out of the radio protocols (a reply's, and the bounds of the
// waits for a command or a worker to let go) goes through ScaledMs, so that
// they can all be shrunk or stretched in one place. Nothing that paces the
// line or waits for it to settle does: tests see those as the program keeps
// them. The program runs the time-outs as they are (scale 1.0); a test
// program links in a scale of its own that it can set
// (tests/support/TimeScale.h).
#include <cstdint>

// ms times the scale, at least 1 when ms is not 0.
std::uint32_t ScaledMs(std::uint32_t ms);
