// The viewer registry: bit masks, registrations and removals made while a
// delivery runs, receivers that throw, and the promise that a removed
// receiver is never called again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/controller/BusTestSupport.h"
#include "core/controller/ViewerRegistry.h"
#include "core/serial/Log.h"
#include "support/LogCapture.h"

using namespace bustest;

namespace {

// The kernel's id of the calling thread.
pid_t ThisThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// True while a thread of this process sleeps in a wait (its state in /proc is
// S). Reads without allocating, so that the caller takes no lock the watched
// thread might want.
bool Sleeps(pid_t thread)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(thread));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    // "tid (name) S ...": the name may hold spaces and brackets.
    const char* close = std::strrchr(text, ')');
    return close && close[1] == ' ' && close[2] == 'S';
}

} // namespace

TEST(ViewerRegistry, MaskIsABitMaskOverTheEventNumber)
{
    struct Case {
        unsigned mask;
        std::vector<BroadcastType> delivered;
    };
    const std::vector<BroadcastType> sent = {0, 1, 2, 3, 4, 5, 9, 19, 0x10000};
    const Case cases[] = {
        {1u, {1, 3, 5, 9, 19}},
        {2u, {2, 3, 19}},
        {0xFFFFFFFFu, {1, 2, 3, 4, 5, 9, 19, 0x10000}},
        {0u, {}},
    };
    for (const Case& c : cases) {
        ViewerRegistry registry;
        RecordingViewer viewer;
        registry.Register(&viewer, c.mask);
        for (BroadcastType type : sent) registry.Send(type, 0);
        EXPECT_EQ(viewer.Types(), c.delivered) << "mask " << c.mask;
    }
}

TEST(ViewerRegistry, RegisteringAgainKeepsTheFirstMask)
{
    ViewerRegistry registry;
    RecordingViewer viewer;
    registry.Register(&viewer, 2);
    registry.Register(&viewer, 0xFFFFFFFF);
    registry.Send(1, 0);
    registry.Send(2, 0);
    EXPECT_EQ(viewer.Types(), (std::vector<BroadcastType>{2}));
}

TEST(ViewerRegistry, ReceiverThatThrowsDoesNotStopTheOthers)
{
    LogCapture log;
    ViewerRegistry registry;
    // The walk goes in address order: the thrower comes first.
    RecordingViewer viewers[3];
    RecordingViewer& thrower = viewers[0];
    RecordingViewer& first = viewers[1];
    RecordingViewer& last = viewers[2];
    int thrown = 0;
    thrower.action = [&](BroadcastType, BroadcastValue) {
        ++thrown;
        throw std::runtime_error("receiver fault");
    };
    for (RecordingViewer* v : {&first, &thrower, &last}) registry.Register(v, 0xFFFFFFFF);
    registry.Send(4, 1);
    EXPECT_EQ(thrown, 1);
    EXPECT_EQ(first.Types(), (std::vector<BroadcastType>{4}));
    EXPECT_EQ(last.Types(), (std::vector<BroadcastType>{4}));
    EXPECT_EQ(registry.Depth(), 0);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"ProccessController::SendBroadcast(it->first->viewer)"}));
}

TEST(ViewerRegistry, ChangesMadeDuringADeliveryWaitUntilItEnds)
{
    ViewerRegistry registry;
    RecordingViewer self, added, readded, addedThenRemoved;
    registry.Register(&readded, 0xFFFFFFFF);
    self.action = [&](BroadcastType type, BroadcastValue) {
        if (type != 1) return;
        registry.Unregister(&self, 0xFFFFFFFF);  // removes itself: must not deadlock
        registry.Register(&added, 0xFFFFFFFF);
        registry.Unregister(&readded, 0xFFFFFFFF);
        registry.Register(&readded, 0xFFFFFFFF);
        registry.Register(&addedThenRemoved, 0xFFFFFFFF);
        registry.Unregister(&addedThenRemoved, 0xFFFFFFFF);
        registry.Send(2, 0);  // a nested delivery sees none of the changes' receivers
    };
    registry.Register(&self, 0xFFFFFFFF);

    registry.Send(1, 0);
    EXPECT_EQ(registry.Depth(), 0);
    EXPECT_EQ(self.Types(), (std::vector<BroadcastType>{1}));
    EXPECT_TRUE(added.Types().empty());
    EXPECT_TRUE(addedThenRemoved.Types().empty());

    // Merged at depth 0: additions first, then removals.
    registry.Send(3, 0);
    EXPECT_EQ(self.Types(), (std::vector<BroadcastType>{1}));
    EXPECT_EQ(added.Types(), (std::vector<BroadcastType>{3}));
    EXPECT_TRUE(addedThenRemoved.Types().empty());
    for (BroadcastType type : readded.Types())
        EXPECT_EQ(type, 1u) << "removed then registered again during one delivery ends up not registered";
}

