#include "core/memory/size_class_allocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "memory_test_support.h"

namespace {

constexpr uint32_t LargeBlockSize = 4 * 1048576;
// Pages 1 to 254 of a 4 MB block hold slots.
constexpr uint32_t PagesPerBlock = 254;

uintptr_t PageOf(const void* slot) { return reinterpret_cast<uintptr_t>(slot) & ~uintptr_t(16383); }

// The placement logic itself: instances built without the sanitizer pass-through, as the
// release build makes them.
class SizeClassAllocatorTest : public ::testing::Test {
protected:
    void SetUp() override { StartMainThreadMemory(); }
    SizeClassAllocator allocator{16, 8, LargeBlockSize, 1, "bucket", false};
};

TEST_F(SizeClassAllocatorTest, SizesMapToClassesOfSixteenByteStepsUpTo128)
{
    const struct {
        size_t size;
        size_t alignment;
        size_t slotSize;  // 0: refused
    } cases[] = {
        {0, 16, 16},   {1, 16, 16},   {16, 16, 16},  {17, 16, 32},  {32, 8, 32}, {33, 1, 48},
        {100, 16, 112}, {128, 16, 128}, {129, 16, 0}, {16, 32, 0},  {4096, 16, 0},
    };
    for (const auto& request : cases) {
        void* slot = allocator.Allocate(request.size, request.alignment);
        if (request.slotSize == 0) {
            EXPECT_EQ(slot, nullptr) << request.size << " / " << request.alignment;
            continue;
        }
        ASSERT_NE(slot, nullptr) << request.size;
        EXPECT_EQ(allocator.GetPtrSize(slot), request.slotSize) << request.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(slot) % 16, 0u);
        EXPECT_TRUE(allocator.Contains(slot));
        EXPECT_TRUE(allocator.TryDeallocate(slot));
    }
    EXPECT_EQ(allocator.LargestSize(), 128u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
}

TEST_F(SizeClassAllocatorTest, APageHoldsItsSlotsAfterASixteenByteHeader)
{
    EXPECT_EQ(SizeClassAllocator::SlotsPerPage(16), 1023u);
    EXPECT_EQ(SizeClassAllocator::SlotsPerPage(128), 127u);
    for (const uint32_t slotSize : {16u, 128u}) {
        const uint32_t perPage = SizeClassAllocator::SlotsPerPage(slotSize);
        std::set<uintptr_t> offsets;
        uintptr_t page = 0;
        for (uint32_t index = 0; index < perPage; ++index) {
            void* slot = allocator.Allocate(slotSize, 16);
            ASSERT_NE(slot, nullptr);
            if (index == 0)
                page = PageOf(slot);
            ASSERT_EQ(PageOf(slot), page) << "slot " << index;
            const uintptr_t offset = reinterpret_cast<uintptr_t>(slot) - page;
            EXPECT_EQ((offset - 16) % slotSize, 0u);
            offsets.insert(offset);
        }
        EXPECT_EQ(offsets.size(), perPage);
        EXPECT_EQ(*offsets.begin(), 16u);
        EXPECT_LE(*offsets.rbegin() + slotSize, 16384u);
        // The next slot of the class needs a new page.
        EXPECT_NE(PageOf(allocator.Allocate(slotSize, 16)), page);
    }
}

TEST_F(SizeClassAllocatorTest, ReallocationStaysInTheSlotWhileItFitsAndMovesWithTheSlotsBytes)
{
    char* slot = static_cast<char*>(allocator.Allocate(20, 16));
    for (int index = 0; index < 32; ++index)
        slot[index] = static_cast<char>('a' + index);
    EXPECT_EQ(allocator.Reallocate(slot, 30, 16), slot);
    char* moved = static_cast<char*>(allocator.Reallocate(slot, 40, 16));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, slot);
    EXPECT_EQ(allocator.GetPtrSize(moved), 48u);
    for (int index = 0; index < 32; ++index)
        ASSERT_EQ(moved[index], static_cast<char>('a' + index));
    EXPECT_EQ(allocator.GetAllocationCount(), 1u);

    // Too large for any class: null, and the block stays.
    EXPECT_EQ(allocator.Reallocate(moved, 200, 16), nullptr);
    EXPECT_EQ(moved[0], 'a');
    EXPECT_EQ(allocator.Reallocate(moved, 0, 16), nullptr);  // size 0 frees
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    void* fresh = allocator.Reallocate(nullptr, 60, 16);
    EXPECT_EQ(allocator.GetPtrSize(fresh), 64u);
}

TEST_F(SizeClassAllocatorTest, PointersOutsideTheLargeBlockAreNotIts)
{
    alignas(16) char outside[64] = {};
    EXPECT_FALSE(allocator.Contains(outside));
    EXPECT_EQ(allocator.GetPtrSize(outside), 0u);
    EXPECT_FALSE(allocator.TryDeallocate(outside));
    EXPECT_FALSE(allocator.TryDeallocate(nullptr));
    EXPECT_EQ(allocator.Reallocate(outside, 16, 16), nullptr);
}

