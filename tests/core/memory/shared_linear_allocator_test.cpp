/*
 * Exercises an allocator that places spans one after another in a limited number of blocks and
 * turns to a fallback label when no block can serve a request. Freeing has to undo what allocating
 * counted, in the totals, the fallback count and the frame slot; a block whose spans are all freed
 * becomes idle and is used again. FrameMaintenance steps through the frame slots and warns about
 * allocations still alive when their slot comes round. The parameterised tests run once with
 * placement and once with pass-through, while the sanitizer test at the end goes through the
 * global allocation calls.
 */
#include "core/memory/shared_linear_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/memory/system_heap.h"
#include "memory_test_support.h"

namespace {

constexpr uint32_t SmallBlock = 4096;
constexpr int32_t ManyBlocks = 64;
// One span per small block: 3000 + 16 + 11 bytes leave no room for a second.
constexpr size_t BlockFillingSize = 3000;

// Each case runs on the release build's placement in the blocks and on the sanitizer
// build's pass-through, whose bookkeeping must behave the same.
class SharedLinearAllocatorTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { StartMainThreadMemory(); }
    bool PassThrough() const { return GetParam(); }
};

TEST_P(SharedLinearAllocatorTest, BlocksAreAlignedAndKnowTheirSize)
{
    SharedLinearAllocator allocator(SmallBlock * 4, 4, "shared", PassThrough());
    for (const size_t alignment : {size_t(1), size_t(16), size_t(64), size_t(1024)}) {
        void* block = allocator.Allocate(37, alignment);
        ASSERT_NE(block, nullptr);
        // The smallest alignment in effect is 4, so the request for 1 is checked against 4.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (alignment < 4 ? 4 : alignment), 0u);
        EXPECT_TRUE(allocator.Contains(block));
        EXPECT_EQ(allocator.GetPtrSize(block), 37u);
        std::memset(block, 0xEE, 37);
    }
    EXPECT_EQ(allocator.GetAllocationCount(), 4u);
    EXPECT_EQ(allocator.FallbackCount(), 0);
    EXPECT_EQ(allocator.GetReservedMemorySize(), SmallBlock * 4);
}

TEST_P(SharedLinearAllocatorTest, ADoubleFreeIsReportedAndChangesNoCounter)
{
    SharedLinearAllocator allocator(SmallBlock, 4, "shared", PassThrough());
    void* kept = allocator.Allocate(100, 16);
    void* freed = allocator.Allocate(100, 16);
    allocator.Deallocate(freed);
    // Both figures are read after the first, valid free, when one of the two blocks is still
    // alive.
    const size_t count = allocator.GetAllocationCount();
    const size_t used = allocator.GetAllocatedMemorySize();

    MemoryReportCapture reports;
    allocator.Deallocate(freed);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Taken()[0].mode, 1u);
    EXPECT_EQ(allocator.GetAllocationCount(), count);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), used);
    // The frame counter is untouched too: the kept block alone is still counted, and warned
    // about once, when its frame slot comes back.
    for (int step = 0; step < 4; ++step)
        allocator.FrameMaintenance(false);
    // Counted by mode, because the capture also holds the double-free report.
    EXPECT_EQ(reports.CountWithMode(512), 1u);
    allocator.Deallocate(kept);
}

