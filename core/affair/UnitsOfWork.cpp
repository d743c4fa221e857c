#include "core/affair/UnitsOfWork.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct UnitCount {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};

UnitCount& Count()
{
    // Never destroyed: a unit of work left running at shutdown counts itself
    // out whenever it ends, even while the process exits.
    static auto* count = new UnitCount();
    return *count;
}

} // namespace

void UnitOfWorkStarted()
{
    UnitCount& c = Count();
    std::lock_guard<std::mutex> g(c.mutex);
    ++c.running;
}

void UnitOfWorkEnded()
{
    UnitCount& c = Count();
    std::lock_guard<std::mutex> g(c.mutex);
    if (c.running > 0) --c.running;
    if (c.running == 0) c.idle.notify_all();
}

int RunningUnitsOfWork()
{
    UnitCount& c = Count();
    std::lock_guard<std::mutex> g(c.mutex);
    return c.running;
}

bool WaitForUnitsOfWork(std::uint32_t timeoutMs)
{
    UnitCount& c = Count();
    std::unique_lock<std::mutex> g(c.mutex);
    return c.idle.wait_for(g, std::chrono::milliseconds(timeoutMs), [&c] { return c.running == 0; });
}
