/*
 * Exercises a heap that serves smaller requests from pools of one block size and sends larger ones
 * straight to the system, checking both the blocks and the figures kept about them. The fixture
 * starts the main thread's memory, then each test builds its own heap and compares pool count,
 * reserved size and allocated size as blocks come and go. Fill and Holds work as a pair that shows
 * whether bytes survive a reallocation. SystemAllocRefusal makes the system turn down large sizes
 * while it is in scope, and OnAnotherThread shows that a failed call has let go of the heap's
 * lock.
 */
#include "core/memory/pooled_heap_allocator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/size_class_allocator.h"
#include "memory_test_support.h"

namespace {

constexpr uint32_t Megabyte = 1048576;

// Pools, TLSF and the large-allocation header are tested on heaps built without the
// sanitizer pass-through, as the release build makes them.
class PooledHeapTest : public ::testing::Test {
protected:
    void SetUp() override { StartMainThreadMemory(); }
};

// The pattern depends only on the index, so Holds may check a shorter length than was filled. Its
// period of 251 exposes data shifted by 256 bytes: index 256 holds 5, where a plain byte counter
// would be back at 0.
void Fill(void* block, size_t size)
{
    for (size_t index = 0; index < size; ++index)
        static_cast<unsigned char*>(block)[index] = static_cast<unsigned char>(index % 251);
}

bool Holds(const void* block, size_t size)
{
    for (size_t index = 0; index < size; ++index) {
        if (static_cast<const unsigned char*>(block)[index] != static_cast<unsigned char>(index % 251))
            return false;
    }
    return true;
}

// Runs the call on another thread; a call that does not return within seconds ends the test
// process (it could only be blocked on a lock that was never released).
template <class Call>
auto OnAnotherThread(Call call)
{
    std::packaged_task<decltype(call())()> task(call);
    // The future must be taken before the task is moved into the thread, as a moved-from task has
    // no shared state.
    auto result = task.get_future();
    std::thread worker(std::move(task));
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the other thread stayed blocked";
        // Joining would wait for ever, and destroying a joinable std::thread calls std::terminate,
        // so the process ends here without running destructors.
        std::_Exit(1);
    }
    worker.join();
    return result.get();
}

TEST_F(PooledHeapTest, PoolBlocksCountTheirTlsfSizeAndAPoolGoesBackWithItsLastBlock)
{
    PooledHeapAllocator heap(Megabyte, 0, false, nullptr, "heap", false);
    void* a = heap.Allocate(100, 16);
    void* b = heap.Allocate(5000, 64);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
    EXPECT_EQ(heap.PoolCount(), 1);
    EXPECT_EQ(heap.GetReservedMemorySize(), Megabyte);
    // 100 is rounded up to a multiple of 16, 7 * 16 = 112: the size reported is the adjusted one,
    // not the one asked for.
    EXPECT_EQ(heap.GetPtrSize(a), 112u);
    // 5000 at alignment 64 is 5056, raised to the 128-byte step of its power of two.
    EXPECT_EQ(heap.GetPtrSize(b), 5120u);
    // The total adds adjusted sizes, 5232, not the 5100 bytes requested.
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 112u + 5120u);
    EXPECT_TRUE(heap.Contains(static_cast<char*>(a) + 50));
    EXPECT_TRUE(heap.CheckIntegrity());

    heap.Deallocate(a);
    EXPECT_EQ(heap.GetReservedMemorySize(), Megabyte);
    EXPECT_TRUE(heap.TryDeallocate(b));
    EXPECT_EQ(heap.PoolCount(), 0);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetAllocationCount(), 0u);
    EXPECT_EQ(heap.GetPeakAllocatedMemorySize(), 112u + 5120u);
    EXPECT_FALSE(heap.Contains(b));
    EXPECT_TRUE(heap.TryDeallocate(nullptr));
}

