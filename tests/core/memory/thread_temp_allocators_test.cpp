/*
 * Exercises the per-thread stacks that serve LabelTempThread, on the main thread and on workers
 * that set up a stack of their own. The fixture starts the memory manager; the tests then allocate
 * through MemAlloc and MemFree and read the outcome from the thread's stack, from the listed group
 * allocators or from the manager. Main-thread state outlives a test, so blocks are freed again and
 * the stack is put back to its start size. A worker that uses a stack calls ThreadInitialize first
 * and ThreadCleanup before it ends.
 */
#include "core/memory/thread_temp_allocators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/memory/shared_linear_allocator.h"
#include "memory_test_support.h"

namespace {

// Positions for ListedAllocator. MemAlloc takes labels instead, so the two kinds of value must not
// be mixed.
constexpr int32_t GroupZero = 0;
constexpr int32_t GroupTempShared = 1;
constexpr int32_t GroupTempThread = 6;

class ThreadTempAllocatorsTest : public ::testing::Test {
protected:
    void SetUp() override { StartMainThreadMemory(); }
    // The main thread keeps its stack from one test to the next: it goes back to its start-up
    // size (a pending resize applies once the stack is empty).
    void TearDown() override
    {
        // The pending-resize test leaves the stack at 2 MB; without this reset a later test that
        // expects 1048576 from BlockSize or TempAllocatorSize would fail.
        manager.SetTempAllocatorSize(MemoryManager::MainThreadTempAllocatorSize);
        manager.TempFrameMaintenance();
    }
    MemoryManager& manager = MemoryManager::Get();
    // The cast is not checked at run time: it holds as long as this group's allocator is a
    // SharedLinearAllocator. The tests need the type for FallbackCount.
    SharedLinearAllocator* Shared()
    {
        return static_cast<SharedLinearAllocator*>(manager.ListedAllocator(GroupTempShared));
    }
};

TEST_F(ThreadTempAllocatorsTest, LabelOneOnTheMainThreadComesFromItsOwnStack)
{
    TempStackAllocator* stack = ThreadTempAllocators::CurrentThreadStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->BlockSize(), MemoryManager::MainThreadTempAllocatorSize);
    EXPECT_EQ(stack->FallbackLabel(), LabelTempShared);
    EXPECT_EQ(manager.TempAllocatorSize(), 1048576u);

    void* block = MemAlloc(100, 16, LabelTempThread, 0);
    // The owner found is the listed group allocator, not the thread's stack; the stack's own count
    // shows that it placed the block.
    EXPECT_EQ(manager.FindOwner(block), manager.ListedAllocator(GroupTempThread));
    EXPECT_EQ(stack->GetAllocationCount(), 1u);
    MemFree(block, LabelTempThread);
    EXPECT_TRUE(stack->IsEmpty());
}

TEST_F(ThreadTempAllocatorsTest, ALabelOneRequestThatDoesNotFitTheMainStackGoesToLabelTwo)
{
    TempStackAllocator* stack = ThreadTempAllocators::CurrentThreadStack();
    // Two blocks of 700000 bytes need 1400000, more than the stack's 1048576, so the second cannot
    // fit while the first lives.
    void* first = MemAlloc(700000, 16, LabelTempThread, 0);
    void* second = MemAlloc(700000, 16, LabelTempThread, 0);  // the stack has no room left
    EXPECT_EQ(stack->GetAllocationCount(), 1u);
    EXPECT_EQ(Shared()->GetAllocationCount(), 1u);
    EXPECT_EQ(Shared()->FallbackCount(), 0);
    // Larger than the whole stack, and than a LabelTempShared block: LabelTempShared passes it
    // to LabelTempFallback.
    void* huge = MemAlloc(3 * 1048576, 16, LabelTempThread, 0);
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(Shared()->FallbackCount(), 1);

    // The three blocks lie in three different allocators, yet each free names LabelTempThread, the
    // label of the request; the real owner has to be found from the address.
    MemFree(huge, LabelTempThread);
    MemFree(second, LabelTempThread);
    MemFree(first, LabelTempThread);
    EXPECT_EQ(Shared()->GetAllocationCount(), 0u);
    EXPECT_EQ(Shared()->FallbackCount(), 0);
    EXPECT_TRUE(stack->IsEmpty());
}

