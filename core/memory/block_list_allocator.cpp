/*
 * Serves requests by advancing an offset through the last block of a singly linked list, and
 * appends a block when a request does not fit. Each block is two allocations, its data and its
 * list node, so both must be freed, each under its own label. Room left over in an earlier block
 * is not used again before a Rewind.
 */
#include "core/memory/block_list_allocator.h"

#include "core/memory/memory_manager.h"

BlockListAllocator::BlockListAllocator(uint32_t blockSize, MemoryLabel blockLabel, MemoryLabel listLabel)
    : blockSize(blockSize), blockLabel(blockLabel), listLabel(listLabel)
{
}

BlockListAllocator::~BlockListAllocator() { FreeAll(); }

void* BlockListAllocator::Allocate(size_t size)
{
    // Rounding keeps usedInLast a multiple of 16, and with it every piece aligned: 20 bytes take
    // 32.
    const size_t rounded = (size + Alignment - 1) & ~size_t(Alignment - 1);
    if (last == nullptr || usedInLast + rounded > last->capacity) {
        // A request larger than the block size gets a block of exactly its rounded size.
        const size_t capacity = rounded > blockSize ? rounded : blockSize;
        auto* data = static_cast<uint8_t*>(MemAlloc(capacity, Alignment, blockLabel, 0));
        if (data == nullptr)
            return nullptr;
        auto* block = static_cast<Block*>(MemAlloc(sizeof(Block), alignof(Block), listLabel, 0));
        // The data is not linked yet, so it must be freed here or it would leak; the list is still
        // unchanged.
        if (block == nullptr) {
            MemFree(data, blockLabel);
            return nullptr;
        }
        *block = Block{nullptr, data, capacity};
        if (last != nullptr)
            last->next = block;
        else
            first = block;
        last = block;
        blockCount += 1;
        usedInLast = 0;
    }
    void* room = last->data + usedInLast;
    usedInLast += rounded;
    return room;
}

void BlockListAllocator::Rewind()
{
    if (first == nullptr)
        return;
    for (Block* block = first->next; block != nullptr;) {
        // The link is read before the node holding it is freed.
        Block* next = block->next;
        MemFree(block->data, blockLabel);
        MemFree(block, listLabel);
        block = next;
    }
    first->next = nullptr;
    // The kept block retains its own capacity, which may exceed blockSize.
    last = first;
    blockCount = 1;
    usedInLast = 0;
}

void BlockListAllocator::FreeAll()
{
    for (Block* block = first; block != nullptr;) {
        Block* next = block->next;
        MemFree(block->data, blockLabel);
        MemFree(block, listLabel);
        block = next;
    }
    first = nullptr;
    last = nullptr;
    blockCount = 0;
    usedInLast = 0;
}
