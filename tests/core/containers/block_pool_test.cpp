/*
 * Checks how BlockPool cuts fixed-size elements from larger blocks and recycles them through a
 * free list. A pool starts without blocks, adds one when the free list is empty and growth is
 * allowed, and takes freed elements back at the head of the list. The tests watch the block count
 * and the list head to tell a reused element from a new block.
 */
#include "core/containers/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "core/memory/labelled_new.h"
#include "tests/support/report_capture.h"

TEST(BlockPool, SizesRoundUpToPointerAndBlockGranularity)
{
    struct Case {
        uint32_t elementSize, blockSize, wantElement, wantBlock, wantPerBlock;
    };
    const Case cases[] = {
        {20, 0x8000, 20, 0x8000, 1638},
        {16, 4096, 16, 4096, 256},
        {72, 0x8000, 72, 0x8000, 455},
        {1, 1, 8, 4096, 512},
        {24, 5000, 24, 8192, 341},
    };
    for (const Case& c : cases) {
        BlockPool pool(c.elementSize, c.blockSize, LabelBlockPool, 16);
        EXPECT_EQ(pool.ElementSize(), c.wantElement) << c.elementSize;
        EXPECT_EQ(pool.BlockSize(), c.wantBlock) << c.blockSize;
        EXPECT_EQ(pool.ElementsPerBlock(), c.wantPerBlock) << c.elementSize;
        // Building a pool allocates no block; the first allocation does.
        EXPECT_EQ(pool.BlockCount(), 0u);
        EXPECT_EQ(pool.FreeListHead(), nullptr);
    }
}

TEST(BlockPool, The1639thTwentyByteElementAddsASecondBlock)
{
    BlockPool pool(20, 0x8000, LabelBlockPool, 16);
    std::set<uintptr_t> seen;
    for (int index = 0; index < 1638; ++index) {
        void* element = pool.Allocate(20);
        ASSERT_NE(element, nullptr);
        seen.insert(reinterpret_cast<uintptr_t>(element));
    }
    EXPECT_EQ(pool.BlockCount(), 1u);
    EXPECT_EQ(pool.FreeListHead(), nullptr);
    // The set drops duplicates, so 1638 entries mean that no address was handed out twice.
    EXPECT_EQ(seen.size(), 1638u);
    // The first block's elements lie in address order inside one 16-aligned block.
    EXPECT_EQ(*seen.begin() % 16, 0u);
    // First and last are 1637 steps of 20 bytes apart, so the elements are packed without headers
    // or gaps.
    EXPECT_EQ(*seen.rbegin() - *seen.begin(), 1637u * 20u);

    void* next = pool.AllocateOne();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(pool.BlockCount(), 2u);
    EXPECT_EQ(seen.count(reinterpret_cast<uintptr_t>(next)), 0u);
}

TEST(BlockPool, ElementsFreedLastComeOutFirst)
{
    BlockPool pool(32, 4096, LabelBlockPool, 16);
    void* a = pool.AllocateOne();
    void* b = pool.AllocateOne();
    void* c = pool.AllocateOne();
    pool.Free(a);
    pool.Free(c);
    // Freeing null changes nothing: the head checked next is still c.
    pool.Free(nullptr);
    EXPECT_EQ(pool.FreeListHead(), c);
    EXPECT_EQ(pool.AllocateOne(), c);
    EXPECT_EQ(pool.AllocateOne(), a);
    // The rest of the block is still on the free list, yet b comes back first because it was freed
    // last.
    pool.Free(b);
    EXPECT_EQ(pool.AllocateOne(), b);
    EXPECT_EQ(pool.BlockCount(), 1u);
}

TEST(BlockPool, OversizedRequestIsReportedAndLeavesTheFreeListAlone)
{
    BlockPool pool(20, 0x8000, LabelBlockPool, 16);
    void* kept = pool.AllocateOne();
    pool.Free(kept);
    const void* head = pool.FreeListHead();

    ReportCapture reports;
    // One byte over the element size is refused. The report names both the request and the limit,
    // and the list head stays in place.
    EXPECT_EQ(pool.Allocate(21), nullptr);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, 1u);
    EXPECT_EQ(reports.CountContaining({"21", "20"}), 1u);
    EXPECT_EQ(pool.FreeListHead(), head);
    EXPECT_EQ(pool.AllocateOne(), kept);
}

TEST(BlockPool, APoolThatMayNotGrowHandsOutNothingNew)
{
    BlockPool pool(64, 4096, LabelBlockPool, 16);
    pool.SetCanGrow(false);
    // The pool has no block yet, so without permission to grow there is nothing to hand out.
    EXPECT_EQ(pool.AllocateOne(), nullptr);
    EXPECT_EQ(pool.BlockCount(), 0u);
    pool.SetCanGrow(true);
    EXPECT_NE(pool.AllocateOne(), nullptr);
}

TEST(BlockPool, FreeAllBlocksEmptiesThePoolAndItServesAgain)
{
    BlockPool pool(16, 4096, LabelBlockPool, 16);
    // 4096 / 16 gives 256 elements per block, so 300 need a second one. None is freed singly;
    // FreeAllBlocks drops them together with their blocks.
    for (int index = 0; index < 300; ++index)
        ASSERT_NE(pool.AllocateOne(), nullptr);
    EXPECT_EQ(pool.BlockCount(), 2u);
    pool.FreeAllBlocks();
    EXPECT_EQ(pool.BlockCount(), 0u);
    EXPECT_EQ(pool.FreeListHead(), nullptr);
    EXPECT_NE(pool.AllocateOne(), nullptr);
    EXPECT_EQ(pool.BlockCount(), 1u);
}

TEST(BlockPool, DestroyAllFreesEveryRegisteredPool)
{
    for (uint32_t size : {16u, 72u}) {
        // Created on the heap and not deleted here, since DestroyAll frees the registered pools
        // themselves.
        BlockPool* pool = NewLabelled<BlockPool>(LabelBlockPool, size, 4096u, LabelBlockPool, 16u);
        ASSERT_NE(pool->AllocateOne(), nullptr);
        BlockPool::RegisterForShutdown(pool);
    }
    // The leak checker of the sanitizer build sees anything left behind.
    BlockPool::DestroyAll();
    // The second call must find nothing registered; a pool still listed would be freed twice.
    BlockPool::DestroyAll();
}

#if defined(__SANITIZE_ADDRESS__)
TEST(BlockPoolDeathTest, UseOfAFreedElementIsCaught)
{
    BlockPool pool(64, 4096, LabelBlockPool, 16);
    auto* element = static_cast<uint8_t*>(pool.AllocateOne());
    pool.Free(element);
    // The block still belongs to the pool, so the sanitizer objects only because the freed element
    // was marked as poisoned. The write lands in the middle of the element, and the death test
    // runs it in a child process.
    EXPECT_DEATH(element[32] = 1, "use-after-poison");
}
#endif
