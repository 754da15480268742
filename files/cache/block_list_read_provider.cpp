/*
 * Turns a block index into a pointer range over the caller's list, cutting the last block to the
 * stored length.
 */
#include "files/cache/block_list_read_provider.h"

void BlockListReadProvider::LockBlock(uint32_t index, const uint8_t*& start, const uint8_t*& end)
{
    const uint64_t base = uint64_t(index) * blockSize;
    if (base >= length) {
        start = end = nullptr;
        return;
    }
    // With length 600 and 256-byte blocks, block 2 holds 88 bytes.
    start = blocks[index];
    end = start + (length - base < blockSize ? length - base : blockSize);
}

bool BlockListReadProvider::ReadDirect(void* dest, uint32_t offset, uint32_t size)
{
    if (uint64_t(offset) + size > length)
        return false;
    CopyFromReadProvider(*this, dest, offset, size);
    return true;
}