// The second constructor argument, 1024 here, divides requests by their adjusted size: 1008 is
// below it, 1024 is not. The two sides do not share pools, so two small blocks already need two.
TEST_F(PooledHeapTest, RequestsBelowTheSplitKeepToTheirOwnPools)
{
    PooledHeapAllocator heap(Megabyte, 1024, true, nullptr, "heap", false);
    void* small = heap.Allocate(1000, 16);  // adjusted to 1008
    void* large = heap.Allocate(1024, 16);
    EXPECT_EQ(heap.PoolCount(), 2);
    heap.Deallocate(large);
    EXPECT_EQ(heap.PoolCount(), 1);
    // 1009 bytes are adjusted to 1024, at the split: the large list, which has no pool now.
    void* adjustedAboveSplit = heap.Allocate(1009, 16);
    EXPECT_EQ(heap.PoolCount(), 2);
    heap.Deallocate(adjustedAboveSplit);
    heap.Deallocate(small);
    EXPECT_EQ(heap.PoolCount(), 0);
}

TEST_F(PooledHeapTest, AQuarterOfTheBlockSizeTriesOnlyTheFrontPoolThenTheLargePath)
{
    PooledHeapAllocator heap(Megabyte, 0, false, nullptr, "heap", false);
    constexpr size_t Quarter = Megabyte / 4;
    // 4 * 250000 takes 1000000 of the pool's 1048576 bytes; the 48576 left cannot hold a fifth,
    // which therefore opens a new pool.
    constexpr size_t Filling = 250000;  // four of them fill a pool
    std::vector<void*> first, second;
    for (int index = 0; index < 4; ++index)
        first.push_back(heap.Allocate(Filling, 16));
    EXPECT_EQ(heap.PoolCount(), 1);
    for (int index = 0; index < 4; ++index)
        second.push_back(heap.Allocate(Filling, 16));  // a second pool, now at the front
    EXPECT_EQ(heap.PoolCount(), 2);
    // The first pool has room again, behind the full front pool.
    heap.Deallocate(first[0]);
    // One freed block leaves a gap of about 250000 bytes, too small for the 262143 requested
    // below; the two neighbours have to merge to serve it.
    heap.Deallocate(first[1]);
    const size_t reserved = heap.GetReservedMemorySize();

    // 262144 is exactly a quarter of the pool size. The front pool is full and the one behind it
    // is not tried, so the reserved size grows by this request alone.
    void* quarter = heap.Allocate(Quarter, 16);
    ASSERT_NE(quarter, nullptr);
    EXPECT_EQ(heap.GetReservedMemorySize(), reserved + Quarter);  // a large allocation
    EXPECT_EQ(heap.GetPtrSize(quarter), Quarter);

    void* below = heap.Allocate(Quarter - 1, 16);  // searches every pool: the first serves it
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(heap.GetReservedMemorySize(), reserved + Quarter);
    EXPECT_EQ(heap.PoolCount(), 2);
    EXPECT_GE(heap.GetPtrSize(below), Quarter);
    EXPECT_TRUE(heap.CheckIntegrity());
}

TEST_F(PooledHeapTest, ABlockSizeOrMoreIsALargeAllocationOfExactlyTheRequestedSize)
{
    PooledHeapAllocator heap(Megabyte, 0, false, nullptr, "heap", false);
    const struct {
        size_t size;
        size_t alignment;
    } cases[] = {{Megabyte, 16}, {Megabyte + 5, 4096}, {3 * Megabyte + 1, 64}};
    size_t requested = 0;
    size_t overhead = 0;
    for (const auto& request : cases) {
        char* block = static_cast<char*>(heap.Allocate(request.size, request.alignment));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % request.alignment, 0u);
        EXPECT_EQ(heap.GetPtrSize(block), request.size);
        Fill(block, request.size);  // the whole request is usable
        EXPECT_TRUE(heap.Contains(block + request.size - 1));
        EXPECT_FALSE(heap.TryDeallocate(block + 16));  // not the start of the block
        EXPECT_EQ(heap.GetPtrSize(block + 16), 0u);
        requested += request.size;
        // Each large block costs its alignment on top of the request, here 16 + 4096 + 64 = 4176
        // bytes in all, which the reserved size leaves out.
        overhead += request.alignment;
    }
    EXPECT_EQ(heap.PoolCount(), 0);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), requested);
    EXPECT_EQ(heap.GetReservedMemorySize(), requested);
    EXPECT_EQ(heap.GetOverheadSize(), overhead);
    EXPECT_EQ(heap.GetAllocationCount(), 3u);
}

