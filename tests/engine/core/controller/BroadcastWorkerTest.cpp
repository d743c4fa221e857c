// The broadcast worker: posted records reach the viewers in order as the
// record's address, and every record is freed, delivered or dropped.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/controller/BroadcastQueue.h"
#include "engine/core/controller/BusTestSupport.h"
#include "core/controller/CBroadcastAffair.h"

using namespace bustest;

namespace {

class BroadcastWorkerConcurrency : public ::testing::Test {
protected:
    void SetUp() override { DropQueuedBroadcasts(); }
    void TearDown() override { DropQueuedBroadcasts(); }
    FakeController controller;
};

// A viewer that copies the payload of each record during the call, as the
// windows do.
struct PayloadViewer : RecordingViewer {
    std::vector<int> codes;
    std::vector<std::string> texts;
    PayloadViewer()
    {
        action = [this](BroadcastType type, BroadcastValue value) {
            auto* record = reinterpret_cast<CBRCAST*>(value);
            if (type == 20) texts.emplace_back(reinterpret_cast<const char*>(record->GetPayload()),
                                               static_cast<std::size_t>(record->GetPayloadLength()));
            else codes.push_back(record->GetCode());
        };
    }
};

} // namespace

TEST_F(BroadcastWorkerConcurrency, PostedRecordsArriveInOrderAsTheRecordAddress)
{
    PayloadViewer viewer;
    Registration reg1(controller, viewer);
    {
        CBroadcastAffair<FakeController> worker(&controller);
        worker.Post(new CBRCAST(19, 3));
        worker.Post(new CBRCAST(20, "ch 1", 4));
        worker.Post(new CBRCAST(18, 1));
        ASSERT_TRUE(viewer.WaitFor(3));
    }
    EXPECT_EQ(viewer.Types(), (std::vector<BroadcastType>{19, 20, 18}));
    EXPECT_EQ(viewer.codes, (std::vector<int>{3, 1}));
    EXPECT_EQ(viewer.texts, (std::vector<std::string>{"ch 1"}));
}

TEST_F(BroadcastWorkerConcurrency, ClearAndStopDropQueuedRecordsUndelivered)
{
    RecordingViewer viewer;
    Gate inside, release;
    HoldAt(viewer, 1, inside, release);
    Registration reg2(controller, viewer);
    {
        CBroadcastAffair<FakeController> worker(&controller);
        worker.Post(new CBRCAST(1, 0));
        ASSERT_TRUE(inside.Wait());
        // The worker is busy with the first record: these wait in the queue.
        worker.Post(new CBRCAST(2, 0));
        worker.Post(new CBRCAST(3, 0));
        worker.Clear();  // frees both (leak checks catch a record not freed)
        EXPECT_TRUE(BroadcastQueue().empty());
        worker.Post(new CBRCAST(4, 0));
        worker.Post(new CBRCAST(5, 0));
        release.Open();
        ASSERT_TRUE(viewer.WaitForType(5));
    }
    EXPECT_EQ(viewer.Types(), (std::vector<BroadcastType>{1, 4, 5}));
    EXPECT_TRUE(BroadcastQueue().empty());
}

TEST_F(BroadcastWorkerConcurrency, StopEndsTheWorkerAheadOfQueuedRecords)
{
    RecordingViewer viewer;
    Gate inside, release;
    HoldAt(viewer, 1, inside, release);
    Registration reg3(controller, viewer);
    CBroadcastAffair<FakeController> worker(&controller);
    worker.Post(new CBRCAST(1, 0));
    ASSERT_TRUE(inside.Wait());
    worker.Post(new CBRCAST(2, 0));
    std::thread releaser([&] {
        // Let the worker go once the stop marker is ahead of record 2.
        CBRCAST* front = reinterpret_cast<CBRCAST*>(1);
        while (!(BroadcastQueue().tryPeekFront(front) && front == nullptr)) std::this_thread::yield();
        release.Open();
    });
    EXPECT_EQ(worker.Stop(), 0u);
    releaser.join();
    EXPECT_EQ(worker.GetThreadState(), CThread::kStopped);
    EXPECT_EQ(viewer.Types(), (std::vector<BroadcastType>{1}));
    EXPECT_TRUE(BroadcastQueue().empty());
}

TEST(BroadcastRecord, LayoutOfCodeAndByteRecords)
{
    CBRCAST code(19, 3);
    EXPECT_EQ(code.length, 8);
    EXPECT_EQ(code.GetType(), 19u);
    EXPECT_EQ(code.GetCode(), 3);
    const unsigned char typeWord[4] = {19, 0, 0, 0};
    EXPECT_EQ(std::memcmp(code.buffer, typeWord, 4), 0);
    CBRCAST bytes(20, "abcde", 5);
    EXPECT_EQ(bytes.length, 9);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.GetPayload()), 5), "abcde");
}