TEST(ViewerRegistry, ClearForgetsEveryReceiver)
{
    ViewerRegistry registry;
    RecordingViewer a, b;
    registry.Register(&a, 0xFFFFFFFF);
    b.action = [&](BroadcastType type, BroadcastValue) {
        if (type == 1) registry.Clear();  // while a delivery runs
    };
    registry.Register(&b, 0xFFFFFFFF);
    registry.Send(1, 0);
    registry.Send(2, 0);
    EXPECT_EQ(b.Types(), (std::vector<BroadcastType>{1}));
    for (BroadcastType type : a.Types()) EXPECT_EQ(type, 1u);  // at most the running delivery
    registry.Register(&a, 1);
    registry.Send(3, 0);
    EXPECT_EQ(a.Types().back(), 3u);
}

TEST(ViewerRegistryConcurrency, UnregisterWaitsWhileAnotherThreadIsInsideTheReceiver)
{
    ViewerRegistry registry;
    RecordingViewer viewer;
    Gate inside, release;
    std::atomic<bool> unregistered{false};
    std::atomic<bool> calledAfterUnregister{false};
    viewer.action = [&](BroadcastType, BroadcastValue) {
        if (unregistered.load()) calledAfterUnregister.store(true);
        inside.Open();
        release.Wait();
        if (unregistered.load()) calledAfterUnregister.store(true);
    };
    registry.Register(&viewer, 0xFFFFFFFF);

    std::thread sender([&] { registry.Send(1, 0); });
    ASSERT_TRUE(inside.Wait());
    Gate returned;
    std::atomic<pid_t> removerId{0};
    std::thread remover([&] {
        removerId.store(ThisThreadId());
        registry.Unregister(&viewer, 0xFFFFFFFF);
        unregistered.store(true);
        returned.Open();
    });
    // The removal cannot finish while the receiver runs on the sender's
    // thread: the remover goes to sleep in its wait for the receiver, or
    // returns, which it must not. Nothing else puts it to sleep: the sender
    // holds no lock while inside the receiver, and this thread takes none the
    // remover could want.
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!returned.IsOpen() && !(removerId.load() != 0 && Sleeps(removerId.load())) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(returned.IsOpen());
    release.Open();
    EXPECT_TRUE(returned.Wait());
    sender.join();
    remover.join();
    registry.Send(1, 0);
    EXPECT_FALSE(calledAfterUnregister.load());
    EXPECT_EQ(viewer.Types().size(), 1u);
}

TEST(ViewerRegistryConcurrency, NoReceiverIsCalledAfterItsRemovalReturned)
{
    ViewerRegistry registry;
    constexpr int kSenders = 4;
    constexpr int kViewers = 16;
    constexpr int kRounds = 30;

    struct Watched : CallBackViewer {
        std::atomic<bool> removed{false};
        std::atomic<bool> lateCall{false};
        std::atomic<int> calls{0};
        int OnBroadcast(BroadcastType, BroadcastValue) override
        {
            if (removed.load()) lateCall.store(true);
            calls.fetch_add(1);
            return 0;
        }
    };

    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            while (!stop.load()) registry.Send(static_cast<BroadcastType>(1u << (s % 3)), 0);
        });
    }
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<Watched>> viewers;
        for (int i = 0; i < kViewers; ++i) {
            viewers.push_back(std::make_unique<Watched>());
            registry.Register(viewers.back().get(), 0xFFFFFFFF);
        }
        for (auto& v : viewers) {
            registry.Unregister(v.get(), 0xFFFFFFFF);
            v->removed.store(true);
        }
        for (auto& v : viewers) EXPECT_FALSE(v->lateCall.load());
        // The viewers are destroyed here; a late call would touch freed memory.
    }
    stop.store(true);
    for (auto& t : senders) t.join();
    EXPECT_EQ(registry.Depth(), 0);
}
