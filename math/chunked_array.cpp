/*
 * Appends words to the last block of a linked list and adds a larger block when that one is full.
 * Collapse walks the list from the first block, so the words come out in the order they were
 * stored.
 */
#include "math/chunked_array.h"

#include <cstring>

#include "math/strip_memory.h"

bool ChunkedArray::Store(uint32_t value)
{
    if (last == nullptr || last->used == last->capacity) {
        // Capacity counts words, so times 4 gives bytes and times 2 doubles: 1024 words in the
        // first block, then 8192 bytes or 2048 words.
        const size_t blockBytes = last == nullptr ? FirstBlockBytes : size_t(last->capacity) * 4 * 2;
        Block* block = reinterpret_cast<Block*>(StripMemory::Allocate<uint8_t>(sizeof(Block) + blockBytes));
        if (block == nullptr)
            return false;
        // Nothing is linked until the allocation has succeeded, so a failed Store leaves the array
        // as it was.
        block->next = nullptr;
        block->capacity = uint32_t(blockBytes / 4);
        block->used = 0;
        (last == nullptr ? first : last->next) = block;
        last = block;
    }
    last->Words()[last->used++] = value;
    ++count;
    return true;
}

const uint32_t* ChunkedArray::Collapse(uint32_t* destination)
{
    if (count == 0)
        return nullptr;
    uint32_t* target = destination;
    if (target == nullptr) {
        // A pointer from an earlier Collapse into the owned buffer dies here.
        StripMemory::Free(collapsed);
        collapsed = StripMemory::Allocate<uint32_t>(count);
        if (collapsed == nullptr)
            return nullptr;
        target = collapsed;
    }
    uint32_t written = 0;
    for (Block* block = first; block != nullptr; block = block->next) {
        std::memcpy(target + written, block->Words(), size_t(block->used) * 4);
        written += block->used;
    }
    return target;
}

void ChunkedArray::Release()
{
    for (Block* block = first; block != nullptr;) {
        // The link lives inside the block, so it is read before the block is freed.
        Block* next = block->next;
        uint8_t* bytes = reinterpret_cast<uint8_t*>(block);
        StripMemory::Free(bytes);
        block = next;
    }
    first = last = nullptr;
    StripMemory::Free(collapsed);
    count = 0;
}