TEST_F(SizeClassAllocatorTest, StatisticsCountSlotsByTheirClassSize)
{
    EXPECT_EQ(allocator.GetReservedMemorySize(), LargeBlockSize);
    void* a = allocator.Allocate(1, 16);
    void* b = allocator.Allocate(100, 16);
    void* c = allocator.Allocate(100, 16);
    EXPECT_EQ(allocator.GetAllocationCount(), 3u);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 16u + 112u + 112u);
    allocator.Deallocate(b);
    allocator.Deallocate(c);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 16u);
    EXPECT_EQ(allocator.GetPeakAllocatedMemorySize(), 16u + 224u);
    allocator.Deallocate(a);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
}

TEST_F(SizeClassAllocatorTest, AClassThatExhaustedTheBlockAnswersNullWhileOthersServeTheirFreeSlots)
{
    void* small = allocator.Allocate(16, 16);  // class 0 takes the first page
    std::vector<void*> large;
    while (void* slot = allocator.Allocate(128, 16))
        large.push_back(slot);
    EXPECT_EQ(large.size(), size_t(PagesPerBlock - 1) * SizeClassAllocator::SlotsPerPage(128));
    EXPECT_EQ(allocator.GetReservedMemorySize(), LargeBlockSize);  // at most one block
    EXPECT_EQ(allocator.Allocate(128, 16), nullptr);

    // Class 0 still serves the rest of its page; class 1 never got a page.
    for (uint32_t index = 1; index < SizeClassAllocator::SlotsPerPage(16); ++index)
        ASSERT_NE(allocator.Allocate(16, 16), nullptr) << index;
    EXPECT_EQ(allocator.Allocate(16, 16), nullptr);
    EXPECT_EQ(allocator.Allocate(32, 16), nullptr);

    // Slots freed back to a class that cannot grow are still served.
    allocator.Deallocate(large.back());
    EXPECT_EQ(allocator.Allocate(128, 16), large.back());
    EXPECT_EQ(allocator.Allocate(128, 16), nullptr);
    allocator.Deallocate(small);
}

TEST_F(SizeClassAllocatorTest, EightThreadsNeverGetTheSameSlotTwice)
{
    constexpr int ThreadCount = 8;
    constexpr int Rounds = 300;
    constexpr int Held = 24;
    std::atomic<int> overlaps{0};
    std::atomic<bool> start{false};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < ThreadCount; ++thread) {
        threads.emplace_back([&, thread] {
            while (!start.load())
                std::this_thread::yield();
            uint64_t* slots[Held];
            for (int round = 0; round < Rounds; ++round) {
                for (int index = 0; index < Held; ++index) {
                    // Sizes 16 and 32 share two classes between all threads.
                    slots[index] = static_cast<uint64_t*>(allocator.Allocate(index % 2 == 0 ? 16 : 32, 16));
                    ASSERT_NE(slots[index], nullptr);
                    slots[index][0] = (uint64_t(thread) << 32) | uint64_t(round * Held + index);
                    slots[index][1] = ~slots[index][0];
                }
                for (int index = 0; index < Held; ++index) {
                    const uint64_t stamp = (uint64_t(thread) << 32) | uint64_t(round * Held + index);
                    if (slots[index][0] != stamp || slots[index][1] != ~stamp)
                        overlaps.fetch_add(1);
                    allocator.Deallocate(slots[index]);
                }
            }
        });
    }
    start.store(true);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
}

