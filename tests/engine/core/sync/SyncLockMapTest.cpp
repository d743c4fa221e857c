/*
 * Tests a reentrant lock, its scope guard and a lock-guarded map. SyncLock counts nested enters by
 * its holder and lets another thread in only after as many leaves. SyncLockGuard enters when built
 * and leaves when destroyed, and ignores a null lock. In SyncMap, insert keeps an existing value
 * while set overwrites it; find gives the stored value's address or null; snapshot and lookup let
 * a reader check the entries while writers run. Neither type can be copied.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/sync/SyncLock.h"
#include "core/sync/SyncMap.h"

namespace {

static_assert(!std::is_copy_constructible_v<SyncLock> && !std::is_copy_assignable_v<SyncLock>);
static_assert(!std::is_copy_constructible_v<SyncMap<int, int>> && !std::is_copy_assignable_v<SyncMap<int, int>>);

// Whether another thread can enter the lock right now.
bool OtherThreadCanEnter(SyncLock& lock)
{
    bool entered = false;
    std::thread t([&] {
        // tryEnter returns nonzero on success. It runs on a separate thread, so the holder's own
        // reentrancy cannot make it succeed.
        entered = lock.tryEnter() != 0;
        if (entered) lock.leave();
    });
    t.join();
    return entered;
}

TEST(SyncLock, IsReentrantForItsHolderAndExcludesOthers)
{
    SyncLock lock;
    lock.enter();
    EXPECT_NE(lock.tryEnter(), 0);  // the holder enters again
    EXPECT_FALSE(OtherThreadCanEnter(lock));
    lock.leave();
    // Two enters need two leaves before another thread gets in.
    EXPECT_FALSE(OtherThreadCanEnter(lock));  // still held once
    lock.leave();
    EXPECT_TRUE(OtherThreadCanEnter(lock));
}

TEST(SyncLock, TheGuardLeavesOnEveryWayOut)
{
    SyncLock lock;
    try {
        SyncLockGuard outer(&lock);
        SyncLockGuard inner(&lock);
        // Unwinding destroys inner, then outer, so the lock is left twice, matching the two
        // enters.
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(OtherThreadCanEnter(lock));
    SyncLockGuard none(nullptr);  // a null lock is ignored
}

TEST(SyncLockConcurrency, GuardedCounterLosesNoIncrement)
{
    SyncLock lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                SyncLockGuard g(&lock);
                // A nested guard from the same thread must enter again without blocking. 4 threads
                // × 2000 increments = 8000.
                SyncLockGuard again(&lock);
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 8000);
}

TEST(SyncMap, InsertKeepsAnExistingValue)
{
    SyncMap<std::string, int> map;
    map.insert("a", 1);
    map.insert("a", 2);
    ASSERT_NE(map.find("a"), nullptr);
    EXPECT_EQ(*map.find("a"), 1);
    map.set("a", 3);
    EXPECT_EQ(*map.find("a"), 3);
    EXPECT_EQ(map.size(), 1u);
}

TEST(SyncMap, AbsentKeysAnswerNullAndTheEndIterator)
{
    SyncMap<unsigned, std::string> map;
    EXPECT_EQ(map.find(5), nullptr);
    EXPECT_EQ(map.findIterator(5), map.end());
    map.insert(5, "five");
    map.insert(1, "one");
    EXPECT_EQ(map.findIterator(5)->second, "five");
    map.erase(7);  // absent: nothing happens
    map.erase(5);
    EXPECT_EQ(map.find(5), nullptr);
    EXPECT_EQ(map.size(), 1u);
    // find gives the stored value's address: writes through it stick.
    *map.find(1) = "uno";
    EXPECT_EQ(*map.find(1), "uno");
    map.clear();
    EXPECT_TRUE(map.empty());
}

TEST(SyncMap, AMapOfPointersNeverOwnsThem)
{
    int viewer = 0;
    {
        SyncMap<int*, unsigned> map;
        map.insert(&viewer, 0xFFFFFFFFu);
        // eraseValue removes entries by their value, not by their key.
        map.eraseValue(0xFFFFFFFFu);
        EXPECT_TRUE(map.empty());
        map.insert(&viewer, 1);
    }  // destroyed with an entry: the stack object is not freed
    EXPECT_EQ(viewer, 0);
}

TEST(SyncMapConcurrency, ParallelWritersAndReadersKeepTheMapWhole)
{
    SyncMap<int, int> map;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            // Every entry is written as key → 2 × key, so any entry that breaks the rule shows a
            // torn write.
            for (const auto& [k, v] : map.snapshot()) ASSERT_EQ(v, k * 2);
            int v = 0;
            // lookup fills v and returns true only while key 2 is present. Writer 0 inserts it at
            // i = 2 and never erases it, since only odd i are erased.
            if (map.lookup(2, v)) {
                ASSERT_EQ(v, 4);
            }
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < 300; ++i) {
                int key = w * 1000 + i;
                map.insert(key, key * 2);
                if (i % 2) map.erase(key);
            }
        });
    }
    for (auto& t : writers) t.join();
    stop = true;
    reader.join();
    // Each writer erases its odd i, so 150 of its 300 keys stay; 3 writers × 150 = 450.
    EXPECT_EQ(map.size(), 3u * 150u);
}

} // namespace
