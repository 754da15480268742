#pragma once
// ParticleStream: one growable array of 32-bit elements (floats, or words for seeds and
// colours) of the particle store. The buffer is always 16-byte aligned so that kernels load
// four lanes at once. Capacity bit 31 marks a borrowed buffer, which is neither grown in
// place nor freed.
//
// Not locked: the owning system's update job or the main thread, one at a time.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"

class ParticleStream {
public:
    static constexpr uint32_t BorrowedBit = OwnedBuffer::BorrowedBit;
    static constexpr uint32_t CapacityMask = OwnedBuffer::CapacityMask;
    static constexpr uint32_t BufferAlignment = 16;

    explicit ParticleStream(MemoryLabel label = Label68) : label(label) {}
    ParticleStream(const ParticleStream&) = delete;
    ParticleStream& operator=(const ParticleStream&) = delete;
    ~ParticleStream() { Free(); }

    float* Floats() { return static_cast<float*>(data); }
    const float* Floats() const { return static_cast<const float*>(data); }
    uint32_t* Words() { return static_cast<uint32_t*>(data); }
    const uint32_t* Words() const { return static_cast<const uint32_t*>(data); }

    uint32_t Count() const { return count; }
    uint32_t Capacity() const { return capacity & CapacityMask; }
    bool IsBorrowed() const { return (capacity & BorrowedBit) != 0; }
    MemoryLabel Label() const { return label; }

    // Room for n elements. Enough room: nothing. A borrowed buffer is replaced by an owned
    // one of n elements holding the current elements; an owned one is reallocated to n.
    void Reserve(uint32_t n);
    // count = n, reserving exactly n when the buffer is smaller.
    void SetCount(uint32_t n);
    // Wraps external memory (16-byte aligned, n elements) that the stream must not free.
    void Borrow(void* external, uint32_t n);
    // Frees an owned buffer; then no buffer, count and capacity 0.
    void Free();

private:
    void* data = nullptr;
    MemoryLabel label;
    uint32_t count = 0;
    uint32_t capacity = 0;
};
