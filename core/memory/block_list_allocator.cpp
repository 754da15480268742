#include "core/memory/block_list_allocator.h"

#include "core/memory/memory_manager.h"

BlockListAllocator::BlockListAllocator(uint32_t blockSize, MemoryLabel blockLabel, MemoryLabel listLabel)
    : blockSize(blockSize), blockLabel(blockLabel), blocks(listLabel)
{
}

BlockListAllocator::~BlockListAllocator() { FreeAll(); }

void* BlockListAllocator::Allocate(size_t size)
{
    const size_t rounded = (size + Alignment - 1) & ~size_t(Alignment - 1);
    if (blocks.Empty() || usedInLast + rounded > blocks[blocks.Size() - 1].capacity) {
        const size_t capacity = rounded > blockSize ? rounded : blockSize;
        auto* data = static_cast<uint8_t*>(MemAlloc(capacity, Alignment, blockLabel, 0));
        if (data == nullptr)
            return nullptr;
        if (!blocks.PushBack(Block{data, capacity})) {
            MemFree(data, blockLabel);
            return nullptr;
        }
        usedInLast = 0;
    }
    void* room = blocks[blocks.Size() - 1].data + usedInLast;
    usedInLast += rounded;
    return room;
}

void BlockListAllocator::Rewind()
{
    for (uint32_t i = 1; i < blocks.Size(); ++i)
        MemFree(blocks[i].data, blockLabel);
    if (blocks.Size() > 1)
        blocks.Resize(1);
    usedInLast = 0;
}

void BlockListAllocator::FreeAll()
{
    for (Block& block : blocks)
        MemFree(block.data, blockLabel);
    blocks.ClearAndFree();
    usedInLast = 0;
}