TEST_P(SharedLinearAllocatorTest, ABlockItNeverGaveOutIsReported)
{
    SharedLinearAllocator allocator(SmallBlock, 4, "shared", PassThrough());
    alignas(16) uint32_t foreign[8] = {};
    MemoryReportCapture reports;
    // The 16 bytes in front of this address still belong to the zeroed array, so a header looked
    // up there is readable and empty.
    allocator.Deallocate(&foreign[4]);
    EXPECT_EQ(reports.CountWithMode(1), 1u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
}

TEST_P(SharedLinearAllocatorTest, WithEveryBlockInUseRequestsComeFromLabelThreeUntilOneIsIdle)
{
    SharedLinearAllocator allocator(SmallBlock, ManyBlocks, "shared", PassThrough());
    std::vector<void*> inBlocks;
    for (int32_t index = 0; index < ManyBlocks; ++index)
        inBlocks.push_back(allocator.Allocate(BlockFillingSize, 16));
    EXPECT_EQ(allocator.BlockCount(), ManyBlocks);
    EXPECT_EQ(allocator.FallbackCount(), 0);

    void* overflowA = allocator.Allocate(BlockFillingSize, 16);
    // Even 10 bytes go to the fallback, although each block has about 1000 bytes unused: with
    // every block in use there is no current block, and partly filled ones are not searched again.
    void* overflowB = allocator.Allocate(10, 16);
    EXPECT_EQ(allocator.FallbackCount(), 2);
    EXPECT_EQ(allocator.CurrentBlockIndex(), -1);
    EXPECT_TRUE(MemoryManager::Get().AllocatorForLabel(LabelTempFallback)->Contains(overflowA));
    EXPECT_EQ(allocator.BlockCount(), ManyBlocks);

    allocator.Deallocate(inBlocks[5]);  // block 5 is idle now and becomes current
    EXPECT_EQ(allocator.CurrentBlockIndex(), 5);
    // Stored back in the same place, so the loop at the end frees each block once.
    inBlocks[5] = allocator.Allocate(BlockFillingSize, 16);
    EXPECT_EQ(allocator.FallbackCount(), 2);
    // Fallback allocations count towards the total too: 64 + 2 = 66.
    EXPECT_EQ(allocator.GetAllocationCount(), size_t(ManyBlocks) + 2);

    allocator.Deallocate(overflowA);
    allocator.Deallocate(overflowB);
    EXPECT_EQ(allocator.FallbackCount(), 0);
    for (void* block : inBlocks)
        allocator.Deallocate(block);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
}

TEST_P(SharedLinearAllocatorTest, IdleBlocksAreReusedBeforeNewOnesAreTaken)
{
    SharedLinearAllocator allocator(SmallBlock, ManyBlocks, "shared", PassThrough());
    void* first = allocator.Allocate(BlockFillingSize, 16);
    void* second = allocator.Allocate(BlockFillingSize, 16);
    EXPECT_EQ(allocator.BlockCount(), 2);
    allocator.Deallocate(first);
    void* third = allocator.Allocate(BlockFillingSize, 16);  // block 1 is full; block 0 is idle
    // Up to 64 blocks are allowed, so a third could have been taken; the idle one goes first.
    EXPECT_EQ(allocator.BlockCount(), 2);
    EXPECT_EQ(allocator.CurrentBlockIndex(), 0);
    allocator.Deallocate(second);
    allocator.Deallocate(third);
}

TEST_P(SharedLinearAllocatorTest, ABlockKeptAcrossFourFrameStepsWarnsExactlyOnce)
{
    SharedLinearAllocator allocator(SmallBlock, 4, "shared", PassThrough());
    MemoryReportCapture reports;
    void* kept = allocator.Allocate(64, 16);
    // Allocated and freed within one frame, this block leaves the frame's count at the kept one
    // and causes no warning.
    allocator.Deallocate(allocator.Allocate(64, 16));
    for (int step = 0; step < 3; ++step)
        allocator.FrameMaintenance(false);
    EXPECT_EQ(reports.Count(), 0u);
    allocator.FrameMaintenance(false);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Taken()[0].mode, 512u);
    // Eight more steps bring the slot round twice, yet the block is not reported again.
    for (int step = 0; step < 8; ++step)
        allocator.FrameMaintenance(false);
    EXPECT_EQ(reports.Count(), 1u);
    allocator.Deallocate(kept);
}

