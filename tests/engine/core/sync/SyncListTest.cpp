#include <gtest/gtest.h>

#include <thread>

#include "core/sync/SyncList.h"

TEST(SyncList, PopFrontTakesWhatIsAlreadyQueuedWithoutWaiting)
{
    SyncList<int> list;
    list.pushBack(1);
    list.pushBack(2);
    EXPECT_EQ(list.popFront(0), 1);
    EXPECT_EQ(list.popFront(0), 2);
    EXPECT_THROW(list.popFront(0), nullPointeroutException);
}

TEST(SyncListConcurrency, PushFromAnotherThreadWakesTheWaiter)
{
    SyncList<int> list;
    std::thread producer([&] { list.pushBack(7); });
    EXPECT_EQ(list.popFrontWait(), 7);
    producer.join();
}
