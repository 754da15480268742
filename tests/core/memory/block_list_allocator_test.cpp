/*
 * Checks an allocator that serves aligned requests from the last block of a growing list and opens
 * another block when the request does not fit. Rewind and FreeAll differ in what they leave: the
 * first block, emptied for reuse, or no block at all.
 */
#include "core/memory/block_list_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

bool Aligned(const void* room) { return reinterpret_cast<uintptr_t>(room) % BlockListAllocator::Alignment == 0; }

}  // namespace

TEST(BlockListAllocator, RequestsFollowEachOtherAlignedAndANewBlockTakesWhatDoesNotFit)
{
    BlockListAllocator blocks(256, LabelCoreRecords, LabelCoreRecords);
    auto* first = static_cast<uint8_t*>(blocks.Allocate(40));
    auto* second = static_cast<uint8_t*>(blocks.Allocate(8));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first + 48) << "40 bytes rounded up to the alignment";
    EXPECT_TRUE(Aligned(second));
    EXPECT_EQ(blocks.BlockCount(), 1u);

    // 208 bytes remain: a larger request starts a block of its own size.
    auto* large = static_cast<uint8_t*>(blocks.Allocate(1000));
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(Aligned(large));
    std::memset(large, 0xAB, 1000);
    EXPECT_EQ(blocks.BlockCount(), 2u);
    // The next request comes from the last block, which has no room: a third block.
    EXPECT_NE(blocks.Allocate(16), nullptr);
    EXPECT_EQ(blocks.BlockCount(), 3u);
}

TEST(BlockListAllocator, RewindKeepsTheFirstBlockEmptyAndFreesTheOthers)
{
    BlockListAllocator blocks(256, LabelCoreRecords, LabelCoreRecords);
    // 200 of 256 bytes leave at most 56, so each further request of 200 opens its own block.
    void* first = blocks.Allocate(200);
    blocks.Allocate(200);
    blocks.Allocate(200);
    EXPECT_EQ(blocks.BlockCount(), 3u);
    blocks.Rewind();
    EXPECT_EQ(blocks.BlockCount(), 1u);
    // The same address as before the rewind: the kept block is filled again from its start.
    EXPECT_EQ(blocks.Allocate(16), first);
    blocks.FreeAll();
    EXPECT_EQ(blocks.BlockCount(), 0u);
    // Rewinding an empty list must leave it able to allocate.
    blocks.Rewind();
    EXPECT_NE(blocks.Allocate(16), nullptr);
}
