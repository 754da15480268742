#pragma once
// MixerBlobAllocator: where a mixer's constant data and runtime arrays live. Pieces are cut
// from a chain of blocks allocated under the mixer object's own memory label and are freed
// only with the whole chain (Release), so Deallocate gives nothing back on its own.
//
// Self-relative 32-bit offsets must not span two heap blocks on x86-64: a reader that knows
// how much its blob can need reserves one block of that size first (Reserve), so that every
// piece of one blob lands in that block. Not locked: main thread only.

#include <cstddef>
#include <cstdint>

#include "core/memory/memory_label.h"
#include "serialize/blob/offset_ptr.h"

class MixerBlobAllocator final : public BlobAllocator {
public:
    static constexpr uint32_t DefaultBlockSize = 4096;

    explicit MixerBlobAllocator(MemoryLabel label) : label(label) {}
    ~MixerBlobAllocator() { Release(); }
    MixerBlobAllocator(const MixerBlobAllocator&) = delete;
    MixerBlobAllocator& operator=(const MixerBlobAllocator&) = delete;

    // size bytes at alignment (a power of two), or null when no block can be had.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}

    // Starts a new block that holds the next n bytes of pieces (sizes and alignment gaps up
    // to 16 each). False when the memory manager refuses it (nothing changes).
    bool Reserve(size_t n);
    // Frees every block.
    void Release();
    uint32_t BlockCount() const;

private:
    struct Block {
        Block* next;
        uint8_t* dataStart;
        size_t capacity;
    };
    Block* NewBlock(size_t capacity);

    MemoryLabel label;
    Block* firstBlock = nullptr;
    Block* currentBlock = nullptr;
    uint8_t* cursor = nullptr;
};