TEST_F(ThreadTempAllocatorsTest, OtherThreadsHaveTheirOwnStackWithLabelThreeBehindIt)
{
    AllocatorBase* groupZero = manager.ListedAllocator(GroupZero);
    std::thread worker([&] {
        EXPECT_EQ(ThreadTempAllocators::CurrentThreadStack(), nullptr);
        manager.ThreadInitialize(65536);
        TempStackAllocator* stack = ThreadTempAllocators::CurrentThreadStack();
        // A failed ASSERT returns from the lambda only: the thread would end without ThreadCleanup
        // and the test would go on after the join.
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->FallbackLabel(), LabelTempFallback);
        EXPECT_EQ(manager.TempAllocatorSize(), 65536u);
        // TempAllocatorSize answers for the calling thread, but the group's reserve is a sum over
        // the threads with a stack: 1048576 + 65536 = 1114112 bytes.
        EXPECT_EQ(manager.ListedAllocator(GroupTempThread)->GetReservedMemorySize(), 1048576u + 65536u);

        void* small = MemAlloc(1000, 16, LabelTempThread, 0);
        EXPECT_EQ(stack->GetAllocationCount(), 1u);
        const size_t groupZeroCount = groupZero->GetAllocationCount();
        // 100000 bytes exceed this thread's whole 65536-byte stack. The request goes straight to
        // group zero, without a stop at the shared allocator that backs the main stack.
        void* large = MemAlloc(100000, 16, LabelTempThread, 0);
        EXPECT_TRUE(groupZero->Contains(large));
        EXPECT_EQ(groupZero->GetAllocationCount(), groupZeroCount + 1);
        MemFree(large, LabelTempThread);
        EXPECT_EQ(groupZero->GetAllocationCount(), groupZeroCount);
        MemFree(small, LabelTempThread);

        manager.ThreadCleanup();
        EXPECT_EQ(ThreadTempAllocators::CurrentThreadStack(), nullptr);
    });
    worker.join();
    EXPECT_EQ(manager.ListedAllocator(GroupTempThread)->GetReservedMemorySize(), 1048576u);
}

TEST_F(ThreadTempAllocatorsTest, TheSummedCountsOfEveryThreadsStackAreExact)
{
    constexpr int Workers = 4;
    constexpr int LiveBlocks = 5;
    constexpr size_t BlockBytes = 48;
    AllocatorBase* temp = manager.ListedAllocator(GroupTempThread);
    // The group's sums include the main thread's stack, so the test compares against these
    // starting values rather than against zero.
    const size_t countBefore = temp->GetAllocationCount();
    const size_t bytesBefore = temp->GetAllocatedMemorySize();
    const size_t overheadBefore = temp->GetOverheadSize();
    // Handshake: each worker raises `ready` once its blocks are live and holds them until
    // `release`, so the sums are read while no stack is changing.
    std::atomic<int> ready{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < Workers; ++worker) {
        workers.emplace_back([&] {
            manager.ThreadInitialize(65536);
            // Pairs through MemAlloc and MemFree leave nothing; the live blocks stay counted.
            for (int pair = 0; pair < 1000; ++pair)
                MemFree(MemAlloc(1 + pair % 200, 16, LabelTempThread, 0), LabelTempThread);
            void* blocks[LiveBlocks];
            for (void*& block : blocks)
                block = MemAlloc(BlockBytes, 16, LabelTempThread, 0);
            ready.fetch_add(1);
            while (!release.load())
                std::this_thread::yield();
            for (int index = LiveBlocks - 1; index >= 0; --index)
                MemFree(blocks[index], LabelTempThread);
            EXPECT_EQ(ThreadTempAllocators::CurrentThreadStack()->GetAllocationCount(), 0u);
            // Five blocks of 48 bytes make a peak of 240. The pairs before them held one block at
            // a time, of at most 1 + 199 = 200 bytes, so they cannot have set a higher one.
            EXPECT_EQ(ThreadTempAllocators::CurrentThreadStack()->GetPeakAllocatedMemorySize(), LiveBlocks * BlockBytes);
            manager.ThreadCleanup();
        });
    }
    while (ready.load() < Workers)
        std::this_thread::yield();
    // Expected on top of the start values: 4 * 5 = 20 blocks, 20 * 48 = 960 bytes and, at 16 bytes
    // a block, 320 bytes of overhead.
    EXPECT_EQ(temp->GetAllocationCount(), countBefore + Workers * LiveBlocks);
    EXPECT_EQ(temp->GetAllocatedMemorySize(), bytesBefore + Workers * LiveBlocks * BlockBytes);
    EXPECT_EQ(temp->GetOverheadSize(), overheadBefore + Workers * LiveBlocks * 16);
    // Has to come before the joins, since the workers spin until they see it.
    release.store(true);
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(temp->GetAllocationCount(), countBefore);
    EXPECT_EQ(temp->GetAllocatedMemorySize(), bytesBefore);
}

