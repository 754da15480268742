#pragma once
// The blob allocators of animation assets.
//
// BlobArena owns the memory of a runtime blob inside an asset: it hands out aligned pieces
// from a chain of blocks allocated under Label25 and never frees a piece on its own; the
// whole chain goes with Release or the arena. Allocation is a pointer bump within the current
// block; blocks are only added, never searched, and the rest of a block that a piece did not
// fit stays unused. An owner that knows a blob's total size reserves one block of exactly
// that size first (Reserve), so that the blob lands in one block and its 32-bit offsets fit.
//
// Block layout: the header {next block, data start, capacity} and then the data area. On
// x86-64 the header takes 24 bytes, so a block keeps round_up(24, A) bytes for it (A the
// block's alignment, at least 16), and a reserved block round_up(24, 16): a reserved block
// still holds its n bytes.
//
// FixedBufferBlobAllocator cuts pieces from one caller-supplied buffer, which must outlive
// it, and never grows; its pieces are not freed.
//
// Neither is locked: one thread at a time.

#include <cstddef>
#include <cstdint>

#include "serialize/blob/offset_ptr.h"

class BlobArena final : public BlobAllocator {
public:
    static constexpr uint32_t DefaultBlockSize = 16 * 1024;

    struct Block {
        Block* next;
        uint8_t* dataStart;
        uint32_t capacity;
    };

    explicit BlobArena(uint32_t blockSize = DefaultBlockSize) : blockSize(blockSize) {}
    ~BlobArena() { Release(); }
    BlobArena(const BlobArena&) = delete;
    BlobArena& operator=(const BlobArena&) = delete;

    // size bytes at alignment (a power of two), or null when the memory manager refuses a
    // new block (the arena unchanged then).
    void* Allocate(size_t size, size_t alignment) override;
    // Pieces are freed only with the whole arena.
    void Deallocate(void*) override {}

    // Starts a new block of n bytes raised to a multiple of 16, so that the next n bytes of
    // allocations (sizes and alignment gaps) fit into it. n = 0 and a refused block change
    // nothing.
    void Reserve(uint32_t n);

    // Frees every block; the arena is empty and usable again.
    void Release();

    uint32_t BlockCount() const;
    // The capacity of every block together: what the arena holds of the memory manager.
    uint64_t CapacityBytes() const;

    Block* firstBlock = nullptr;
    Block* currentBlock = nullptr;
    uint8_t* cursor = nullptr;
    uint32_t blockSize;

private:
    Block* NewBlock(size_t capacity, size_t alignment);
    void Link(Block* block);
};

class FixedBufferBlobAllocator final : public BlobAllocator {
public:
    FixedBufferBlobAllocator(void* buffer, size_t capacity)
        : position(static_cast<uint8_t*>(buffer)), bufferStart(static_cast<uint8_t*>(buffer)), capacity(capacity)
    {
    }

    // The next piece of size bytes at alignment, or null (the position unchanged) when the
    // rest of the buffer cannot hold it.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}

    size_t BytesLeft() const { return capacity - size_t(position - bufferStart); }

    uint8_t* position;
    uint8_t* bufferStart;
    size_t capacity;
};
