/*
 * Tests a pool allocator. Allocate hands out blocks, FindNode maps a block back to the node that
 * owns it, and Release on that node marks the block free so a later request of exactly the same
 * size gets it back. A scripted, parameterised test runs sequences of allocations and releases,
 * then checks how many nodes exist and their total size. ArenaAllocate and ArenaDelete wrap the
 * pool for typed objects; with a null arena they use the program-wide Arena::Instance(), whose
 * state persists between tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "core/sync/Arena.h"

namespace {

// Used to reach the block sizes at which the cap cases change behaviour.
constexpr int kMiB = 1024 * 1024;

// A tiny script: 'a' allocates arg bytes into the next slot, 'r' releases the
// block of slot arg. For 'a', sameAs names an earlier slot whose block must
// come back (-1: the block must differ from every block still handed out).
struct Step {
    char op;
    int arg;
    int sameAs = -1;
};

struct ArenaCase {
    const char* name;
    std::vector<Step> steps;
    int nodes;
    std::int64_t total;
};

class ArenaPoolTest : public ::testing::TestWithParam<ArenaCase> {};

TEST_P(ArenaPoolTest, ReusesFreedBlocksOfTheSameSizeOnly)
{
    const ArenaCase& c = GetParam();
    Arena pool;
    std::vector<void*> slots;
    std::vector<bool> live;
    for (const Step& s : c.steps) {
        if (s.op == 'a') {
            void* block = pool.Allocate(s.arg);
            ASSERT_NE(block, nullptr);
            if (s.sameAs >= 0) {
                // sameAs demands that exact address: the released block of that size came back.
                EXPECT_EQ(block, slots[static_cast<std::size_t>(s.sameAs)]) << "slot " << slots.size();
            } else {
                for (std::size_t i = 0; i < slots.size(); ++i) {
                    if (live[i]) {
                        // Only live slots are compared, because a released block may legitimately
                        // reappear.
                        EXPECT_NE(block, slots[i]) << "live slot " << i << " handed out twice";
                    }
                }
            }
            slots.push_back(block);
            live.push_back(true);
        } else {
            auto i = static_cast<std::size_t>(s.arg);
            // Release goes through the node that owns the block, not through the pool.
            Arena* node = pool.FindNode(slots[i]);
            ASSERT_NE(node, nullptr);
            node->Release(slots[i]);
            live[i] = false;
        }
    }
    // Total counts the bytes of every node, free or in use. In SameSizeComesBack, one 200-byte
    // node remains after its release and reuse, so the total is 200.
    EXPECT_EQ(pool.NodeCount(), c.nodes);
    EXPECT_EQ(pool.Total(), c.total);
}

// Worked example for OverTheCap: 16 MiB + 16 MiB + 1 MiB gives three nodes and 33 MiB. Releasing
// slot 1 frees its 16 MiB node, and the 300-byte request adds a node, leaving 3 nodes and 17 MiB +
// 300. In AtTheCap, at 32 MiB, the released block stays pooled and is handed back.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ArenaPoolTest,
    ::testing::Values(
        ArenaCase{"SameSizeComesBack", {{'a', 200}, {'r', 0}, {'a', 200, 0}}, 1, 200},
        ArenaCase{"OtherSizeMakesANode", {{'a', 200}, {'r', 0}, {'a', 240}, {'a', 200, 0}}, 2, 440},
        ArenaCase{"LiveBlocksAreDistinct", {{'a', 64}, {'a', 64}, {'a', 64}, {'r', 1}, {'a', 64, 1}, {'a', 64}}, 4, 256},
        ArenaCase{"AtTheCapBlocksStayPooled", {{'a', 16 * kMiB}, {'a', 16 * kMiB}, {'r', 0}, {'a', 16 * kMiB, 0}}, 2,
                  32 * kMiB},
        ArenaCase{"OverTheCapAReleasedBlockIsFreed",
                  {{'a', 16 * kMiB}, {'a', 16 * kMiB}, {'a', kMiB}, {'r', 1}, {'a', 300}},
                  3, 17 * kMiB + 300},
        ArenaCase{"ZeroSizeIsABlockToo", {{'a', 0}, {'r', 0}, {'a', 0, 0}}, 1, 0}),
    [](const ::testing::TestParamInfo<ArenaCase>& info) { return std::string(info.param.name); });

struct Counted {
    explicit Counted(int* counter) : counter(counter) {}
    ~Counted() { ++*counter; }
    int* counter;
    // The payload makes Counted a real block size. The destructor's count shows whether
    // ArenaDelete destroyed the object.
    char payload[100] = {};
};

TEST(ArenaDelete, RunsTheDestructorAndReturnsTheBlockToThePool)
{
    Arena pool;
    int destroyed = 0;
    void* block = ArenaAllocate(static_cast<int>(sizeof(Counted)), &pool);
    ASSERT_NE(block, nullptr);
    // The object is built in place in a pooled block. ArenaDelete must both destroy it and return
    // the block.
    auto* object = new (block) Counted(&destroyed);
    ArenaDelete(object, &pool);
    EXPECT_EQ(destroyed, 1);
    ASSERT_NE(pool.FindNode(block), nullptr);
    EXPECT_FALSE(pool.FindNode(block)->InUse());
    // A same-size request returns the same block, which proves the block went back to the pool.
    EXPECT_EQ(pool.Allocate(static_cast<int>(sizeof(Counted))), block);
}

TEST(ArenaDelete, AnObjectOutsideThePoolIsOnlyDestroyed)
{
    Arena pool;
    void* pooled = pool.Allocate(static_cast<int>(sizeof(Counted)));
    int destroyed = 0;
    alignas(Counted) unsigned char storage[sizeof(Counted)];
    // The storage lies outside every node. ArenaDelete destroys the object and must leave the
    // pool's one live block alone.
    auto* object = new (storage) Counted(&destroyed);
    ArenaDelete(object, &pool);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(pool.NodeCount(), 1);
    EXPECT_TRUE(pool.FindNode(pooled)->InUse());
    ArenaDelete<Counted>(nullptr, &pool);  // ignored
}

TEST(ArenaDelete, TheProgramPoolServesNullArenas)
{
    int destroyed = 0;
    // A null arena means the program pool, so FindNode on Instance() must locate the block.
    void* block = ArenaAllocate(static_cast<int>(sizeof(Counted)) + 7, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_NE(Arena::Instance()->FindNode(block), nullptr);
    // The one-argument ArenaDelete also goes to the program pool.
    ArenaDelete(new (block) Counted(&destroyed));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(ArenaAllocate(static_cast<int>(sizeof(Counted)) + 7, nullptr), block);
    // Released by hand so that the shared program pool is left with this block free.
    Arena::Instance()->FindNode(block)->Release(block);
}

TEST(ArenaPool, RefusesNegativeSizesAndForeignReleases)
{
    Arena pool;
    // A negative size yields null and creates no node; the node count of 2 below counts only a and
    // b.
    EXPECT_EQ(pool.Allocate(-1), nullptr);
    void* a = pool.Allocate(32);
    void* b = pool.Allocate(32);
    // Releasing b through a's node must not free a.
    pool.FindNode(a)->Release(b);
    EXPECT_TRUE(pool.FindNode(a)->InUse());
    EXPECT_TRUE(pool.FindNode(b)->InUse());
    EXPECT_EQ(pool.NodeCount(), 2);
}

} // namespace