TEST_F(PooledHeapTest, ARefusedPoolBlockIsHalvedWhileTwiceTheRequestStaysBelowIt)
{
    PooledHeapAllocator heap(4 * Megabyte, 0, false, nullptr, "heap", false);
    {
        // System requests of 2 MB and more are refused in this scope. After 4 MB and 2 MB fail, 1
        // MB is still tried because 2 * 300000 = 600000 stays below 1048576.
        SystemAllocRefusal refusal(2 * Megabyte);
        void* block = heap.Allocate(300000, 16);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(refusal.AskedSizes(), (std::vector<size_t>{4 * Megabyte, 2 * Megabyte, Megabyte}));
        EXPECT_EQ(heap.GetReservedMemorySize(), Megabyte);
        // This gives the pool back. Left in place, its more than 700000 free bytes could serve the
        // 600000 of the next scope without asking the system.
        heap.Deallocate(block);
    }
    {
        SystemAllocRefusal refusal(Megabyte);
        void* block = heap.Allocate(600000, 16);  // twice it passes 1 MB: no 1 MB pool
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(refusal.AskedSizes(), (std::vector<size_t>{4 * Megabyte, 2 * Megabyte, 600016}));
        EXPECT_EQ(heap.GetPtrSize(block), 600000u);
        EXPECT_EQ(heap.PoolCount(), 0);
    }
}

TEST_F(PooledHeapTest, ARefusedLargeAllocationIsTriedFiveTimesWithLoggedRetriesAndReleasesTheLock)
{
    PooledHeapAllocator heap(Megabyte, 0, true, nullptr, "heap", false);
    MemoryReportCapture reports;
    {
        SystemAllocRefusal refusal(Megabyte);
        EXPECT_EQ(heap.Allocate(2 * Megabyte, 16), nullptr);
        // Five equal requests of 2097168 bytes: nothing is halved here, since a large block has to
        // hold the whole request.
        EXPECT_EQ(refusal.AskedSizes(), std::vector<size_t>(5, 2 * Megabyte + 16));
    }
    const std::vector<CapturedReport> taken = reports.Taken();
    ASSERT_EQ(taken.size(), 5u);
    // Attempts 1 to 4 each log a retry naming the caller's 2097152 bytes, without the 16 added for
    // alignment. The fifth failure produces the closing report checked after the loop.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        EXPECT_EQ(taken[attempt - 1].mode, 4u);
        EXPECT_NE(taken[attempt - 1].message.find("2097152 bytes"), std::string::npos);
        EXPECT_NE(taken[attempt - 1].message.find("attempt " + std::to_string(attempt)), std::string::npos);
    }
    EXPECT_NE(taken[4].message.find("2097152 bytes"), std::string::npos);
    EXPECT_EQ(heap.GetAllocationCount(), 0u);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    // The refusal has ended, so a pool can be had again. Another thread makes the call because a
    // lock that admits its owner twice would hide that the failed call had kept it.
    EXPECT_NE(OnAnotherThread([&] { return heap.Allocate(64, 16); }), nullptr);
}

// Each case gives null and exactly one report, with no retries. Cut to 32 bits, 1 << 33 would turn
// into 0, so size and alignment both have to be checked at full width.
TEST_F(PooledHeapTest, ASizeOverflowIsReportedAsAnErrorAndReleasesTheLock)
{
    PooledHeapAllocator heap(Megabyte, 0, true, nullptr, "heap", false);
    const struct {
        size_t size;
        size_t alignment;
    } cases[] = {{4294000000u, 16}, {4294967295u, 16}, {size_t(1) << 33, 16}, {100, size_t(1) << 33}};
    for (const auto& request : cases) {
        MemoryReportCapture reports;
        EXPECT_EQ(heap.Allocate(request.size, request.alignment), nullptr) << request.size;
        ASSERT_EQ(reports.Count(), 1u) << request.size;
        EXPECT_EQ(reports.Taken()[0].mode, 17u);
    }
    EXPECT_NE(OnAnotherThread([&] { return heap.Allocate(64, 16); }), nullptr);
}

