/*
 * Serves power-of-two blocks by splitting larger free ones and joins them again when they come
 * back. A request becomes a level; if no set bit can be claimed there, the search climbs and
 * halves a larger block on the way down. A release goes the other way, merging upwards while the
 * buddy is free. Both paths share the per-level words, where the bits decide ownership and the
 * counts and hints just steer the scan. Until Construct has run, Allocate returns InvalidHandle
 * and Free does nothing.
 */
#include "graphics/buddy_allocator.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"

namespace {

uint64_t NextPowerOfTwo(uint64_t value) { return std::bit_ceil(std::max<uint64_t>(value, 1)); }

uint8_t Log2(uint64_t powerOfTwo) { return static_cast<uint8_t>(std::countr_zero(powerOfTwo)); }

}  // namespace

void BuddyAllocator::Construct(MemoryLabel memoryLabel, uint32_t minSize, uint32_t maxSize, uint32_t topCount)
{
    // Runs before label is replaced, because Destroy gives the old records back under the label
    // they were allocated with.
    Destroy();
    label = memoryLabel;
    uint64_t min = NextPowerOfTwo(minSize);
    uint64_t max = NextPowerOfTwo(std::max<uint64_t>(maxSize, min));
    uint64_t top = std::max<uint32_t>(topCount, 1);
    // Offsets live in 26 bits: a larger range would write offsets into the level bits.
    if (NextPowerOfTwo(max * top) > MaxRange) {
        char message[200];
        std::snprintf(message, sizeof(message),
                      "BuddyAllocator: %llu blocks of %llu bytes exceed the 64 MB a handle can address; the range "
                      "is reduced to fit",
                      static_cast<unsigned long long>(top), static_cast<unsigned long long>(max));
        ReportAt(message, ReportMode::Error);
        max = std::min<uint64_t>(max, MaxRange);
        min = std::min(min, max);
        // With max capped, a single block is sure to fit, so the loop ends in range. For 16 MB
        // blocks and a count of 5, 80 MB rounds up to 128 MB and is too large; at 4 the range is
        // exactly 64 MB.
        while (top > 1 && NextPowerOfTwo(max * top) > MaxRange)
            --top;
    }
    minBlock = static_cast<uint32_t>(min);
    maxBlock = static_cast<uint32_t>(max);
    topBlocks = static_cast<uint32_t>(top);
    minShift = Log2(min);
    maxShift = Log2(max);
    topLevel = static_cast<uint8_t>(maxShift - minShift);

    // The bitmaps cover the rounded range. With min 256, max 1024 and 3 top blocks, 3072 rounds to
    // 4096, giving 16, 8 and 4 blocks on levels 0 to 2.
    const uint64_t units = NextPowerOfTwo(max * top) / min;
    levels = static_cast<Level*>(MemAlloc(sizeof(Level) * (topLevel + 1u), alignof(Level), label, 0));
    for (uint32_t level = 0; level <= topLevel; ++level) {
        const uint32_t blocks = static_cast<uint32_t>(units >> level);
        const uint32_t wordCount = (blocks + 31) / 32;
        auto* words = static_cast<std::atomic<uint32_t>*>(
            MemAlloc(sizeof(std::atomic<uint32_t>) * wordCount, alignof(std::atomic<uint32_t>), label, 0));
        for (uint32_t word = 0; word < wordCount; ++word)
            new (&words[word]) std::atomic<uint32_t>(0);
        Level* record = new (&levels[level]) Level{words, wordCount, blocks, {0}, {0}};
        (void)record;
    }
    // In that example top index 3 has a bit that stays clear here, so offsets from 3072 up are not
    // handed out. Lower levels start empty and fill through splits.
    for (uint32_t index = 0; index < topBlocks; ++index)
        MarkFree(topLevel, index);
}

void BuddyAllocator::Destroy()
{
    if (levels == nullptr)
        return;
    for (uint32_t level = 0; level <= topLevel; ++level)
        MemFree(levels[level].words, label);
    MemFree(levels, label);
    levels = nullptr;
}

uint32_t BuddyAllocator::FreeBlockCount(uint32_t level) const
{
    if (levels == nullptr || level > topLevel)
        return 0;
    uint32_t count = 0;
    for (uint32_t word = 0; word < levels[level].wordCount; ++word)
        count += static_cast<uint32_t>(std::popcount(levels[level].words[word].load(std::memory_order_acquire)));
    return count;
}

