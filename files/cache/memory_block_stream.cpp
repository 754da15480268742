/*
 * Keeps a growing list of separately allocated blocks, so growth never moves bytes already
 * written. LockBlock extends the list through Resize, SetLength trims it the same way, and a
 * failed lock is remembered so that SetLength can report it.
 */
#include "files/cache/memory_block_stream.h"

#include "core/memory/memory_manager.h"

namespace {

constexpr uint32_t BlockAlignment = 16;
// Works out to 16777216 blocks, so index + 1 cannot wrap in LockBlock.
constexpr uint32_t MaxBlocks = 0xFFFFFFFFu / MemoryBlockStream::BlockSize + 1;

}  // namespace

MemoryBlockStream::MemoryBlockStream(MemoryLabel streamLabel) : blocks(streamLabel), label(streamLabel) {}

MemoryBlockStream::~MemoryBlockStream()
{
    // The blocks go first, while the array still holds their pointers.
    Resize(0);
    blocks.ClearAndFree();
}

bool MemoryBlockStream::Resize(uint32_t count)
{
    while (blocks.Size() > count) {
        MemFree(blocks[blocks.Size() - 1], label);
        blocks.Resize(blocks.Size() - 1);
    }
    if (blocks.Size() < count && blocks.Capacity() < count) {
        uint64_t grown = uint64_t(blocks.Capacity()) * 2;
        if (grown < count)
            grown = count;
        if (!blocks.Reserve(static_cast<uint32_t>(grown)))
            return false;
    }
    while (blocks.Size() < count) {
        void* block = MemAlloc(BlockSize, BlockAlignment, label, 0);
        if (block == nullptr)
            return false;
        blocks.PushBack(static_cast<uint8_t*>(block));
    }
    return true;
}

void MemoryBlockStream::LockBlock(uint32_t index, uint8_t*& start, uint8_t*& end)
{
    ++accessCount;
    if (index >= MaxBlocks || (index >= blocks.Size() && !Resize(index + 1))) {
        failed = true;
        start = scratch;
        end = scratch + BlockSize;
        return;
    }
    start = blocks[index];
    end = start + BlockSize;
}

bool MemoryBlockStream::SetLength(uint32_t newLength)
{
    length = newLength;
    // Length 512 keeps 3 blocks, the last being the one the writer locked on reaching the
    // boundary.
    return Resize(newLength / BlockSize + 1) && !failed;
}