TEST_F(PooledHeapTest, ReallocationGrowsInItsPoolAndMovesBetweenPoolAndLargePath)
{
    PooledHeapAllocator heap(Megabyte, 0, false, nullptr, "heap", false);
    char* block = static_cast<char*>(heap.Allocate(1000, 16));
    Fill(block, 1000);
    EXPECT_EQ(heap.Reallocate(block, 3000, 16), block);  // the rest of the pool follows it
    EXPECT_GE(heap.GetPtrSize(block), 3000u);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), heap.GetPtrSize(block));
    EXPECT_EQ(heap.GetAllocationCount(), 1u);

    char* large = static_cast<char*>(heap.Reallocate(block, 2 * Megabyte, 16));
    ASSERT_NE(large, nullptr);
    // Only the 1000 bytes written by Fill are defined; the rest of the grown block has no expected
    // content.
    EXPECT_TRUE(Holds(large, 1000));
    EXPECT_EQ(heap.PoolCount(), 0);  // the pool left with its only block
    EXPECT_EQ(heap.GetPtrSize(large), 2u * Megabyte);

    char* back = static_cast<char*>(heap.Reallocate(large, 500, 16));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(Holds(back, 500));
    EXPECT_EQ(heap.PoolCount(), 1);
    EXPECT_EQ(heap.GetReservedMemorySize(), Megabyte);
    EXPECT_EQ(heap.GetAllocationCount(), 1u);
}

TEST_F(PooledHeapTest, ALargeAllocationReallocatedSmallerMovesAndCopiesTheNewSize)
{
    PooledHeapAllocator heap(Megabyte, 0, false, nullptr, "heap", false);
    char* block = static_cast<char*>(heap.Allocate(3 * Megabyte, 16));
    Fill(block, 3 * Megabyte);
    // 1048676 is still above the block size, so the old and the new block are both large
    // allocations.
    const size_t smaller = Megabyte + 100;
    // At alignment 16 the new block ends where its system block ends: copying the old size
    // would run past it.
    char* moved = static_cast<char*>(heap.Reallocate(block, smaller, 16));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, block);
    EXPECT_EQ(heap.GetPtrSize(moved), smaller);
    EXPECT_TRUE(Holds(moved, smaller));
    EXPECT_EQ(heap.GetAllocatedMemorySize(), smaller);
    EXPECT_EQ(heap.GetReservedMemorySize(), smaller);
}

TEST_F(PooledHeapTest, AFailedReallocationKeepsTheOldBlock)
{
    PooledHeapAllocator heap(Megabyte, 0, false, nullptr, "heap", false);
    char* block = static_cast<char*>(heap.Allocate(2 * Megabyte, 16));
    Fill(block, 2 * Megabyte);
    {
        // Created after the first allocation, which asks for 2 MB itself and would otherwise be
        // refused.
        SystemAllocRefusal refusal(Megabyte);
        EXPECT_EQ(heap.Reallocate(block, 3 * Megabyte, 16), nullptr);
    }
    EXPECT_TRUE(Holds(block, 2 * Megabyte));
    EXPECT_EQ(heap.GetPtrSize(block), 2u * Megabyte);
    EXPECT_EQ(heap.GetAllocationCount(), 1u);
    alignas(16) char foreign[32];
    // An address the heap never handed out also yields null, even when it is aligned like a block.
    EXPECT_EQ(heap.Reallocate(foreign, 64, 16), nullptr);
}

