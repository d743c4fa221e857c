/*
 * Tests a lock-guarded list. popFront waits up to a given time for an element and throws
 * nullPointeroutException when none arrives. Producers push at either end and consumers take from
 * the front; the comments below say each push wakes every waiter. Single-threaded cases fix the
 * order, where insert puts a value, and how remove and find behave, and show that clearing a list
 * of pointers frees nothing. Threaded cases check that no wake-up is lost and that no element is
 * lost or taken twice. The list's recursive mutex is exposed, so a caller may hold it across
 * several calls.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "core/sync/SyncList.h"

namespace {

// Copies the contents front to back through the list's iterators.
std::vector<int> Contents(SyncList<int>& list) { return std::vector<int>(list.begin(), list.end()); }

TEST(SyncList, PopFrontTakesWhatIsAlreadyQueuedWithoutWaiting)
{
    SyncList<int> list;
    list.pushBack(1);
    list.pushBack(2);
    list.pushFront(0);
    // pushFront put 0 ahead of 1 and 2. A timeout of 0 returns at once when something is queued.
    EXPECT_EQ(list.popFront(0), 0);
    EXPECT_EQ(list.popFront(0), 1);
    EXPECT_EQ(list.popFront(0), 2);
    // With nothing queued and a timeout of 0, popFront throws at once instead of returning a
    // value.
    EXPECT_THROW(list.popFront(0), nullPointeroutException);
}

TEST(SyncList, ATimedOutWaitThrowsAndLeavesTheListAlone)
{
    SyncList<std::string> list;
    EXPECT_THROW(list.popFront(20), nullPointeroutException);
    // The exception is an outException too, which is what consumers catch.
    try {
        list.popFront(1);
        ADD_FAILURE() << "no exception";
    } catch (const outException& e) {
        // what() gives the exception's class name as text.
        EXPECT_STREQ(e.what(), "nullPointeroutException");
    }
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.size(), 0u);
}

struct InsertCase {
    const char* name;
    std::vector<int> before;
    int index;
    std::vector<int> after;
};

class SyncListInsert : public ::testing::TestWithParam<InsertCase> {};

TEST_P(SyncListInsert, PutsTheValueBeforeTheIndexOrAppends)
{
    const InsertCase& c = GetParam();
    SyncList<int> list;
    for (int v : c.before) list.pushBack(v);
    // insert reports true for every index, whether it is in range or not.
    EXPECT_TRUE(list.insert(c.index, 9));
    EXPECT_EQ(Contents(list), c.after);
}

// Worked example: index 2 in {1,2,3} puts 9 before the element at index 2, giving {1,2,9,3}. An
// index equal to the size or larger, or a negative index, appends.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncListInsert,
    ::testing::Values(InsertCase{"First", {1, 2, 3}, 0, {9, 1, 2, 3}},
                      InsertCase{"Middle", {1, 2, 3}, 2, {1, 2, 9, 3}},
                      InsertCase{"LastIndex", {1, 2, 3}, 2, {1, 2, 9, 3}},
                      InsertCase{"IndexEqualToSizeAppends", {1, 2, 3}, 3, {1, 2, 3, 9}},
                      InsertCase{"LargeIndexAppends", {1, 2, 3}, 1000, {1, 2, 3, 9}},
                      InsertCase{"NegativeAppends", {1, 2, 3}, -1, {1, 2, 3, 9}},
                      InsertCase{"EmptyList", {}, 0, {9}}),
    [](const ::testing::TestParamInfo<InsertCase>& info) { return std::string(info.param.name); });

TEST(SyncList, RemoveErasesEveryEqualElementAndFindAnswersTheFirst)
{
    SyncList<int> list;
    for (int v : {4, 7, 4, 5, 4}) list.pushBack(v);
    auto it = list.find(7);
    ASSERT_NE(it, list.end());
    EXPECT_EQ(*it, 7);
    EXPECT_EQ(list.find(6), list.end());
    // Every 4 is erased, not just the first: {4,7,4,5,4} becomes {7,5}.
    list.remove(4);
    EXPECT_EQ(Contents(list), (std::vector<int>{7, 5}));
    list.remove(6);  // absent: nothing happens
    EXPECT_EQ(list.size(), 2u);
}

TEST(SyncList, ClearingAListOfPointersFreesNothingTheyPointTo)
{
    // Owned elsewhere: if the list deleted them, the sanitizer build would
    // report a bad free of stack memory.
    int a = 1, b = 2;
    auto* list = new SyncList<int*>;
    list->pushBack(&a);
    list->pushBack(&b);
    list->clear();
    EXPECT_TRUE(list->empty());
    list->pushBack(&a);
    // Destroying the list while it still holds &a must also leave a untouched.
    delete list;
    EXPECT_EQ(a + b, 3);
}

TEST(SyncList, ALockedBlockMayUseTheListAgain)
{
    SyncList<int> list;
    // This thread already holds the list's own recursive mutex. pushBack locks it again; a
    // non-recursive mutex would block here.
    std::lock_guard<std::recursive_mutex> g(list.mutex());
    list.pushBack(1);  // re-entrant: no deadlock
    EXPECT_EQ(list.size(), 1u);
}

TEST(SyncListConcurrency, PushFromAnotherThreadWakesTheWaiter)
{
    SyncList<int> list;
    std::thread producer([&] { list.pushBack(7); });
    // The wait is long enough that the push ends it, whether the push comes before or after the
    // wait starts.
    EXPECT_EQ(list.popFront(60000), 7);
    producer.join();
}

TEST(SyncListConcurrency, SeveralConsumersGetEveryElementExactlyOnce)
{
    constexpr int kConsumers = 4;
    constexpr int kPerProducer = 500;
    constexpr int kProducers = 3;
    // A sentinel value. Real values run from 0 to 1499, so -1 cannot collide with one.
    constexpr int kStop = -1;
    SyncList<int> list;
    std::vector<std::vector<int>> taken(kConsumers);
    std::vector<std::thread> consumers;
    for (int c = 0; c < kConsumers; ++c) {
        consumers.emplace_back([&, c] {
            for (;;) {
                // A lost wake-up would surface as a time-out here.
                int v = list.popFront(60000);
                if (v == kStop) return;
                taken[static_cast<std::size_t>(c)].push_back(v);
            }
        });
    }
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                int v = p * kPerProducer + i;
                // Every third value goes to the front, which mixes the order; the check counts
                // values, not positions.
                if (i % 3 == 0) list.pushFront(v);
                else list.pushBack(v);
            }
        });
    }
    for (auto& t : producers) t.join();
    // One stop per consumer, pushed only after every producer has joined. So each consumer ends on
    // one stop, and only after every real value has been queued.
    for (int c = 0; c < kConsumers; ++c) list.pushBack(kStop);
    for (auto& t : consumers) t.join();

    std::vector<int> seen(kProducers * kPerProducer, 0);
    for (const auto& part : taken) {
        for (int v : part) ++seen[static_cast<std::size_t>(v)];
    }
    // Across all consumers, each value from 0 to 1499 was taken exactly once.
    for (std::size_t v = 0; v < seen.size(); ++v) ASSERT_EQ(seen[v], 1) << "element " << v;
    EXPECT_TRUE(list.empty());
}

TEST(SyncListConcurrency, WaitersThatFindTheListEmptiedWaitOn)
{
    // Each push wakes every waiter; the ones that lose the race must go back
    // to waiting, not give up or take a phantom element.
    constexpr int kWaiters = 6;
    SyncList<int> list;
    std::atomic<int> got{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            try {
                list.popFront(60000);
                ++got;
            } catch (const nullPointeroutException&) {
                ++failed;
            }
        });
    }
    // Six pushes for six waiters. Each waiter must end holding one element, and none may time out.
    for (int i = 0; i < kWaiters; ++i) list.pushBack(i);
    for (auto& t : waiters) t.join();
    EXPECT_EQ(got.load(), kWaiters);
    EXPECT_EQ(failed.load(), 0);
}

} // namespace
