#pragma once
// MemoryBlockStream: a write store of 256-byte memory blocks that grows as the writer
// locks blocks; BlockListReadProvider reads its blocks back. The copy pass of object
// cloning serializes through one.
//
// Blocks are allocated 16-byte aligned under the stream's label, and so is the pointer
// array. Growing to n blocks allocates the missing ones (the array doubles when too
// small); shrinking frees the blocks beyond n. SetLength(n) records n and keeps
// n / 256 + 1 blocks. Every LockBlock counts one access. Out of memory: the stream keeps
// the blocks it had, serves the lock from a scratch block and answers false at SetLength,
// so the writer never writes outside memory it was given. One thread at a time.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "files/cache/cache_providers.h"

class MemoryBlockStream final : public WriteCacheProvider {
public:
    static constexpr uint32_t BlockSize = 256;

    explicit MemoryBlockStream(MemoryLabel label);
    ~MemoryBlockStream() override;
    MemoryBlockStream(const MemoryBlockStream&) = delete;
    MemoryBlockStream& operator=(const MemoryBlockStream&) = delete;

    bool SetLength(uint32_t length) override;
    // The length recorded by SetLength (0 before).
    uint32_t GetLength() override { return length; }
    void LockBlock(uint32_t index, uint8_t*& start, uint8_t*& end) override;
    void UnlockBlock(uint32_t) override {}
    uint32_t GetBlockSize() override { return BlockSize; }

    // The block pointers, BlockCount() of them, for BlockListReadProvider.
    uint8_t* const* Blocks() const { return blocks.Data(); }
    uint32_t BlockCount() const { return blocks.Size(); }
    uint32_t AccessCount() const { return accessCount; }

private:
    // Grows or shrinks to count blocks; false when memory ran out (the blocks made so far
    // stay).
    bool Resize(uint32_t count);

    DynamicArray<uint8_t*> blocks;
    MemoryLabel label;
    uint32_t length = 0;
    uint32_t accessCount = 0;
    bool failed = false;
    uint8_t scratch[BlockSize] = {};
};
