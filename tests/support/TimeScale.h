#pragma once
// The tests' hold on every time-out of the radio
// protocols (core/serial/TimeScale.h): this scale, linked into each test
// program, replaces the program's fixed 1.0. Tests shrink it so that failure
// roads stay fast, or stretch it so that no answer misses its time-out on a
// slow machine.
#include "core/serial/TimeScale.h"

// Sets the factor applied by ScaledMs; a factor not above 0 is ignored.
void SetTimeoutScale(double factor);
double GetTimeoutScale();
