#pragma once
// GrowableBuffer: a 64-byte aligned byte buffer that grows by a fixed step; the storage of
// recorded command streams.
//
// Contract:
// - Records are appended at the used size raised to their alignment (a power of two, at
//   most 64, since the buffer itself is 64-byte aligned); their bytes are raw data.
// - When a record does not fit, the capacity grows by the larger of the record's size and
//   the growth step, and always at least to the record's end. Growing moves the bytes by
//   reallocation, so pointers into the buffer are valid only until the next append.
// - Out of memory: the memory manager reports the failure; the buffer keeps its old block
//   and AppendRecord answers null. Capacity is limited to 4 GB.
// - Not locked: one thread at a time.

#include <cstdint>

#include "core/memory/memory_label.h"

class GrowableBuffer {
public:
    static constexpr uint32_t Alignment = 64;

    // Allocates the initial capacity (bytes) under the label; no bytes used.
    GrowableBuffer(MemoryLabel label, uint32_t initialCapacity, uint32_t growthStep);
    // Same label, capacity, used size and step; a new buffer receiving the used bytes.
    GrowableBuffer(const GrowableBuffer& other);
    GrowableBuffer& operator=(const GrowableBuffer&) = delete;
    ~GrowableBuffer();

    // Makes the capacity cover endOffset (bytes): grows by the larger of (end - start) and
    // the growth step, raised to the end when that is still short. False when the memory
    // manager refuses the block or the end is beyond 4 GB; the buffer is then unchanged.
    bool Grow(uint64_t startOffset, uint64_t endOffset);

    // Room for one record of recordSize bytes at the given alignment; null when the buffer
    // cannot grow.
    void* AppendRecord(uint32_t recordSize, uint32_t recordAlignment)
    {
        const uint64_t offset = (uint64_t(bytesUsed) + recordAlignment - 1) & ~uint64_t(recordAlignment - 1);
        const uint64_t end = offset + recordSize;
        if (capacity < end && !Grow(offset, end))
            return nullptr;
        bytesUsed = uint32_t(end);
        return static_cast<uint8_t*>(data) + offset;
    }

    MemoryLabel Label() const { return label; }
    uint8_t* Data() { return static_cast<uint8_t*>(data); }
    const uint8_t* Data() const { return static_cast<const uint8_t*>(data); }
    uint32_t Capacity() const { return capacity; }
    uint32_t BytesUsed() const { return bytesUsed; }
    uint32_t GrowthStep() const { return growthStep; }

private:
    MemoryLabel label;
    void* data;
    uint32_t capacity;
    uint32_t bytesUsed;
    uint32_t growthStep;
};
