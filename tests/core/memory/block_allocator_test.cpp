/*
 * Checks an allocator that hands out separate 128-byte aligned blocks, records each one and frees
 * them together, up to a fixed limit of 8192. The tests keep the returned pointers themselves and
 * ask the AddressSanitizer probe about them after FreeAll, so a block that was lost from the
 * records shows up as not freed.
 */
#include "core/memory/block_allocator.h"
#include "core/memory/memory_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "tests/core/memory/freed_block_probe.h"

namespace {

// The allocator holds 8192 block pointers; keep it off the test's stack.
std::unique_ptr<BlockAllocator> MakeAllocator() { return std::make_unique<BlockAllocator>("render data", LabelCoreRecords); }

}  // namespace

TEST(BlockAllocator, BlocksAreAlignedTo128AndCounted)
{
    auto allocator = MakeAllocator();
    EXPECT_EQ(allocator->BlockCount(), 0);
    for (uint32_t size : {1u, 100u, 32768u}) {
        void* block = allocator->AllocateBlock(size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 128, 0u);
        // Writes every requested byte, so a block shorter than its size can be caught by a memory
        // checker.
        std::fill_n(static_cast<uint8_t*>(block), size, uint8_t(0x33));
    }
    EXPECT_EQ(allocator->BlockCount(), 3);
    EXPECT_EQ(allocator->Label(), LabelCoreRecords);
}

TEST(BlockAllocator, The8193rdBlockIsRefusedAndFreeAllFreesExactly8192)
{
    // Without the sanitizer the probe answers false for every block and the freed count would be
    // 0, so the test is skipped there.
    REQUIRE_FREED_BLOCK_PROBE();
    auto allocator = MakeAllocator();
    std::vector<void*> blocks;
    for (int32_t index = 0; index < BlockAllocator::MaxBlocks; ++index) {
        void* block = allocator->AllocateBlock(16);
        ASSERT_NE(block, nullptr) << index;
        blocks.push_back(block);
    }
    // Asked twice because a refused request must not move the count: it stays at 8192 and FreeAll
    // has no extra entry to free.
    EXPECT_EQ(allocator->AllocateBlock(16), nullptr);
    EXPECT_EQ(allocator->AllocateBlock(16), nullptr);
    EXPECT_EQ(allocator->BlockCount(), 8192);

    allocator->FreeAll();
    EXPECT_EQ(allocator->BlockCount(), 0);
    EXPECT_EQ(std::count_if(blocks.begin(), blocks.end(), BlockIsFreed), 8192);

    // The allocator serves again after being emptied.
    void* again = allocator->AllocateBlock(16);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(allocator->BlockCount(), 1);
}

TEST(BlockAllocator, ConcurrentCallersEachGetTheirOwnBlock)
{
    REQUIRE_FREED_BLOCK_PROBE();
    // The manager is built by the first allocation, which must come before other threads allocate.
    auto allocator = MakeAllocator();
    MemFree(MemAlloc(1, 16, LabelCoreRecords, 0), LabelCoreRecords);
    constexpr int ThreadCount = 4;
    constexpr int BlocksPerThread = 500;
    // Sized before the threads start, and each thread appends only to its own inner vector, so the
    // test needs no lock.
    std::vector<std::vector<void*>> taken(ThreadCount);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < ThreadCount; ++thread) {
        threads.emplace_back([&allocator, &taken, thread] {
            for (int index = 0; index < BlocksPerThread; ++index)
                taken[thread].push_back(allocator->AllocateBlock(64));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // 4 threads with 500 blocks each make 2000; two callers given the same index would lose one of
    // them.
    EXPECT_EQ(allocator->BlockCount(), ThreadCount * BlocksPerThread);

    std::vector<void*> all;
    for (const std::vector<void*>& blocks : taken)
        all.insert(all.end(), blocks.begin(), blocks.end());
    allocator->FreeAll();
    // Every block was recorded at its own index, so every one is freed exactly once.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), BlockIsFreed), ThreadCount * BlocksPerThread);
}