// Blocks taken on one thread and freed on another travel through the freeing thread's list;
// once every thread has ended, the class hands out each of its slots exactly once more.
TEST_F(SizeClassAllocatorTest, BlocksFreedOnOtherThreadsAreNeitherLostNorFreedTwice)
{
    constexpr int PairCount = 4;
    constexpr int BlocksPerPair = 20000;
    struct Handoff {
        std::mutex mutex;
        std::vector<void*> blocks;
        bool done = false;
    };
    std::vector<Handoff> handoffs(PairCount);
    std::vector<std::thread> threads;
    for (int pair = 0; pair < PairCount; ++pair) {
        Handoff& handoff = handoffs[size_t(pair)];
        threads.emplace_back([&] {
            for (int index = 0; index < BlocksPerPair; ++index) {
                void* block = allocator.Allocate(16, 16);
                ASSERT_NE(block, nullptr);
                std::lock_guard<std::mutex> lock(handoff.mutex);
                handoff.blocks.push_back(block);
            }
            std::lock_guard<std::mutex> lock(handoff.mutex);
            handoff.done = true;
        });
        threads.emplace_back([&] {
            for (;;) {
                std::vector<void*> taken;
                bool done;
                {
                    std::lock_guard<std::mutex> lock(handoff.mutex);
                    taken.swap(handoff.blocks);
                    done = handoff.done;
                }
                for (void* block : taken)
                    allocator.Deallocate(block);
                if (done && taken.empty())
                    return;
                std::this_thread::yield();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);

    // The class may take every page of the block; each slot comes back exactly once.
    std::set<void*> slots;
    while (void* slot = allocator.Allocate(16, 16))
        ASSERT_TRUE(slots.insert(slot).second) << "slot handed out twice";
    EXPECT_EQ(slots.size(), size_t(PagesPerBlock) * SizeClassAllocator::SlotsPerPage(16));
    EXPECT_EQ(allocator.GetAllocationCount(), slots.size());
    for (void* slot : slots)
        allocator.Deallocate(slot);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
}

// A thread's free list of a class stays bounded: what it frees beyond two batches goes back
// to the shared part, where another thread takes it without a new page.
TEST_F(SizeClassAllocatorTest, ListsAboveTwoBatchesGiveSlotsBackToOtherThreads)
{
    std::vector<void*> blocks;
    std::thread taker([&] {
        for (uint32_t index = 0; index < SizeClassAllocator::SlotsPerPage(128); ++index)
            blocks.push_back(allocator.Allocate(128, 16));
    });
    taker.join();
    for (void* block : blocks)
        allocator.Deallocate(block);
    allocator.ThreadCleanup();
    // One page serves every slot again, on yet another thread.
    std::thread again([&] {
        std::set<uintptr_t> pages;
        for (uint32_t index = 0; index < SizeClassAllocator::SlotsPerPage(128); ++index)
            pages.insert(PageOf(allocator.Allocate(128, 16)));
        EXPECT_EQ(pages.size(), 1u);
    });
    again.join();
    EXPECT_EQ(allocator.GetAllocationCount(), SizeClassAllocator::SlotsPerPage(128));
}

// One thread using more allocators than it keeps lists for hands the oldest entry's slots
// back, and every allocator keeps exact counts.
TEST(SizeClassAllocatorLifetimeTest, AThreadUsingManyAllocatorsKeepsEachOnesCounts)
{
    StartMainThreadMemory();
    constexpr uint32_t Count = SizeClassAllocator::ThreadCacheEntries + 2;
    std::vector<std::unique_ptr<SizeClassAllocator>> allocators;
    for (uint32_t index = 0; index < Count; ++index)
        allocators.push_back(std::make_unique<SizeClassAllocator>(16, 8, LargeBlockSize, 1, "bucket", false));
    std::vector<std::pair<SizeClassAllocator*, void*>> blocks;
    for (int round = 0; round < 3; ++round) {
        for (auto& allocator : allocators)
            blocks.emplace_back(allocator.get(), allocator->Allocate(48, 16));
    }
    for (auto& allocator : allocators)
        EXPECT_EQ(allocator->GetAllocationCount(), 3u);
    for (auto& [owner, block] : blocks)
        owner->Deallocate(block);
    for (auto& allocator : allocators)
        EXPECT_EQ(allocator->GetAllocationCount(), 0u);
}

TEST(SizeClassAllocatorLifetimeTest, DestructionReturnsTheLargeBlock)
{
    StartMainThreadMemory();
    // A first allocator lets the engine heaps that hold the class records and tables grow to
    // what one allocator needs; they keep that room, which is not this allocator's to return.
    auto makeAndDestroy = [] {
        SizeClassAllocator allocator(16, 8, LargeBlockSize, 1, "bucket", false);
        allocator.Allocate(64, 16);  // left alive
    };
    makeAndDestroy();
    const uint64_t before = SystemMemoryCounter();
    {
        SizeClassAllocator allocator(16, 8, LargeBlockSize, 1, "bucket", false);
        EXPECT_GE(SystemMemoryCounter(), before + LargeBlockSize);
        allocator.Allocate(64, 16);  // left alive
    }
    // The block, the class records and the tables (LabelCoreRecords and Label68) are all given
    // back.
    EXPECT_EQ(SystemMemoryCounter(), before);
}

TEST(SizeClassAllocatorLifetimeTest, WithoutItsFirstBlockOrInPassThroughNothingIsServed)
{
    StartMainThreadMemory();
    {
        SystemAllocRefusal refusal(LargeBlockSize);
        SizeClassAllocator allocator(16, 8, LargeBlockSize, 1, "bucket", false);
        EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
        EXPECT_EQ(allocator.Allocate(16, 16), nullptr);
    }
    SizeClassAllocator passThrough(16, 8, LargeBlockSize, 1, "bucket", true);
    EXPECT_EQ(passThrough.GetReservedMemorySize(), 0u);
    EXPECT_EQ(passThrough.Allocate(16, 16), nullptr);
    EXPECT_EQ(passThrough.LargestSize(), 128u);
}

}  // namespace
