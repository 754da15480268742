#pragma once
// BlockPool: fixed-size elements carved from aligned blocks through an intrusive free list,
// for the many small same-sized records made and dropped every frame (event listeners,
// delayed calls). A free element holds the free-list link in its first word, so elements
// are at least one pointer wide.
//
// Contract:
// - Blocks are blockSize bytes (the requested size rounded up to a multiple of 4096) with
//   the pool's alignment and label; each holds blockSize / elementSize elements.
// - Allocate pops the free list (freed last, handed out first) and adds a block when the
//   list is empty and the pool may grow. Free pushes; nothing is returned to the memory
//   manager before FreeAllBlocks or Destroy.
// - Sanitizer builds poison a free element after its link word, so AddressSanitizer sees
//   uses of freed elements; the bookkeeping is the same as in other builds.
// - Not locked: one thread at a time, or the owner's lock.
//
// Pools entered with RegisterForShutdown are destroyed and freed together by DestroyAll
// at teardown; such a pool object must have been allocated under label 72.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"

class BlockPool {
public:
    static constexpr uint32_t MinimumElementSize = sizeof(void*);
    static constexpr uint32_t BlockGranularity = 4096;

    BlockPool(uint32_t elementSize, uint32_t blockSize, MemoryLabel label, uint32_t alignment);
    ~BlockPool() { Destroy(); }
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // An element of at most elementSize bytes, or null: when size exceeds the element size
    // (reported, free list untouched) or no block could be added.
    void* Allocate(uint32_t size);
    void* AllocateOne() { return Allocate(elementSize); }
    // Returns an element to the free list; null is ignored.
    void Free(void* element);

    // Frees every block and the block array; every element handed out becomes invalid.
    void FreeAllBlocks();
    void Destroy() { FreeAllBlocks(); }

    // Whether an empty free list may be refilled with a new block (1 from construction).
    void SetCanGrow(bool value) { canGrow = value ? 1 : 0; }

    uint32_t ElementSize() const { return elementSize; }
    uint32_t BlockSize() const { return blockSize; }
    uint32_t ElementsPerBlock() const { return elementsPerBlock; }
    uint32_t BlockCount() const { return blocks.Size(); }
    uint32_t Alignment() const { return alignment; }
    MemoryLabel Label() const { return label; }
    // The element the next Allocate hands out, or null when a block must be added first.
    const void* FreeListHead() const { return freeList; }

    // Enters a pool (allocated under label 72) into the process-wide list; the list is
    // created, under label 72, on first use.
    static void RegisterForShutdown(BlockPool* pool);
    // Teardown: destroys and frees every registered pool, then the list.
    static void DestroyAll();

private:
    bool AddBlock();

    uint32_t elementSize;
    uint32_t blockSize;
    uint32_t elementsPerBlock;
    DynamicArray<void*> blocks;
    void* freeList = nullptr;
    uint8_t canGrow = 1;
    uint32_t alignment;
    MemoryLabel label;
};
