/*
 * Claims an array slot for each block with one atomic increment and frees all the claimed slots
 * together.
 */
#include "core/memory/block_allocator.h"

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"

BlockAllocator::BlockAllocator(const char* name, MemoryLabel label) : label(label), name(name) {}

void* BlockAllocator::AllocateBlock(uint32_t size)
{
    const int32_t index = blockCount.fetch_add(1, std::memory_order_relaxed);
    // Indices 0 to 8191 are valid. A refused call leaves the counter raised, which is why
    // BlockCount clamps it before FreeAll walks the array.
    if (index >= MaxBlocks) {
        const unsigned long long limitBytes = 1ull * MaxBlocks * UsualBlockSize;
        ReportAt(FormatString("BlockAllocator '%s' is out of blocks: %d blocks (%llu bytes) is the limit", name,
                              MaxBlocks, limitBytes)
                     .c_str(),
                 ReportMode::ErrorAlt);
        return nullptr;
    }
    void* block = MemAlloc(size, BlockAlignment, label, 0);
    // A null result is stored too: the index is already claimed, and FreeAll leaves old pointers
    // in the slots, so skipping the store could get a stale one freed twice.
    blocks[index] = block;
    return block;
}

void BlockAllocator::FreeAll()
{
    const int32_t count = BlockCount();
    for (int32_t index = 0; index < count; ++index) {
        if (blocks[index] != nullptr)
            MemFree(blocks[index], label);
    }
    blockCount.store(0, std::memory_order_relaxed);
}

int32_t BlockAllocator::BlockCount() const
{
    const int32_t count = blockCount.load(std::memory_order_relaxed);
    return count < MaxBlocks ? count : MaxBlocks;
}
