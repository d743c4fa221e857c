// Numbered locks: exclusive from their first use, released from any thread,
// counted by tokens.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/controller/BusTestSupport.h"
#include "core/controller/LockManagerService.h"

using namespace bustest;

// A fresh service holds no lock and no tokens, so the first Lock of id 1 takes it at once. A
// timeout of -1 waits without limit. Once the lock is held, a Lock with a timeout of 20 gives up
// and returns false.
TEST(NumberedLocks, FirstLockHoldsAtOnceAndUnlockTokensAreCounted)
{
    LockManagerService locks;
    EXPECT_TRUE(locks.Lock(1, -1));
    EXPECT_FALSE(locks.Lock(1, 20));  // held: the wait runs out
    // Each Unlock adds one token. The lock was taken only once, yet both calls succeed, so the
    // count reaches two and is not capped at one.
    EXPECT_TRUE(locks.Unlock(1));
    EXPECT_TRUE(locks.Unlock(1));
    // Two tokens: two takes without waiting, then held again.
    EXPECT_TRUE(locks.Lock(1, 0));
    EXPECT_TRUE(locks.Lock(1, 0));
    // Both tokens are spent, so a zero-timeout Lock fails at once.
    EXPECT_FALSE(locks.Lock(1, 0));
}

TEST(NumberedLocks, UnlockOfAnUnknownIdIsIgnoredAndIdsAreIndependent)
{
    LockManagerService locks;
    // Unlocking an id that was never locked still returns true, but it stores nothing. The next
    // Lock is still a first use.
    EXPECT_TRUE(locks.Unlock(5));
    EXPECT_TRUE(locks.Lock(5, -1));
    EXPECT_FALSE(locks.Lock(5, 0));  // the early Unlock left no token
    EXPECT_TRUE(locks.Lock(2, 0));   // another id is not held by id 5
}

TEST(NumberedLocksConcurrency, LockTakenOnOneThreadIsReleasedFromAnother)
{
    LockManagerService locks;
    ASSERT_TRUE(locks.Lock(1, -1));
    Gate acquired;
    std::thread waiter([&] {
        // The Gate opens only if Lock reported success after the releaser's token arrived.
        if (locks.Lock(1, -1)) acquired.Open();
    });
    // The release comes from a thread that never took the lock. If it lands before the waiter
    // blocks, the token stays counted until the waiter takes it.
    std::thread releaser([&] { locks.Unlock(1); });
    EXPECT_TRUE(acquired.Wait());
    releaser.join();
    waiter.join();
}

TEST(NumberedLocksConcurrency, FirstUseIsExclusiveWhenManyThreadsRaceForIt)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        LockManagerService locks;
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::atomic<int> holders{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&] {
                // The ready count and the go flag start all eight threads together, so they race
                // for the first use of id 7. A zero-timeout Lock either wins or fails at once.
                ready.fetch_add(1);
                while (!go.load()) std::this_thread::yield();
                if (locks.Lock(7, 0)) holders.fetch_add(1);
            });
        }
        while (ready.load() < kThreads) std::this_thread::yield();
        go.store(true);
        for (auto& t : threads) t.join();
        // Each round builds a new service, so id 7 is a first use in all 50 rounds, and exactly
        // one thread may win each time.
        ASSERT_EQ(holders.load(), 1) << "round " << round;
    }
}

TEST(NumberedLocksConcurrency, OneTokenWakesExactlyOneOfSeveralWaiters)
{
    LockManagerService locks;
    ASSERT_TRUE(locks.Lock(1, -1));
    constexpr int kWaiters = 4;
    std::atomic<int> got{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            if (locks.Lock(1, -1)) got.fetch_add(1);
        });
    }
    for (int released = 1; released <= kWaiters; ++released) {
        // One token per pass. The spin waits until the count reaches released, then checks that it
        // did not go higher: 1 after the first token, 2 after the second, and so on.
        locks.Unlock(1);
        // Each token lets exactly one more waiter through.
        while (got.load() < released) std::this_thread::yield();
        EXPECT_EQ(got.load(), released);
    }
    for (auto& t : waiters) t.join();
    // All four tokens went to the four waiters, so none is left and the lock is held.
    EXPECT_FALSE(locks.Lock(1, 0));
}
