#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/controller/IController.h"
#include "device/link/DownupService.h"
#include "engine/core/controller/BusTestSupport.h"
#include "engine/device/link/DownupServiceSeam.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(20);

std::atomic<int> gFramesFreed{0};

// A frame that counts its own destruction and carries a number.
class NumberedFrame : public protocol {
public:
    explicit NumberedFrame(int n) : protocol(0), number(n) {}
    ~NumberedFrame() override { ++gFramesFreed; }
    int number;
};

// The controller's side: records the numbers it is handed, frees the frames,
// and can hold the worker inside the first call until released.
class RecordingContext : public ContextImpl {
public:
    int OnProtocol(protocol* frame) override
    {
        std::unique_lock<std::mutex> g(mutex_);
        numbers_.push_back(static_cast<NumberedFrame*>(frame)->number);
        changed_.notify_all();
        changed_.wait(g, [this] { return !holding_; });
        g.unlock();
        delete frame;
        return 0;
    }
    void Shutdown() override {}

    void Hold() { holding_ = true; }
    void Release()
    {
        std::lock_guard<std::mutex> g(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    bool WaitFor(std::size_t n)
    {
        std::unique_lock<std::mutex> g(mutex_);
        return changed_.wait_for(g, kDeadline, [&] { return numbers_.size() >= n; });
    }
    std::vector<int> Numbers()
    {
        std::lock_guard<std::mutex> g(mutex_);
        return numbers_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> numbers_;
    bool holding_ = false;
};

} // namespace

TEST(FrameDispatcherConcurrency, HandsFramesOnInTheOrderTheyWerePosted)
{
    RecordingContext context;
    DownupService worker(&context, "data process center");
    ASSERT_TRUE(worker.Start());
    std::thread receiver([&] {
        for (int i = 0; i < 100; ++i) worker.Connector()->OnReceive(new NumberedFrame(i));
    });
    receiver.join();
    ASSERT_TRUE(context.WaitFor(100));
    std::vector<int> expected(100);
    for (int i = 0; i < 100; ++i) expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(context.Numbers(), expected);
    EXPECT_EQ(worker.Stop(), 1);
    EXPECT_EQ(worker.GetThreadState(), CThread::kStopped);
}

TEST(FrameDispatcherConcurrency, StopHandsOnEveryFrameQueuedBeforeIt)
{
    RecordingContext context;
    DownupService worker(&context, "data process center");
    context.Hold();
    ASSERT_TRUE(worker.Start());
    worker.Post(new NumberedFrame(0));
    ASSERT_TRUE(context.WaitFor(1));   // the worker is inside the first frame
    for (int i = 1; i <= 5; ++i) worker.Connector()->OnReceiveOther(new NumberedFrame(i));
    std::thread stopper([&] { EXPECT_EQ(worker.Stop(), 1); });
    context.Release();
    stopper.join();
    EXPECT_EQ(context.Numbers(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(worker.GetThreadState(), CThread::kStopped);
}

TEST(FrameDispatcherConcurrency, StopOnAWorkerNeverStartedQueuesNoMarker)
{
    RecordingContext context;
    DownupService worker(&context, "data process center");
    EXPECT_EQ(worker.Stop(), 1);
    worker.Post(new NumberedFrame(7));
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(context.WaitFor(1)) << "a marker left by Stop would have ended the loop first";
    EXPECT_EQ(context.Numbers(), std::vector<int>{7});
    worker.Stop();

    // And it starts again after a stop.
    ASSERT_TRUE(worker.Start());
    worker.Post(new NumberedFrame(8));
    ASSERT_TRUE(context.WaitFor(2));
    EXPECT_EQ(worker.Stop(), 1);
}

TEST(FrameDispatcherConcurrency, FramesPostedAfterAStopAreFreedNotHandedOn)
{
    gFramesFreed = 0;
    RecordingContext context;
    {
        StopHookedWorker worker(&context, "data process center");
        context.Hold();
        ASSERT_TRUE(worker.Start());
        worker.Post(new NumberedFrame(1));
        ASSERT_TRUE(context.WaitFor(1));
        worker.Post(new NumberedFrame(2));   // queued before the stop: handed on
        // Frames that arrive once the stop is asked for are dropped.
        worker.SetStopHook([&] {
            worker.Post(new NumberedFrame(3));
            worker.Post(new NumberedFrame(4));
            context.Release();
        });
        EXPECT_EQ(worker.Stop(), 1);
        EXPECT_TRUE(worker.HookRan());
        EXPECT_EQ(context.Numbers(), (std::vector<int>{1, 2}));
        EXPECT_EQ(gFramesFreed.load(), 4);

        // ClearQueue frees what waits in a worker that does not run.
        worker.Post(new NumberedFrame(5));
        worker.ClearQueue();
        EXPECT_EQ(gFramesFreed.load(), 5);
        worker.Post(new NumberedFrame(6));
    }
    EXPECT_EQ(gFramesFreed.load(), 6) << "the destructor frees what is still queued";
}

// A disconnect that empties the queue right after a stop was asked for (the
// closing disconnect of a command racing the program's shutdown) must not
// leave the stop waiting for a worker that never learns of it.
TEST(FrameDispatcherConcurrency, AStopSurvivesTheQueueBeingEmptiedUnderIt)
{
    struct Case {
        const char* name;
        bool busy;   // the worker is inside a frame, others queued behind it
    };
    for (const Case c : {Case{"idle worker", false}, Case{"busy worker", true}}) {
        SCOPED_TRACE(c.name);
        gFramesFreed = 0;
        RecordingContext context;
        StopHookedWorker worker(&context, "data process center");
        if (c.busy) context.Hold();
        ASSERT_TRUE(worker.Start());
        if (c.busy) {
            worker.Post(new NumberedFrame(1));
            ASSERT_TRUE(context.WaitFor(1));
            worker.Post(new NumberedFrame(2));
        }
        worker.SetStopHook([&] {
            worker.ClearQueue();
            context.Release();
        });
        bustest::ExpectEnds([&] { EXPECT_EQ(worker.Stop(), 1); });
        EXPECT_TRUE(worker.HookRan());
        EXPECT_EQ(worker.GetThreadState(), CThread::kStopped);
        EXPECT_EQ(context.Numbers(), c.busy ? std::vector<int>{1} : std::vector<int>{});
        EXPECT_EQ(gFramesFreed.load(), c.busy ? 2 : 0);
    }
}
