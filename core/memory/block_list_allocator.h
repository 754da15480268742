#pragma once
// BlockListAllocator: storage for many small objects that are let go all at once. Each
// request is taken from the last block of a list (16-byte aligned); a request that does not
// fit starts a new block of at least the block size. Nothing is freed one by one: Rewind keeps
// the first block, empty, and frees the others. The blocks are linked through list nodes of
// their own (the list label), so that the allocator needs nothing above the memory layer. Not
// locked: one thread at a time.

#include <cstddef>
#include <cstdint>

#include "core/memory/memory_label.h"

class BlockListAllocator {
public:
    static constexpr uint32_t Alignment = 16;

    BlockListAllocator(uint32_t blockSize, MemoryLabel blockLabel, MemoryLabel listLabel);
    ~BlockListAllocator();
    BlockListAllocator(const BlockListAllocator&) = delete;
    BlockListAllocator& operator=(const BlockListAllocator&) = delete;

    // Room for size bytes, or null when memory runs out.
    void* Allocate(size_t size);
    // The first block kept and emptied, the others freed.
    void Rewind();
    void FreeAll();
    uint32_t BlockCount() const { return blockCount; }

private:
    struct Block {
        Block* next;
        uint8_t* data;
        size_t capacity;
    };

    uint32_t blockSize;
    MemoryLabel blockLabel;
    MemoryLabel listLabel;
    Block* first = nullptr;
    Block* last = nullptr;
    uint32_t blockCount = 0;
    size_t usedInLast = 0;
};
