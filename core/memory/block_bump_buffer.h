#pragma once
// BlockBumpBuffer: carves variable-sized pieces out of the current block of a
// BlockAllocator by bumping an offset. Blocks are never released here: the BlockAllocator
// keeps every one until its FreeAll, after which the bump buffer must not be used again.
// Pieces are not aligned beyond what their sizes give. One thread owns a bump buffer.

#include <cstdint>

class BlockAllocator;

class BlockBumpBuffer {
public:
    static constexpr uint32_t DefaultBlockSize = 0x8000;

    // Takes a first block of 32768 bytes.
    explicit BlockBumpBuffer(BlockAllocator& allocator);
    // Two buffers bumping one block would hand out overlapping pieces.
    BlockBumpBuffer(const BlockBumpBuffer&) = delete;
    BlockBumpBuffer& operator=(const BlockBumpBuffer&) = delete;

    // Starts a new block of size bytes; the previous one stays with the allocator. When the
    // allocator refuses, the current block is null and every bump that fits answers null.
    void StartBlock(uint32_t size);

    // A piece of size bytes: from the current block while it fits, else from a new block of
    // the larger of size and 32768 bytes. Null when no block could be had.
    void* Bump(uint32_t size)
    {
        if (uint64_t(bytesUsed) + size > blockCapacity)
            StartBlock(size > DefaultBlockSize ? size : DefaultBlockSize);
        // A failed StartBlock leaves a null block; an offset from it is no piece.
        if (block == nullptr)
            return nullptr;
        uint8_t* piece = block + bytesUsed;
        bytesUsed += size;
        return piece;
    }

    // A copy of size bytes, the used count grown by size rounded up to a multiple of 4 so the
    // next piece starts aligned; null when no block could be had or the size cannot be rounded.
    void* Append(const void* data, uint32_t size);

    uint8_t* Block() const { return block; }
    uint32_t BytesUsed() const { return bytesUsed; }
    uint32_t BlockCapacity() const { return blockCapacity; }

private:
    uint8_t* block = nullptr;
    uint32_t bytesUsed = 0;
    uint32_t blockCapacity = 0;
    BlockAllocator* allocator;
};
