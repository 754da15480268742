/*
 * Grows, borrows and frees the buffer behind a stream; SetCount grows through Reserve, and Borrow
 * frees the old buffer before it takes the new one.
 */
#include "modules/particles/particle_stream.h"

#include <cstring>

#include "core/memory/memory_manager.h"

void ParticleStream::Reserve(uint32_t n)
{
    if (Capacity() >= n)
        return;
    const size_t bytes = size_t(n) * sizeof(uint32_t);
    if (IsBorrowed() || data == nullptr) {
        void* owned = MemAlloc(bytes, BufferAlignment, label, 0);
        // Only the counted elements are copied; the rest of the new buffer stays uninitialised.
        if (data != nullptr)
            std::memcpy(owned, data, size_t(count) * sizeof(uint32_t));
        data = owned;
    } else {
        data = MemRealloc(data, bytes, BufferAlignment, label, 0);
    }
    // Storing n without the top bit also clears the borrowed mark.
    capacity = n;
}

void ParticleStream::SetCount(uint32_t n)
{
    Reserve(n);
    count = n;
}

void ParticleStream::Borrow(void* external, uint32_t n)
{
    Free();
    data = external;
    count = n;
    capacity = (n & CapacityMask) | BorrowedBit;
}

void ParticleStream::Free()
{
    if (data != nullptr && !IsBorrowed())
        MemFree(data, label);
    data = nullptr;
    count = 0;
    capacity = 0;
}
