#pragma once
// A BlobAllocator that records what is live and the order in which pieces come back, so that
// a test sees a release that forgets a piece or frees one twice. Pieces are cut from one
// buffer, so that the self-relative offsets between them always fit 32 bits (separate heap
// blocks can lie further apart); a freed piece's memory is not reused.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "serialize/blob/offset_ptr.h"

class RecordingAllocator final : public BlobAllocator {
public:
    explicit RecordingAllocator(size_t capacity = size_t(1) << 20) : buffer(capacity + 64) {}

    void* Allocate(size_t size, size_t alignment) override
    {
        const uintptr_t start = reinterpret_cast<uintptr_t>(buffer.data());
        const uintptr_t at = (start + used + alignment - 1) & ~uintptr_t(alignment - 1);
        if (at + size > start + buffer.size())
            return nullptr;
        used = at + size - start;
        void* piece = reinterpret_cast<void*>(at);
        live.push_back(piece);
        ++allocations;
        return piece;
    }
    void Deallocate(void* piece) override
    {
        if (piece == nullptr)
            return;
        freed.push_back(piece);
        if (std::erase(live, piece) == 0)
            ++strayFrees;
    }
    std::vector<void*> live;
    std::vector<void*> freed;
    int allocations = 0;
    // Pieces given back that were not live: freed twice, or never from this allocator.
    int strayFrees = 0;

private:
    std::vector<uint8_t> buffer;
    size_t used = 0;
};