TEST_F(PooledHeapTest, ChurnLeavesEveryPoolConsistent)
{
    PooledHeapAllocator heap(Megabyte, 1024, true, nullptr, "heap", false);
    std::mt19937 random(99);
    std::vector<std::pair<char*, size_t>> live;
    for (int step = 0; step < 2000; ++step) {
        // About two steps in three allocate, so the list tends to grow. An empty list also leads
        // here, because the other branch takes a remainder by live.size(), which must not be 0.
        if (random() % 3 != 0 || live.empty()) {
            const size_t size = 1 + random() % (random() % 10 == 0 ? 400000 : 3000);
            char* block = static_cast<char*>(heap.Allocate(size, size_t(16) << (random() % 3)));
            ASSERT_NE(block, nullptr);
            // Tags the block with the low byte of its size; the last byte is compared before
            // release, where a stray write from a neighbour would show.
            std::memset(block, static_cast<int>(size & 0xFF), size);
            live.emplace_back(block, size);
        } else {
            const size_t chosen = random() % live.size();
            const auto [block, size] = live[chosen];
            ASSERT_EQ(static_cast<unsigned char>(block[size - 1]), static_cast<unsigned char>(size & 0xFF));
            heap.Deallocate(block);
            live.erase(live.begin() + chosen);
        }
    }
    EXPECT_TRUE(heap.CheckIntegrity());
    EXPECT_EQ(heap.GetAllocationCount(), live.size());
    for (const auto& [block, size] : live)
        heap.Deallocate(block);
    EXPECT_EQ(heap.PoolCount(), 0);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

TEST_F(PooledHeapTest, ABucketAllocatorInFrontServesTheSmallBlocks)
{
    // Declared before the heap, so it is destroyed after it. Eight classes in steps of 16 serve
    // sizes up to 128.
    SizeClassAllocator bucket(16, 8, 4 * Megabyte, 1, "bucket", false);
    PooledHeapAllocator heap(Megabyte, 0, true, &bucket, "heap", false);
    char* small = static_cast<char*>(heap.Allocate(64, 16));
    EXPECT_TRUE(bucket.Contains(small));
    EXPECT_TRUE(heap.Contains(small));
    EXPECT_EQ(heap.GetPtrSize(small), 64u);
    EXPECT_FALSE(bucket.Contains(heap.Allocate(64, 32)));  // alignment above 16
    // The heap counts only its own blocks: the one at alignment 32. The slot is counted by the
    // bucket.
    EXPECT_EQ(heap.GetAllocationCount(), 1u);

    Fill(small, 64);
    // 500 is past the bucket's largest class of 128, so the data moves into a pool and the slot
    // goes back.
    char* grown = static_cast<char*>(heap.Reallocate(small, 500, 16));
    EXPECT_FALSE(bucket.Contains(grown));
    EXPECT_TRUE(Holds(grown, 64));
    EXPECT_EQ(bucket.GetAllocationCount(), 0u);
    void* again = heap.Allocate(16, 16);
    EXPECT_TRUE(heap.TryDeallocate(again));
    EXPECT_EQ(bucket.GetAllocationCount(), 0u);
}

TEST_F(PooledHeapTest, DestructionReturnsEveryPoolAndLargeAllocation)
{
    // Read before the heap exists, so the comparison covers a pool on each side of the split and a
    // large allocation, none of them freed by hand.
    const uint64_t before = SystemMemoryCounter();
    {
        PooledHeapAllocator heap(Megabyte, 1024, false, nullptr, "heap", false);
        heap.Allocate(100, 16);
        heap.Allocate(5000, 16);
        heap.Allocate(2 * Megabyte, 16);
    }
    EXPECT_EQ(SystemMemoryCounter(), before);
}

TEST_F(PooledHeapTest, InPassThroughEveryBlockIsASystemBlockOfItsOwn)
{
    PooledHeapAllocator heap(Megabyte, 0, true, nullptr, "heap", true);
    char* block = static_cast<char*>(heap.Allocate(24, 16));
    EXPECT_EQ(heap.PoolCount(), 0);
    // The size is not rounded to 32, so the first byte past the request already lies outside the
    // system block.
    EXPECT_EQ(heap.GetPtrSize(block), 24u);
    EXPECT_EQ(heap.GetReservedMemorySize(), 24u);
    std::memcpy(block, "pass-through", 13);
    char* grown = static_cast<char*>(heap.Reallocate(block, 40, 16));
    EXPECT_EQ(heap.GetPtrSize(grown), 40u);
    EXPECT_STREQ(grown, "pass-through");
    heap.Deallocate(grown);
    EXPECT_FALSE(heap.Contains(grown));
    EXPECT_EQ(heap.GetAllocationCount(), 0u);
}

#if defined(__SANITIZE_ADDRESS__)
// Byte 24 is the first past the request. A pool block would be rounded up to 32 and the write
// would land inside it. EXPECT_DEATH runs the write in a child process, and volatile keeps the
// store from being dropped.
TEST_F(PooledHeapTest, InPassThroughAnOverflowIsCaught)
{
    PooledHeapAllocator heap(Megabyte, 0, true, nullptr, "heap", true);
    EXPECT_DEATH(
        {
            volatile char* block = static_cast<char*>(heap.Allocate(24, 16));
            block[24] = 1;
        },
        "heap-buffer-overflow");
}
#endif

}  // namespace