// The bit is set before the count is raised, so another thread may take the block and subtract
// first. The signed count can then dip below zero for a moment.
void BuddyAllocator::MarkFree(uint32_t level, uint32_t index)
{
    Level& record = levels[level];
    record.words[index / 32].fetch_or(1u << (index % 32), std::memory_order_acq_rel);
    record.freeCount.fetch_add(1, std::memory_order_acq_rel);
    record.hint.store(index / 32, std::memory_order_relaxed);
}

int64_t BuddyAllocator::TakeBlock(uint32_t level)
{
    if (level > topLevel)
        return -1;
    Level& record = levels[level];
    // The free count only lets a level with nothing free skip its scan; the bits decide.
    if (record.freeCount.load(std::memory_order_acquire) > 0) {
        const uint32_t hint = record.hint.load(std::memory_order_relaxed) % record.wordCount;
        // Step 0 tries the hinted word, then steps 1 to wordCount visit words 0 to wordCount - 1,
        // so a stale hint costs time but skips no word.
        for (uint32_t step = 0; step <= record.wordCount; ++step) {
            const uint32_t word = step == 0 ? hint : step - 1;
            std::atomic<uint32_t>& bits = record.words[word];
            uint32_t seen = bits.load(std::memory_order_acquire);
            while (seen != 0) {
                const uint32_t lowest = seen & (~seen + 1);
                if (bits.compare_exchange_weak(seen, seen & ~lowest, std::memory_order_acq_rel)) {
                    record.freeCount.fetch_sub(1, std::memory_order_acq_rel);
                    return int64_t(word) * 32 + std::countr_zero(lowest);
                }
            }
        }
    }
    // Parent p covers blocks 2p and 2p + 1 here. Taking parent 3 marks block 7 free and returns
    // block 6; past the top level the recursion ends with -1.
    const int64_t parent = TakeBlock(level + 1);
    if (parent < 0)
        return -1;
    MarkFree(level, static_cast<uint32_t>(parent * 2 + 1));
    return parent * 2;
}

// With min 256, a size of 300 rounds to 512, and 9 - 8 gives level 1. Block 3 there has offset 3
// << 9 = 1536 and level bits 2. Size 0 gets a min block.
uint32_t BuddyAllocator::Allocate(uint32_t size)
{
    if (levels == nullptr)
        return InvalidHandle;
    const uint32_t level = size <= minBlock ? 0 : Log2(NextPowerOfTwo(size)) - minShift;
    if (level > topLevel)
        return InvalidHandle;
    const int64_t index = TakeBlock(level);
    if (index < 0)
        return InvalidHandle;
    return (static_cast<uint32_t>(index) << (level + minShift)) | ((level + 1) << LevelShift);
}

bool BuddyAllocator::Decode(uint32_t handle, uint32_t& level, uint32_t& index) const
{
    const uint32_t levelBits = handle >> LevelShift;
    // InvalidHandle is refused here as well: its level bits are 63, while the top level is at most
    // 26.
    if (levels == nullptr || levelBits == 0 || levelBits - 1 > topLevel)
        return false;
    level = levelBits - 1;
    index = (handle & OffsetMask) >> (level + minShift);
    return index < levels[level].blockCount;
}

void BuddyAllocator::Free(uint32_t handle)
{
    uint32_t level = 0;
    uint32_t index = 0;
    if (!Decode(handle, level, index))
        return;
    while (level < topLevel) {
        Level& record = levels[level];
        std::atomic<uint32_t>& bits = record.words[index / 32];
        const uint32_t own = 1u << (index % 32);
        const uint32_t buddy = 1u << ((index ^ 1) % 32);
        uint32_t seen = bits.load(std::memory_order_acquire);
        bool merged = false;
        // The block and its buddy share the word: one exchange either takes the free buddy
        // (the pair merges one level up) or marks this block free.
        while (true) {
            merged = (seen & buddy) != 0;
            const uint32_t next = merged ? (seen & ~buddy) : (seen | own);
            if (bits.compare_exchange_weak(seen, next, std::memory_order_acq_rel))
                break;
        }
        if (!merged) {
            record.freeCount.fetch_add(1, std::memory_order_acq_rel);
            record.hint.store(index / 32, std::memory_order_relaxed);
            return;
        }
        // The merge used up the buddy's free bit, so the count drops by one, and this block's own
        // bit was not set. The pair goes on as one block: 6 and 7 become index 3 a level up.
        record.freeCount.fetch_sub(1, std::memory_order_acq_rel);
        index >>= 1;
        ++level;
    }
    MarkFree(topLevel, index);
}

uint32_t BuddyAllocator::BlockSize(uint32_t handle) const
{
    uint32_t level = 0;
    uint32_t index = 0;
    if (!Decode(handle, level, index))
        return 0;
    return 1u << (level + minShift);
}
