#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "core/serial/SerialTypes.h"
#include "core/serial/Thread.h"

namespace {

// A body that runs until it is released: the test holds it in the running
// state for as long as it needs, without sleeping.
class GatedWorker : public CHandlerThread {
public:
    GatedWorker() : CHandlerThread(this, "gated") {}
    ~GatedWorker() override { Open(); }
    void Runx() override
    {
        std::unique_lock<std::mutex> g(m_);
        ++runs_;
        entered_ = true;
        cv_.notify_all();
        cv_.wait(g, [this] { return open_; });
    }
    void WaitEntered()
    {
        std::unique_lock<std::mutex> g(m_);
        ASSERT_TRUE(cv_.wait_for(g, std::chrono::seconds(60), [this] { return entered_; }));
    }
    void Open()
    {
        std::lock_guard<std::mutex> g(m_);
        open_ = true;
        cv_.notify_all();
    }
    void Rearm()
    {
        std::lock_guard<std::mutex> g(m_);
        open_ = entered_ = false;
    }
    int Runs()
    {
        std::lock_guard<std::mutex> g(m_);
        return runs_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool entered_ = false;
    bool open_ = false;
    int runs_ = 0;
};

TEST(CThreadConcurrency, RunOnAForeignThreadIsTrackedWithoutAJoin)
{
    GatedWorker worker;
    EXPECT_EQ(worker.GetThreadState(), CThread::kNotStarted);
    EXPECT_EQ(worker.GetOwner(), &worker);
    // The way the controller hands the worker to a unit of work's thread.
    std::thread foreign([&] { worker.Run(); });
    worker.WaitEntered();
    EXPECT_EQ(worker.GetThreadState(), 1);
    EXPECT_EQ(worker.WaitThread(1), kWaitTimeoutCode);  // still running: 258
    EXPECT_EQ(static_cast<void*>(worker), nullptr);    // no thread of its own
    worker.Open();
    EXPECT_EQ(worker.WaitThread(60000), 0u);
    EXPECT_EQ(worker.GetThreadState(), 2);
    foreign.join();
}

TEST(CThreadConcurrency, StartRunsTheBodyAndCanStartAgainAfterItEnded)
{
    GatedWorker worker;
    ASSERT_TRUE(worker.Start());
    worker.WaitEntered();
    EXPECT_EQ(worker.GetThreadState(), 1);
    EXPECT_NE(static_cast<void*>(worker), nullptr);
    EXPECT_FALSE(worker.Start());  // refused while it runs
    EXPECT_EQ(worker.WaitThread(0), kWaitTimeoutCode);
    worker.Open();
    EXPECT_EQ(worker.WaitThread(0xFFFFFFFFu), 0u);
    EXPECT_EQ(worker.GetThreadState(), 2);

    worker.Rearm();
    ASSERT_TRUE(worker.Start());
    worker.WaitEntered();
    worker.Open();
    EXPECT_EQ(worker.WaitThread(60000), 0u);
    EXPECT_EQ(worker.Runs(), 2);
}

TEST(CThreadConcurrency, WaitAfterStartWaitsForTheBody)
{
    // Start marks the thread running before it returns, so a wait right after
    // it cannot slip through before the body has begun.
    class Quick : public CThread {
    public:
        Quick() : CThread("quick") {}
        std::atomic<bool> done{false};

    protected:
        void Body() override { done = true; }
    } quick;
    for (int i = 0; i < 50; ++i) {
        quick.done = false;
        ASSERT_TRUE(quick.Start());
        ASSERT_EQ(quick.WaitThread(60000), 0u);
        ASSERT_TRUE(quick.done.load());
    }
    EXPECT_STREQ(quick.GetName(), "quick");
}

// A thread left running (detached) ends later, and whoever sees through the
// state that it ended frees the object at once, as the controller does with a
// worker a teardown had to leave. By then the thread must have left every
// member (under ThreadSanitizer one still inside its ending shows as a race).
TEST(CThreadConcurrency, AThreadSeenEndedHasLeftTheObjectThatMayThenBeFreed)
{
    auto* worker = new GatedWorker();
    ASSERT_TRUE(worker->Start());
    worker->WaitEntered();
    worker->Detach();
    worker->Open();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (worker->GetThreadState() == CThread::kRunning && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(worker->GetThreadState(), CThread::kStopped) << "left running: not freed under its thread";
    delete worker;
}

TEST(CThreadConcurrency, AnObjectMayDestroyItselfOnItsOwnThread)
{
    class SelfDeleting : public CThread {
    public:
        explicit SelfDeleting(std::promise<void>& gone) : CThread("self"), gone_(gone) {}
        ~SelfDeleting() override { gone_.set_value(); }
        // This kind ends in its body: nothing may touch the object after it.
        void Run() override
        {
            Detach();
            delete this;
        }

    private:
        std::promise<void>& gone_;
    };
    std::promise<void> gone;
    std::future<void> f = gone.get_future();
    ASSERT_TRUE((new SelfDeleting(gone))->Start());
    EXPECT_EQ(f.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

} // namespace
