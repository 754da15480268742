/*
 * Cuts aligned pieces by moving a cursor through the newest block of a linked chain. When a piece
 * does not fit, NewBlock appends a block and moves the cursor there, so the unused tail of the
 * former block is not used again. Reserve starts a block in advance even if the current one has
 * room. Release walks the chain and leaves the allocator empty, ready for new pieces.
 */
#include "modules/audio/mixer/mixer_blob_allocator.h"

#include <algorithm>

#include "core/memory/memory_manager.h"

namespace {

constexpr size_t BlockAlignment = 16;

// The mask works only for powers of two: 13 at alignment 16 gives 29 - 1 = 28, masked down to 16.
uintptr_t RoundUp(uintptr_t value, uintptr_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

}  // namespace

MixerBlobAllocator::Block* MixerBlobAllocator::NewBlock(size_t capacity)
{
    // The header shares the allocation with its data. Rounding its size up keeps dataStart on a
    // 16-byte boundary.
    const size_t headerRoom = RoundUp(sizeof(Block), BlockAlignment);
    // Subtracting the header from the limit, not adding it to capacity, keeps a huge capacity from
    // wrapping past this test.
    if (capacity > (size_t(1) << 31) - headerRoom)
        return nullptr;
    void* memory = MemAlloc(headerRoom + capacity, BlockAlignment, label, AllocOptionAllowFailure);
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->dataStart = static_cast<uint8_t*>(memory) + headerRoom;
    block->capacity = capacity;
    if (firstBlock == nullptr)
        firstBlock = block;
    else
        currentBlock->next = block;
    currentBlock = block;
    cursor = block->dataStart;
    return block;
}

void* MixerBlobAllocator::Allocate(size_t size, size_t alignment)
{
    // Blocks are only 16-byte aligned, so a stricter alignment could not be promised even at the
    // start of a new one.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > BlockAlignment)
        return nullptr;
    auto fits = [&] {
        if (currentBlock == nullptr)
            return false;
        const uintptr_t aligned = RoundUp(reinterpret_cast<uintptr_t>(cursor), alignment);
        const uintptr_t end = reinterpret_cast<uintptr_t>(currentBlock->dataStart) + currentBlock->capacity;
        // The first test must come first: with aligned past end, the unsigned subtraction would
        // wrap to a huge room.
        return aligned <= end && size <= end - aligned;
    };
    if (!fits() && NewBlock(std::max<size_t>(RoundUp(size, BlockAlignment), DefaultBlockSize)) == nullptr)
        return nullptr;
    uint8_t* piece = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(cursor), alignment));
    cursor = piece + size;
    return piece;
}

bool MixerBlobAllocator::Reserve(size_t n)
{
    return n == 0 || NewBlock(RoundUp(n, BlockAlignment)) != nullptr;
}

void MixerBlobAllocator::Release()
{
    for (Block* block = firstBlock; block != nullptr;) {
        // The link lives inside the block, so it is read before the block is freed.
        Block* next = block->next;
        MemFree(block, label);
        block = next;
    }
    firstBlock = currentBlock = nullptr;
    cursor = nullptr;
}

uint32_t MixerBlobAllocator::BlockCount() const
{
    uint32_t count = 0;
    for (const Block* block = firstBlock; block != nullptr; block = block->next)
        ++count;
    return count;
}
