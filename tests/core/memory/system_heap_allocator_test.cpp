/*
 * Checks the allocator built over the system heap by exact numbers: which addresses it owns, what
 * its statistics read after known requests, and how far the system memory counter moves. Each test
 * builds its own allocator, so its counts start at zero. SystemMemoryCounter outlives the
 * allocators, so it is compared with a reading taken before one is constructed.
 */
#include "core/memory/system_heap_allocator.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/system_heap.h"
#include "memory_test_support.h"

namespace {

TEST(SystemHeapAllocatorTest, OwnershipAndSizesAreExact)
{
    SystemHeapAllocator allocator("heap");
    char* block = static_cast<char*>(allocator.Allocate(100, 16));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(allocator.Contains(block));
    // Ownership covers exactly the requested bytes: offset 99 is inside and offset 100 is not,
    // although 100 is no multiple of 16.
    EXPECT_TRUE(allocator.Contains(block + 99));
    EXPECT_FALSE(allocator.Contains(block + 100));
    EXPECT_FALSE(allocator.Contains(block - 1));
    EXPECT_EQ(allocator.GetPtrSize(block), 100u);
    // Contains accepts an address inside a block, but the size lookup needs the block's start and
    // answers 0 for anything else.
    EXPECT_EQ(allocator.GetPtrSize(block + 1), 0u);

    int outside = 0;
    EXPECT_FALSE(allocator.Contains(&outside));
    EXPECT_FALSE(allocator.TryDeallocate(&outside));
    EXPECT_EQ(allocator.Reallocate(&outside, 10, 16), nullptr);
    EXPECT_TRUE(allocator.TryDeallocate(block));
    EXPECT_FALSE(allocator.Contains(block));
}

TEST(SystemHeapAllocatorTest, AlignmentsAndTheFiveStatistics)
{
    const uint64_t systemBefore = SystemMemoryCounter();
    SystemHeapAllocator allocator("heap");
    void* blocks[4];
    const size_t alignments[] = {16, 64, 256, 4096};
    for (int index = 0; index < 4; ++index) {
        blocks[index] = allocator.Allocate(10, alignments[index]);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[index]) % alignments[index], 0u);
    }
    EXPECT_EQ(allocator.GetAllocationCount(), 4u);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 40u);
    // The overhead of a block is its alignment less 16, so the four blocks cost 0, 48, 240 and
    // 4080 bytes, 4368 together.
    EXPECT_EQ(allocator.GetOverheadSize(), 48u + 240u + 4080u);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 40u + 48u + 240u + 4080u);
    for (void* block : blocks)
        allocator.Deallocate(block);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetPeakAllocatedMemorySize(), 40u);
    EXPECT_EQ(SystemMemoryCounter(), systemBefore);
}

TEST(SystemHeapAllocatorTest, ReallocationMovesWithContentsAndSizeZeroFrees)
{
    SystemHeapAllocator allocator("heap");
    char* block = static_cast<char*>(allocator.Allocate(8, 16));
    // Eight bytes are the seven letters and the terminator, which the string comparison after the
    // move relies on.
    std::memcpy(block, "content", 8);
    char* grown = static_cast<char*>(allocator.Reallocate(block, 4000, 64));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % 64, 0u);
    EXPECT_STREQ(grown, "content");
    EXPECT_EQ(allocator.GetAllocationCount(), 1u);
    EXPECT_EQ(allocator.Reallocate(grown, 0, 16), nullptr);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
}

TEST(SystemHeapAllocatorTest, FreeingInsideABlockIsReportedAndIgnored)
{
    SystemHeapAllocator allocator("heap");
    char* block = static_cast<char*>(allocator.Allocate(64, 16));
    ReportCapture reports;
    allocator.Deallocate(block + 8);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(allocator.GetAllocationCount(), 1u);
    allocator.Deallocate(block);
}

TEST(SystemHeapAllocatorTest, DestructionReturnsLiveBlocksToTheSystem)
{
    const uint64_t before = SystemMemoryCounter();
    {
        // The inner scope runs the destructor, with both blocks still live, before the counter is
        // read again.
        SystemHeapAllocator allocator("heap");
        allocator.Allocate(1000, 16);
        allocator.Allocate(50, 128);
    }
    EXPECT_EQ(SystemMemoryCounter(), before);
}

}  // namespace
