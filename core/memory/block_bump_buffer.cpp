#include "core/memory/block_bump_buffer.h"

#include "core/memory/block_allocator.h"

BlockBumpBuffer::BlockBumpBuffer(BlockAllocator& allocator) : allocator(&allocator) { StartBlock(DefaultBlockSize); }

void BlockBumpBuffer::StartBlock(uint32_t size)
{
    bytesUsed = 0;
    block = static_cast<uint8_t*>(allocator->AllocateBlock(size));
    blockCapacity = size;
}