TEST_P(SharedLinearAllocatorTest, TheCleanupStepWarnsOnceAboutLiveBlocks)
{
    SharedLinearAllocator allocator(SmallBlock, 4, "shared", PassThrough());
    void* a = allocator.Allocate(64, 16);
    void* b = allocator.Allocate(64, 16);
    MemoryReportCapture reports;
    // With true the warning comes at once, without waiting for the slot to return, and one report
    // covers both blocks.
    allocator.FrameMaintenance(true);
    EXPECT_EQ(reports.CountWithMode(512), 1u);
    allocator.Deallocate(a);
    allocator.Deallocate(b);
    allocator.FrameMaintenance(true);
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_P(SharedLinearAllocatorTest, ReallocationKeepsThePointerWhileTheStoredSizeCoversIt)
{
    SharedLinearAllocator allocator(SmallBlock, 4, "shared", PassThrough());
    char* block = static_cast<char*>(allocator.Allocate(100, 16));
    std::memset(block, 'r', 100);
    // Shrinking to 60 leaves the stored size at 100, which is why going back to 100 needs no move.
    // The later 300 exceeds it and does move.
    EXPECT_EQ(allocator.Reallocate(block, 60, 16), block);
    EXPECT_EQ(allocator.Reallocate(block, 100, 16), block);
    EXPECT_EQ(allocator.GetPtrSize(block), 100u);
    char* moved = static_cast<char*>(allocator.Reallocate(block, 300, 16));
    ASSERT_NE(moved, block);
    EXPECT_EQ(std::memcmp(moved, std::string(100, 'r').data(), 100), 0);
    EXPECT_EQ(allocator.GetAllocationCount(), 1u);
    allocator.Deallocate(moved);
}

TEST_P(SharedLinearAllocatorTest, ARequestLargerThanABlockTakesItsSpanFromLabelThree)
{
    const uint64_t systemBefore = SystemMemoryCounter();
    {
        SharedLinearAllocator allocator(SmallBlock, 4, "shared", PassThrough());
        // 4096 bytes plus the span's own header exceed even an empty block of 4096, so no block
        // could hold it.
        void* large = allocator.Allocate(SmallBlock, 16);
        ASSERT_NE(large, nullptr);
        EXPECT_EQ(allocator.FallbackCount(), 1);
        EXPECT_TRUE(allocator.Contains(large));
        EXPECT_EQ(allocator.GetPtrSize(large), SmallBlock);
        allocator.Deallocate(large);
        EXPECT_EQ(allocator.FallbackCount(), 0);
        allocator.Allocate(10, 16);  // left alive: the destructor returns it
    }
    EXPECT_EQ(SystemMemoryCounter(), systemBefore);
}

TEST_P(SharedLinearAllocatorTest, ThreadsAllocateAndFreeConcurrentlyWithoutOverlap)
{
    SharedLinearAllocator allocator(SmallBlock, 8, "shared", PassThrough());
    constexpr int Threads = 4;
    constexpr int Rounds = 300;
    std::vector<std::thread> workers;
    for (int thread = 0; thread < Threads; ++thread) {
        workers.emplace_back([&allocator, thread] {
            std::vector<unsigned char*> live;
            for (int round = 0; round < Rounds; ++round) {
                const size_t size = 16 + (round * 37 + thread * 11) % 400;
                auto* block = static_cast<unsigned char*>(allocator.Allocate(size, 16));
                // The value is unique among live blocks: each thread has 16 of its own, 48 to 63
                // for thread 3, and holds at most 7 blocks at a time. An overlap would therefore
                // leave mixed bytes in one of them.
                std::memset(block, thread * 16 + round % 16, size);
                live.push_back(block);
                // Frees lag six allocations behind, so spans of several threads can be alive in
                // the same block.
                if (live.size() > 6) {
                    unsigned char* oldest = live.front();
                    const size_t oldestSize = allocator.GetPtrSize(oldest);
                    for (size_t at = 0; at < oldestSize; ++at)
                        ASSERT_EQ(oldest[at], oldest[0]);
                    allocator.Deallocate(oldest);
                    live.erase(live.begin());
                }
            }
            for (unsigned char* block : live)
                allocator.Deallocate(block);
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    EXPECT_EQ(allocator.FallbackCount(), 0);
}

// Each test runs in both forms, and the lambda puts the form into the test's name.
INSTANTIATE_TEST_SUITE_P(Forms, SharedLinearAllocatorTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "PassThrough" : "Placement";
                         });

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
namespace {

// The sanitizer build's LabelTempShared blocks are visible to AddressSanitizer one by one.
TEST(SharedLinearSanitizerTest, OverflowsAndUseAfterFreeAreCaught)
{
    // There is no fixture here, so memory is started by hand before the death tests use the global
    // calls.
    StartMainThreadMemory();
    // Byte 40 is the first past the request.
    EXPECT_DEATH(
        {
            volatile char* block = static_cast<char*>(MemAlloc(40, 16, LabelTempShared, 0));
            block[40] = 1;
        },
        "heap-buffer-overflow");
    // The block is freed under the label it was allocated with, and the write after that must be
    // caught even though the memory may still be mapped.
    EXPECT_DEATH(
        {
            volatile char* block = static_cast<char*>(MemAlloc(40, 16, LabelTempShared, 0));
            MemFree(const_cast<char*>(block), LabelTempShared);
            block[0] = 1;
        },
        "heap-use-after-free");
}

}  // namespace
#endif
