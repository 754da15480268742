/*
 * Allocates, copies and enlarges the block that the inline AppendRecord fills. AppendRecord
 * computes a record's aligned start and its end, and calls Grow only when that end passes the
 * capacity. Grow touches just the block and its capacity; AppendRecord advances bytesUsed after it
 * succeeds.
 */
#include "core/containers/growable_buffer.h"

#include <cstring>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"

GrowableBuffer::GrowableBuffer(MemoryLabel label, uint32_t initialCapacity, uint32_t growthStep)
    : label(label), data(MemAlloc(initialCapacity, Alignment, label, 0)), capacity(initialCapacity), bytesUsed(0),
      growthStep(growthStep)
{
    // With capacity 0 the next non-empty record has to go through Grow instead of being placed at
    // a null pointer.
    if (data == nullptr)
        capacity = 0;
}

GrowableBuffer::GrowableBuffer(const GrowableBuffer& other)
    : label(other.label), data(MemAlloc(other.capacity, Alignment, other.label, 0)), capacity(other.capacity),
      bytesUsed(other.bytesUsed), growthStep(other.growthStep)
{
    if (data == nullptr) {
        capacity = 0;
        bytesUsed = 0;
        return;
    }
    if (bytesUsed != 0)
        std::memcpy(data, other.data, bytesUsed);
}

GrowableBuffer::~GrowableBuffer()
{
    if (data != nullptr)
        MemFree(data, label);
}

bool GrowableBuffer::Grow(uint64_t startOffset, uint64_t endOffset)
{
    constexpr uint64_t Limit = UINT32_MAX;
    if (endOffset > Limit) {
        ReportAt(FormatString("GrowableBuffer cannot grow to %llu bytes; the limit is %llu",
                              static_cast<unsigned long long>(endOffset), static_cast<unsigned long long>(Limit))
                     .c_str(),
                 ReportMode::ErrorAlt);
        return false;
    }
    const uint64_t span = endOffset > startOffset ? endOffset - startOffset : 0;
    // With capacity 100, step 10 and a record from 128 to 148, the span of 20 gives 120, which is
    // then raised to 148.
    uint64_t newCapacity = uint64_t(capacity) + (span > growthStep ? span : growthStep);
    // Growing by the record's size alone falls short of its end when alignment padding
    // pushed its start past the old capacity; the end is the least the buffer must hold.
    if (newCapacity < endOffset)
        newCapacity = endOffset;
    // This cannot cut below endOffset, which passed the same limit above, and it lets the capacity
    // fit 32 bits.
    if (newCapacity > Limit)
        newCapacity = Limit;
    void* grown = MemRealloc(data, newCapacity, Alignment, label, 0);
    if (grown == nullptr)
        return false;
    data = grown;
    capacity = uint32_t(newCapacity);
    return true;
}
