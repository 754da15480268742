/*
 * Checks a block allocator that rounds small requests up to size classes, cuts the blocks from
 * chunks and records the chunks in a growing table. Requests above the largest class bypass the
 * chunks. Failures are provoked through the allocation gate, after which the counters must read as
 * before and a later request must succeed. Free is given the size the block was requested with, so
 * callers have to remember it. An instance built with true does not use chunks and releases live
 * blocks when it is destroyed.
 */
#include "modules/physics2d/engine/small_block_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/modules/physics2d/engine/physics2d_test_support.h"

namespace {

// Placement is checked on instances that cut chunks (false), whatever the build's default.
TEST(SmallBlockAllocator, SizeClassesAreMultiplesOfSixteenUpTo640)
{
    // Starting from 0 forces the first class to be positive; after the loop this holds the largest
    // class.
    int32_t previous = 0;
    for (int32_t size : SmallBlockAllocator::ClassBlockSizes) {
        EXPECT_EQ(size % 16, 0);
        EXPECT_GT(size, previous);
        previous = size;
    }
    EXPECT_EQ(previous, 640);
    // Sizes on both sides of a class limit: 16 still fits the first class, 17 moves to the next.
    EXPECT_EQ(SmallBlockAllocator::ClassOf(1), 0);
    EXPECT_EQ(SmallBlockAllocator::ClassOf(16), 0);
    EXPECT_EQ(SmallBlockAllocator::ClassOf(17), 1);
    EXPECT_EQ(SmallBlockAllocator::ClassOf(640), SmallBlockAllocator::ClassCount - 1);
}

// At namespace scope because the gate callback is a lambda that captures nothing and so cannot
// reach locals of the test.
std::vector<size_t> requested;

TEST(SmallBlockAllocator, ZeroSizeAndLargeRequests)
{
    SmallBlockAllocator allocator(false);
    EXPECT_EQ(allocator.Allocate(0), nullptr);
    allocator.Free(nullptr, 0);

    requested.clear();
    SetPhysics2DAllocGate([](size_t size) { requested.push_back(size); return true; });
    void* large = allocator.Allocate(641);
    // Removed before the assertion below, which could otherwise return from the test with the gate
    // still installed.
    SetPhysics2DAllocGate(nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(requested, std::vector<size_t>{641}) << "641 bytes go straight to the hook";
    // One byte above the largest class is enough to avoid the chunks.
    EXPECT_EQ(allocator.ChunksInUse(), 0);
    EXPECT_EQ(MemoryManager::Get().FindOwner(large), MemoryManager::Get().AllocatorForLabel(LabelPhysics2D));
    std::memset(large, 0xAB, 641);
    allocator.Free(large, 641);

    void* largest = allocator.Allocate(640);
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(allocator.ChunksInUse(), 1);
    allocator.Free(largest, 640);
}

TEST(SmallBlockAllocator, FreedBlockIsHandedOutNextAndChunksFillInOrder)
{
    SmallBlockAllocator allocator(false);
    void* first = allocator.Allocate(100);  // class of 128 bytes
    void* second = allocator.Allocate(100);
    // Blocks of one class lie next to each other, so the distance is the class size, not the 100
    // bytes requested.
    EXPECT_EQ(static_cast<char*>(second) - static_cast<char*>(first), 128);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    allocator.Free(first, 100);
    // The freed block comes back before fresh space is cut. Two blocks of the chunk are now in
    // use, which is why the loop below starts at 2.
    EXPECT_EQ(allocator.Allocate(100), first);

    // One chunk of 16384 bytes holds 128 blocks of 128 bytes; the 129th takes a second chunk.
    for (int i = 2; i < 128; ++i)
        allocator.Allocate(128);
    EXPECT_EQ(allocator.ChunksInUse(), 1);
    allocator.Allocate(128);
    EXPECT_EQ(allocator.ChunksInUse(), 2);
}

TEST(SmallBlockAllocator, ChunkTableGrowsWithoutMovingBlocks)
{
    SmallBlockAllocator allocator(false);
    std::vector<uint64_t*> blocks;
    // 640-byte blocks: 25 per chunk, so each chunk's first block is one record of the table.
    const int perChunk = SmallBlockAllocator::ChunkSize / 640;
    for (int chunk = 0; chunk < 129; ++chunk) {
        for (int i = 0; i < perChunk; ++i) {
            auto* block = static_cast<uint64_t*>(allocator.Allocate(640));
            ASSERT_NE(block, nullptr);
            *block = static_cast<uint64_t>(chunk * 1000 + i);
            blocks.push_back(block);
        }
        // The table holds 128 chunks, so the one with index 128 is the first to double it.
        EXPECT_EQ(allocator.ChunkTableSize(), chunk < 128 ? 128 : 256);
    }
    EXPECT_EQ(allocator.ChunksInUse(), 129);
    // Reads each block through the pointer taken before the table grew. Block 26, for example, is
    // the second block of chunk 1 and must hold 1001.
    for (size_t k = 0; k < blocks.size(); ++k)
        EXPECT_EQ(*blocks[k], static_cast<uint64_t>((k / perChunk) * 1000 + k % perChunk));
}

TEST(SmallBlockAllocator, FailedChunkOrTableLeavesTheAllocatorAsItWas)
{
    SmallBlockAllocator allocator(false);
    {
        // With 0 the first request made through the hook already fails, so no chunk can be
        // obtained.
        AllocFailureGate gate(0);
        EXPECT_EQ(allocator.Allocate(64), nullptr);
    }
    EXPECT_EQ(allocator.ChunksInUse(), 0);
    // Takes the first chunk, which together with the 127 below makes a full table of 128.
    void* block = allocator.Allocate(64);
    ASSERT_NE(block, nullptr);

    // 127 full chunks of 640-byte blocks (25 each) fill the table; the next chunk then
    // comes, but not the larger table.
    for (int i = 0; i < 127 * 25; ++i)
        ASSERT_NE(allocator.Allocate(640), nullptr) << i;
    ASSERT_EQ(allocator.ChunksInUse(), 128);
    {
        // With 1 the first request succeeds and the second fails, so the chunk arrives but the
        // table cannot grow.
        AllocFailureGate gate(1);
        EXPECT_EQ(allocator.Allocate(640), nullptr);
    }
    EXPECT_EQ(allocator.ChunksInUse(), 128);
    EXPECT_EQ(allocator.ChunkTableSize(), 128);
    // The same request succeeds once the gate is gone, so the failed attempt left nothing that
    // blocks a retry.
    EXPECT_NE(allocator.Allocate(640), nullptr);
    EXPECT_EQ(allocator.ChunkTableSize(), 256);
}

TEST(SmallBlockAllocator, PassThroughFreesLiveBlocksWithTheAllocator)
{
    // The leak check of the sanitizer build fails this test if a live block is left behind.
    SmallBlockAllocator allocator(true);
    void* a = allocator.Allocate(24);
    void* b = allocator.Allocate(300);
    void* c = allocator.Allocate(640);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    // Only the middle block is freed; the other two are left for the destructor.
    allocator.Free(b, 300);
    EXPECT_EQ(allocator.ChunksInUse(), 0);
    {
        AllocFailureGate gate(0);
        EXPECT_EQ(allocator.Allocate(24), nullptr);
    }
}

}  // namespace
