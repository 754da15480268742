/*
 * Serves aligned pieces by moving a cursor forward, either through a growing chain of blocks or
 * within one supplied buffer. In the arena, Allocate tries the current block first; on a miss
 * NewBlock gets the memory and Link appends it and moves the cursor to it. Release walks the same
 * chain to give the blocks back. A refused request leaves the cursor where it was.
 */
#include "modules/animation/binding/blob_arena.h"

#include <algorithm>

#include "core/memory/memory_manager.h"

namespace {

// The mask works only for a power of two: 24 at 16 gives (24 + 15) & ~15 = 32. Zero or another
// number gives garbage, so both Allocate methods test the alignment first.
uintptr_t RoundUp(uintptr_t value, uintptr_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

}  // namespace

BlobArena::Block* BlobArena::NewBlock(size_t capacity, size_t alignment)
{
    // Block keeps its capacity in 32 bits, so a larger one is refused here rather than cut short
    // by the cast below.
    if (capacity > UINT32_MAX)
        return nullptr;
    // Rounding the header room keeps the data area aligned as the memory itself is: at alignment
    // 64 the data starts 64 bytes in.
    const size_t headerRoom = RoundUp(sizeof(Block), alignment);
    const size_t dataRoom = RoundUp(capacity, alignment);
    void* memory = MemAlloc(headerRoom + dataRoom, static_cast<uint32_t>(alignment), Label25, AllocOptionAllowFailure);
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->dataStart = static_cast<uint8_t*>(memory) + headerRoom;
    block->capacity = static_cast<uint32_t>(capacity);
    return block;
}

void BlobArena::Link(Block* block)
{
    if (firstBlock == nullptr)
        firstBlock = block;
    else
        currentBlock->next = block;
    currentBlock = block;
    cursor = block->dataStart;
}

void* BlobArena::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    auto fits = [&] {
        if (currentBlock == nullptr)
            return false;
        const uintptr_t aligned = RoundUp(reinterpret_cast<uintptr_t>(cursor), alignment);
        const uintptr_t end = reinterpret_cast<uintptr_t>(currentBlock->dataStart) + currentBlock->capacity;
        // The first test keeps end - aligned from wrapping below zero; comparing size with that
        // remainder avoids an aligned + size that could overflow.
        return aligned <= end && size <= end - aligned;
    };
    if (!fits()) {
        // A piece larger than blockSize gets a block of its own size. The data start already has
        // the requested alignment, so the piece fits without a second test.
        Block* block = NewBlock(std::max<size_t>(size, blockSize), std::max<size_t>(alignment, 16));
        if (block == nullptr)
            return nullptr;
        Link(block);
    }
    uint8_t* piece = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(cursor), alignment));
    cursor = piece + size;
    return piece;
}

void BlobArena::Reserve(uint32_t n)
{
    if (n == 0)
        return;
    // The sum is made in pointer width: on a 64-bit target an n above 0xFFFFFFF0 rounds to 2^32,
    // which NewBlock refuses.
    Block* block = NewBlock(RoundUp(n, 16), 16);
    if (block != nullptr)
        Link(block);
}

void BlobArena::Release()
{
    for (Block* block = firstBlock; block != nullptr;) {
        // The link lies inside the block, so it has to be read before the block is freed.
        Block* next = block->next;
        MemFree(block, Label25);
        block = next;
    }
    firstBlock = nullptr;
    currentBlock = nullptr;
    cursor = nullptr;
}

uint32_t BlobArena::BlockCount() const
{
    uint32_t count = 0;
    for (const Block* block = firstBlock; block != nullptr; block = block->next)
        ++count;
    return count;
}

uint64_t BlobArena::CapacityBytes() const
{
    uint64_t bytes = 0;
    for (const Block* block = firstBlock; block != nullptr; block = block->next)
        bytes += block->capacity;
    return bytes;
}

void* FixedBufferBlobAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    const uintptr_t aligned = RoundUp(reinterpret_cast<uintptr_t>(position), alignment);
    const uintptr_t end = reinterpret_cast<uintptr_t>(bufferStart) + capacity;
    // Both tests come before position moves, so a smaller request can still succeed after a
    // refused one.
    if (aligned > end || size > end - aligned)
        return nullptr;
    position = reinterpret_cast<uint8_t*>(aligned + size);
    return reinterpret_cast<void*>(aligned);
}
