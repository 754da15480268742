/*
 * Copies data into pieces carved from the allocator's blocks.
 */
#include "core/memory/block_bump_buffer.h"

#include <cstdint>
#include <cstring>

#include "core/memory/block_allocator.h"

BlockBumpBuffer::BlockBumpBuffer(BlockAllocator& allocator) : allocator(&allocator) { StartBlock(DefaultBlockSize); }

void BlockBumpBuffer::StartBlock(uint32_t size)
{
    bytesUsed = 0;
    block = static_cast<uint8_t*>(allocator->AllocateBlock(size));
    blockCapacity = size;
}

void* BlockBumpBuffer::Append(const void* data, uint32_t size)
{
    // Beyond this limit, adding 3 would wrap to a tiny size.
    if (size > UINT32_MAX - 3)
        return nullptr;
    // Size 5 takes 8 bytes; only 5 are copied and the padding stays unwritten.
    void* piece = Bump((size + 3) & ~3u);
    if (piece != nullptr && size != 0)
        std::memcpy(piece, data, size);
    return piece;
}
