/*
 * Checks a TwoHeapAllocator put together from a bucket allocator, a heap for the main thread and a
 * heap for other threads. Requests are made on the main thread or inside OnWorkerThread, and the
 * parts themselves are then asked which of them holds the block. A main-heap block released on a
 * worker is not freed there: it waits in a queue, counted by DeferredFreeCount, until the main
 * thread's next heap allocation or the frame step frees it.
 */
#include "core/memory/two_heap_allocator.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/pooled_heap_allocator.h"
#include "core/memory/size_class_allocator.h"
#include "memory_test_support.h"

namespace {

constexpr uint32_t Megabyte = 1048576;

// A group built as the memory manager builds one, without the sanitizer pass-through so
// that the bucket allocator and the pools do their own placement.
class TwoHeapAllocatorTest : public ::testing::Test {
protected:
    void SetUp() override { StartMainThreadMemory(); }
    void TearDown() override { front.ThreadCleanup(); }

    SizeClassAllocator bucket{16, 8, 4 * Megabyte, 1, "bucket", false};
    PooledHeapAllocator mainHeap{Megabyte, 0, false, nullptr, "main", false};
    PooledHeapAllocator otherHeap{Megabyte, 0, true, nullptr, "other", false};
    // Holds pointers to the three parts, so it is declared after them: members are built in this
    // order and destroyed in reverse.
    TwoHeapAllocator front{"front", &bucket, &mainHeap, &otherHeap};
};

TEST_F(TwoHeapAllocatorTest, SmallBlocksComeFromTheBucketAllocatorTheRestFromTheCallingThreadsHeap)
{
    // Both size and alignment decide: 100 bytes at alignment 16 go to the bucket allocator, the
    // same size at 32 goes to a heap, and so do 129 bytes.
    void* small = front.Allocate(100, 16);
    void* aligned = front.Allocate(100, 32);
    void* medium = front.Allocate(129, 16);
    void* fromWorker = nullptr;
    void* smallFromWorker = nullptr;
    OnWorkerThread([&] {
        fromWorker = front.Allocate(500, 16);
        smallFromWorker = front.Allocate(64, 16);
    });
    EXPECT_TRUE(bucket.Contains(small));
    // Small blocks come from the same bucket allocator on each thread; only the heaps are split by
    // thread.
    EXPECT_TRUE(bucket.Contains(smallFromWorker));
    EXPECT_TRUE(mainHeap.Contains(aligned));
    EXPECT_TRUE(mainHeap.Contains(medium));
    EXPECT_TRUE(otherHeap.Contains(fromWorker));
    for (void* block : {small, aligned, medium, fromWorker, smallFromWorker})
        EXPECT_TRUE(front.Contains(block));
    EXPECT_EQ(front.GetPtrSize(small), 112u);
    EXPECT_EQ(front.GetPtrSize(fromWorker), otherHeap.GetPtrSize(fromWorker));
    alignas(16) char foreign[32];
    EXPECT_FALSE(front.Contains(foreign));

    // The statistics are the heaps' sums; the bucket allocator is counted apart.
    EXPECT_EQ(front.GetAllocationCount(), 3u);
    EXPECT_EQ(front.GetAllocatedMemorySize(), mainHeap.GetAllocatedMemorySize() + otherHeap.GetAllocatedMemorySize());
    EXPECT_EQ(front.GetReservedMemorySize(), 2u * Megabyte);
    EXPECT_EQ(front.GetPeakAllocatedMemorySize(),
              mainHeap.GetPeakAllocatedMemorySize() + otherHeap.GetPeakAllocatedMemorySize());
    EXPECT_TRUE(front.CheckIntegrity());
}

TEST_F(TwoHeapAllocatorTest, AMainHeapBlockFreedOnAWorkerStaysUntilTheMainThreadsNextHeapAllocation)
{
    void* block = front.Allocate(1000, 16);
    bool answered = false;
    // The worker leaves the main heap alone and queues the block, yet the answer is true: for the
    // caller the block is gone, although the heap still counts it.
    OnWorkerThread([&] { answered = front.TryDeallocate(block); });
    EXPECT_TRUE(answered);
    EXPECT_EQ(front.DeferredFreeCount(), 1u);
    EXPECT_EQ(mainHeap.GetAllocationCount(), 1u);

    front.Allocate(16, 16);  // served by the bucket allocator: the main heap is not asked
    EXPECT_EQ(mainHeap.GetAllocationCount(), 1u);
    void* next = front.Allocate(2000, 16);
    EXPECT_EQ(front.DeferredFreeCount(), 0u);
    // The queue is emptied and the new block placed in one call: one block goes, one comes, and
    // the count is 1 again.
    EXPECT_EQ(mainHeap.GetAllocationCount(), 1u);
    EXPECT_TRUE(mainHeap.Contains(next));
}

TEST_F(TwoHeapAllocatorTest, TheFrameStepFreesTheQueuedBlocksAndTheFinalOneTheListToo)
{
    void* blocks[3];
    for (void*& block : blocks)
        block = front.Allocate(1000, 16);
    OnWorkerThread([&] {
        front.Deallocate(blocks[0]);
        front.Deallocate(blocks[1]);
    });
    EXPECT_EQ(front.DeferredFreeCount(), 2u);
    EXPECT_EQ(otherHeap.GetAllocationCount(), 1u);  // the list's pointer array
    front.FrameMaintenance(false);
    EXPECT_EQ(front.DeferredFreeCount(), 0u);
    // The one left is blocks[2], which nobody has released yet.
    EXPECT_EQ(mainHeap.GetAllocationCount(), 1u);

    OnWorkerThread([&] { front.Deallocate(blocks[2]); });
    // With true the step also gives up the list's pointer array, which is why the other heap drops
    // to zero below.
    front.FrameMaintenance(true);
    EXPECT_EQ(mainHeap.GetAllocationCount(), 0u);
    EXPECT_EQ(otherHeap.GetAllocationCount(), 0u);
    EXPECT_EQ(front.DeferredFreeCount(), 0u);
}

TEST_F(TwoHeapAllocatorTest, AWorkerFreesItsOwnHeapsBlocksAtOnce)
{
    OnWorkerThread([&] {
        void* block = front.Allocate(500, 16);
        void* small = front.Allocate(50, 16);
        // The block belongs to the calling thread's own heap, so no queue is needed; bucket blocks
        // are freed directly on a worker as well.
        EXPECT_TRUE(front.TryDeallocate(block));
        EXPECT_TRUE(front.TryDeallocate(small));
    });
    EXPECT_EQ(otherHeap.GetAllocationCount(), 0u);
    EXPECT_EQ(bucket.GetAllocationCount(), 0u);
    EXPECT_EQ(front.DeferredFreeCount(), 0u);
}

// A block no part of the group owns is refused on every thread, never queued: the memory
// manager can then hand it to its real owner.
TEST_F(TwoHeapAllocatorTest, ABlockOfNoPartIsRefusedOnEveryThread)
{
    alignas(16) char foreign[64];
    EXPECT_FALSE(front.TryDeallocate(foreign));
    // Starts as true so that the false checked below can only come from the call.
    bool answered = true;
    OnWorkerThread([&] { answered = front.TryDeallocate(foreign); });
    EXPECT_FALSE(answered);
    EXPECT_EQ(front.DeferredFreeCount(), 0u);
    // For a block it does not own, Reallocate gives null instead of a fresh block.
    EXPECT_EQ(front.Reallocate(foreign, 100, 16), nullptr);
}

TEST_F(TwoHeapAllocatorTest, ReallocationMovesBetweenTheBucketAllocatorAndTheHeaps)
{
    char* slot = static_cast<char*>(front.Allocate(20, 16));
    // 20 and 30 bytes both fit the same 32-byte slot, so nothing moves.
    EXPECT_EQ(front.Reallocate(slot, 30, 16), slot);
    // Fills the whole slot, beyond the 30 bytes asked for; the move to the heap is expected to
    // carry all 32.
    std::memset(slot, 's', 32);
    char* grown = static_cast<char*>(front.Reallocate(slot, 1000, 16));
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(mainHeap.Contains(grown));
    EXPECT_EQ(std::memcmp(grown, std::string(32, 's').data(), 32), 0);
    EXPECT_EQ(bucket.GetAllocationCount(), 0u);

    // A block of the other-thread heap reallocated on the main thread moves into the main heap.
    char* fromWorker = nullptr;
    OnWorkerThread([&] {
        fromWorker = static_cast<char*>(front.Allocate(700, 16));
        std::memset(fromWorker, 'w', 700);
    });
    // The calling thread decides where the result lives, so the block changes heaps. The old one
    // is freed at once, as the zero count of the other heap shows: the queue serves main-heap
    // blocks only.
    char* moved = static_cast<char*>(front.Reallocate(fromWorker, 900, 16));
    EXPECT_TRUE(mainHeap.Contains(moved));
    EXPECT_EQ(std::memcmp(moved, std::string(700, 'w').data(), 700), 0);
    EXPECT_EQ(otherHeap.GetAllocationCount(), 0u);

    // The other way round, the main-heap block left behind is queued for the main thread.
    char* movedOnWorker = nullptr;
    OnWorkerThread([&] { movedOnWorker = static_cast<char*>(front.Reallocate(moved, 5000, 16)); });
    EXPECT_TRUE(otherHeap.Contains(movedOnWorker));
    // 700 is the number of bytes ever written; the rest of the 900-byte block was never set.
    EXPECT_EQ(std::memcmp(movedOnWorker, std::string(700, 'w').data(), 700), 0);
    EXPECT_EQ(front.DeferredFreeCount(), 1u);
}

TEST_F(TwoHeapAllocatorTest, DeallocateHandsABlockOfAnotherGroupToTheMemoryManager)
{
    MemoryManager& manager = MemoryManager::Get();
    AllocatorBase* groupTwo = manager.AllocatorForLabel(Label16);
    void* elsewhere = MemAlloc(48, 16, Label16, 0);
    // The block may have been placed by the group's own allocator or by the manager's bucket
    // allocator. The sum of both counts drops by one in either case.
    const size_t before = groupTwo->GetAllocationCount() + manager.BucketAllocator()->GetAllocationCount();
    front.Deallocate(elsewhere);
    EXPECT_EQ(groupTwo->GetAllocationCount() + manager.BucketAllocator()->GetAllocationCount(), before - 1);

    // An address inside one of this group's blocks is reported and left alone.
    char* large = static_cast<char*>(front.Allocate(2 * Megabyte, 16));
    // Created after the handover above, so only reports about the bad address are counted.
    MemoryReportCapture reports;
    front.Deallocate(large + 64);
    EXPECT_EQ(reports.CountWithMode(0x11), 1u);
    // The large block is still live: the refused address did not free it.
    EXPECT_EQ(mainHeap.GetAllocationCount(), 1u);
}

}  // namespace