TEST_F(ThreadTempAllocatorsTest, AThreadWithoutAStackServesLabelOneFromLabelThree)
{
    AllocatorBase* groupZero = manager.ListedAllocator(GroupZero);
    std::thread worker([&] {
        const size_t before = groupZero->GetAllocationCount();
        // Size 0 stands for a thread without a stack. The resize is refused for that reason, as 2
        // MB is a size the main thread may set.
        EXPECT_EQ(manager.TempAllocatorSize(), 0u);
        EXPECT_FALSE(manager.SetTempAllocatorSize(2 * 1048576));
        void* block = MemAlloc(64, 16, LabelTempThread, 0);
        EXPECT_TRUE(groupZero->Contains(block));
        void* grown = MemRealloc(block, 128, 16, LabelTempThread, 0);
        EXPECT_TRUE(groupZero->Contains(grown));
        MemFree(grown, LabelTempThread);
        EXPECT_EQ(groupZero->GetAllocationCount(), before);
    });
    worker.join();
}

TEST_F(ThreadTempAllocatorsTest, TempAllocatorSizeCanOnlyBeSetFromOneMegabyte)
{
    // The rows run in order and each starts from the size the last one left. One byte under a
    // megabyte is refused and changes nothing; the last row shrinks the stack from 4 MB again. No
    // block is live, so an accepted size shows at once.
    const struct {
        uint32_t size;
        bool accepted;
        uint32_t resulting;
    } cases[] = {
        {0, false, 1048576}, {1048575, false, 1048576}, {4 * 1048576, true, 4 * 1048576}, {1048576, true, 1048576},
    };
    for (const auto& resize : cases) {
        EXPECT_EQ(manager.SetTempAllocatorSize(resize.size), resize.accepted) << resize.size;
        EXPECT_EQ(manager.TempAllocatorSize(), resize.resulting) << resize.size;
    }
}

TEST_F(ThreadTempAllocatorsTest, APendingResizeIsAppliedByTheThreadsFrameStepOnceEmpty)
{
    void* live = MemAlloc(100, 16, LabelTempThread, 0);
    // True means accepted, not applied: with `live` still in the stack the old size stays in
    // force.
    EXPECT_TRUE(manager.SetTempAllocatorSize(2 * 1048576));
    EXPECT_EQ(manager.TempAllocatorSize(), 1048576u);
    MemFree(live, LabelTempThread);
    manager.TempFrameMaintenance();
    EXPECT_EQ(manager.TempAllocatorSize(), 2u * 1048576);
}

TEST(ThreadTempAllocatorsBeforeSetUpTest, NoTemporaryAllocatorsMeansNoSizeAndNoResize)
{
    // The manager is shared by the whole process, and a fixture test run earlier would already
    // have set up the temporary allocators.
    InAFreshProcess([] {
        MemoryManager& manager = MemoryManager::Get();
        EXPECT_EQ(manager.TempAllocatorSize(), 0u);
        EXPECT_FALSE(manager.SetTempAllocatorSize(2 * 1048576));
    });
}

TEST_F(ThreadTempAllocatorsTest, ASecondInstanceIsReportedAsAnError)
{
    // Must exist before `second`, because the report comes from the constructor. The first
    // instance is the one that SetUp has brought up.
    MemoryReportCapture reports;
    ThreadTempAllocators second("SecondThreadTempAllocators");
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Taken()[0].mode, 1u);
}

}  // namespace
