#pragma once
// BuddyAllocator: hands out power-of-two ranges of one address range as 32-bit handles,
// without a lock. Blocks run from the min block (level 0) to the max block (the top level);
// the range holds topBlocks max blocks. A handle keeps level + 1 in bits 26 to 31 (0: not an
// allocation) and the block's byte offset in bits 0 to 25, so the range may not pass 2^26 bytes:
// Construct lowers the top-block count (and, if need be, the max block) until it fits, and
// reports that it did.
//
// Each level keeps one bit per block (set: free) in 32-bit words, a free count and a hint
// word. Every change is an atomic compare-exchange or add on those words, so Allocate and Free
// may run on any thread at once. A block and its buddy share one word, so a free that merges
// with its buddy or marks itself free decides in one compare-exchange. Construct and Destroy
// run alone.

#include <atomic>
#include <cstdint>

#include "core/memory/memory_label.h"

class BuddyAllocator {
public:
    static constexpr uint32_t InvalidHandle = 0xFFFFFFFFu;
    static constexpr uint32_t LevelShift = 26;
    static constexpr uint32_t OffsetMask = (1u << LevelShift) - 1;
    static constexpr uint64_t MaxRange = uint64_t(1) << LevelShift;

    BuddyAllocator() = default;
    ~BuddyAllocator() { Destroy(); }
    BuddyAllocator(const BuddyAllocator&) = delete;
    BuddyAllocator& operator=(const BuddyAllocator&) = delete;

    // Sizes round up to powers of two (min at least 1, max at least min); topCount at least 1.
    // The level records are allocated under label. Every top block starts free.
    void Construct(MemoryLabel label, uint32_t minSize, uint32_t maxSize, uint32_t topCount);
    void Destroy();

    // A handle of a block of at least size bytes, or InvalidHandle when none is free or the
    // size is above the max block.
    uint32_t Allocate(uint32_t size);
    // Gives a block back, merging it with its free buddies. A handle with level bits 0, a level
    // above the top level or an offset outside the range is ignored.
    void Free(uint32_t handle);
    // The block size of a handle; 0 for one that Free ignores.
    uint32_t BlockSize(uint32_t handle) const;

    // The byte offset of a handle's block.
    static uint32_t Offset(uint32_t handle) { return handle & OffsetMask; }

    uint32_t MinBlock() const { return minBlock; }
    uint32_t MaxBlock() const { return maxBlock; }
    uint32_t TopBlocks() const { return topBlocks; }
    uint32_t TopLevel() const { return topLevel; }
    // Blocks marked free at a level (a snapshot).
    uint32_t FreeBlockCount(uint32_t level) const;

private:
    struct Level {
        std::atomic<uint32_t>* words;
        uint32_t wordCount;
        uint32_t blockCount;
        std::atomic<int32_t> freeCount;
        std::atomic<uint32_t> hint;
    };

    // A free block of the level (split from above when the level has none), or -1.
    int64_t TakeBlock(uint32_t level);
    void MarkFree(uint32_t level, uint32_t index);
    // Decodes a handle; false for one that Free and BlockSize ignore.
    bool Decode(uint32_t handle, uint32_t& level, uint32_t& index) const;

    MemoryLabel label = Label0;
    Level* levels = nullptr;
    uint32_t minBlock = 0;
    uint32_t maxBlock = 0;
    uint32_t topBlocks = 0;
    uint8_t minShift = 0;
    uint8_t maxShift = 0;
    uint8_t topLevel = 0;
};
