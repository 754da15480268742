#pragma once
// Internal to the pooled heaps: a two-level segregated-fit allocator over one block of
// memory. Its control structure (the free-list heads and their bitmaps) lives at the start
// of the block it manages, so a pool needs nothing besides that block; dropping a pool
// releases nothing.
//
// Layout: every block has a 16-byte header {previous physical block, payload size, free
// flag} in front of a payload that is a multiple of 16 bytes and 16-byte aligned. A free
// block keeps its two free-list links in its first 16 payload bytes. A zero-size used block
// ends the pool, so the block after any other block always exists.
//
// Size classes: payloads below 512 bytes go by steps of 16; from 512 on, every power of two
// is split into 32 steps. A request is rounded up to the next step before the search, so any
// block of the class found is large enough (good fit in constant time).
//
// Not locked: the owning heap serialises the calls. A live block's size word is written only
// by calls on that block, so another thread may read the size of a block it owns.

#include <cstddef>
#include <cstdint>

class TlsfPool {
public:
    static constexpr size_t Alignment = 16;
    static constexpr uint32_t StepsPerPowerOfTwoLog2 = 5;  // 32 steps per power of two

    // Builds a pool over the block (any address; the pool starts at its first 16-byte
    // boundary). Null when the block cannot hold the control structure and one block, or is
    // 4 GB or more.
    static TlsfPool* Create(void* block, size_t size);

    // A payload of at least size bytes aligned to alignment (a power of two; below 16 counts
    // as 16); null when no free block can hold it. Size 0 is served as 16.
    void* Allocate(size_t alignment, size_t size);
    // Returns a block of this pool; null is ignored.
    void Free(void* pointer);
    // Grows or shrinks in place when the block's address suits the alignment and the block
    // after it has room; otherwise moves the block inside the pool, copying the smaller of
    // the old and new payload sizes. Null when the pool cannot hold it: the block then stays
    // as it was. Null pointer: Allocate. Size 0: Free and null.
    void* Reallocate(void* pointer, size_t alignment, size_t size);
    // The usable size of a block this pool handed out (bytes).
    static size_t BlockSize(const void* pointer);

    // Walks every block and every free list: answers true when the physical chain, the free
    // flags, the lists and the bitmaps agree.
    bool Check() const;
    // Calls the visitor for every block in address order (the end marker excluded).
    using BlockVisitor = void (*)(void* payload, size_t size, bool used, void* context);
    void Walk(BlockVisitor visitor, void* context) const;

private:
    static constexpr uint32_t StepCount = 1u << StepsPerPowerOfTwoLog2;
    static constexpr uint32_t AlignmentLog2 = 4;
    // Payloads below this are classed linearly (first level 0).
    static constexpr uint32_t FirstLevelShift = StepsPerPowerOfTwoLog2 + AlignmentLog2;
    static constexpr size_t SmallBlockLimit = size_t(1) << FirstLevelShift;
    // First level 0 holds the small blocks, levels 1 to 23 the powers of two 2^9 to 2^31.
    static constexpr uint32_t FirstLevelCount = 32 - FirstLevelShift + 1;

    struct BlockHeader;

    TlsfPool() = default;

    static BlockHeader* HeaderOf(const void* payload);
    static void* PayloadOf(BlockHeader* block);
    static BlockHeader* NextPhysical(const BlockHeader* block);
    // The class a free block of this payload size is filed under.
    static void ClassOf(size_t size, uint32_t& firstLevel, uint32_t& secondLevel);

    void InsertFree(BlockHeader* block);
    void RemoveFree(BlockHeader* block);
    // A free block of at least size bytes, taken out of its list; null when none.
    BlockHeader* TakeSuitable(size_t size);
    // Cuts the payload down to size, returning the rest to the free lists (merged with a free
    // block after it) when it can form a block of its own.
    void TrimTail(BlockHeader* block, size_t size);
    // Splits a leading gap off a free block as a free block; answers the block after it.
    BlockHeader* TrimHead(BlockHeader* block, size_t gap);
    // Marks the block free, merges it with free neighbours and files it.
    void Release(BlockHeader* block);

    uint32_t firstLevelBitmap = 0;
    uint32_t secondLevelBitmaps[FirstLevelCount] = {};
    BlockHeader* freeLists[FirstLevelCount][StepCount] = {};
    BlockHeader* firstBlock = nullptr;
    BlockHeader* endMarker = nullptr;  // zero-size, always used
};
