#include "support/TimeScale.h"

#include <atomic>

namespace {
// Set by the test's thread, read by the radio and link threads.
std::atomic<double> scale{1.0};
}  // namespace

void SetTimeoutScale(double factor)
{
    if (factor > 0) scale.store(factor);
}

double GetTimeoutScale() { return scale.load(); }
