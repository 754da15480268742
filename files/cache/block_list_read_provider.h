#pragma once
// BlockListReadProvider: reads back a list of equal-size memory blocks, such as the ones
// a MemoryBlockStream wrote. The block pointers are not owned and must outlive the
// provider; the list must hold length / block size blocks, one more for a partial last
// block. Block i is [block i, block i + min(block size, length - i × block size)), empty
// at or past the end. Its direct read is CopyFromReadProvider on itself, refusing a range
// that reaches past the length.

#include <cstdint>

#include "files/cache/cache_providers.h"

class BlockListReadProvider final : public ReadCacheProvider {
public:
    // The name range-error reports quote.
    static constexpr const char* Name = "memory block list";

    BlockListReadProvider(const uint8_t* const* blocks, uint32_t length, uint32_t blockSize)
        : blocks(blocks), length(length), blockSize(blockSize) {}

    bool ReadDirect(void* dest, uint32_t offset, uint32_t size) override;
    void LockBlock(uint32_t index, const uint8_t*& start, const uint8_t*& end) override;
    void UnlockBlock(uint32_t) override {}
    uint32_t GetBlockSize() override { return blockSize; }
    void GetName(CoreString& out) override { out = Name; }
    uint32_t GetLength() override { return length; }

private:
    const uint8_t* const* blocks;
    uint32_t length;
    uint32_t blockSize;
};
