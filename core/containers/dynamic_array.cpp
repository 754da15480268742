/*
 * Handles the storage behind every DynamicArray without knowing the element type: callers pass the
 * element size and alignment. The borrowed flag inside the capacity word decides whether Free
 * releases a block and whether ReserveBytes reallocates or copies it.
 */
#include "core/containers/dynamic_array.h"

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"

OwnedBuffer::OwnedBuffer(OwnedBuffer&& other) noexcept
    : data(other.data), label(other.label), size(other.size), capacity(other.capacity)
{
    // Without this both destructors would free the same block.
    other.data = nullptr;
    other.size = 0;
    other.capacity = 0;
}

OwnedBuffer& OwnedBuffer::operator=(OwnedBuffer&& other) noexcept
{
    if (this == &other)
        return *this;
    // The old block must go while label and capacity still describe it.
    Free();
    data = other.data;
    label = other.label;
    size = other.size;
    capacity = other.capacity;
    other.data = nullptr;
    other.size = 0;
    other.capacity = 0;
    return *this;
}

void OwnedBuffer::Free()
{
    if (data != nullptr && !IsBorrowed())
        MemFree(data, label);
    data = nullptr;
}

void OwnedBuffer::ClearAndFree()
{
    // Runs before capacity is zeroed, since that would erase the borrowed flag and send borrowed
    // memory to MemFree.
    Free();
    size = 0;
    capacity = 0;
}

bool OwnedBuffer::ReserveBytes(uint32_t count, uint32_t elementSize, uint32_t alignment)
{
    if (Capacity() >= count)
        return true;
    // Bit 31 of the capacity word is the borrowed flag, so 2^31 - 1 elements is the limit.
    if (count > CapacityMask) {
        ReportAt(FormatString("DynamicArray cannot hold %u elements; the limit is %u", count, CapacityMask).c_str(),
                 ReportMode::ErrorAlt);
        return false;
    }
    // Widened first: 2^30 elements of 8 bytes would wrap to 0 in 32 bits.
    const size_t bytes = size_t(count) * elementSize;
    if (IsBorrowed()) {
        void* owned = MemAlloc(bytes, alignment, label, 0);
        if (owned == nullptr)
            return false;
        if (size != 0)
            std::memcpy(owned, data, size_t(size) * elementSize);
        data = owned;
    } else {
        // A failed reallocation leaves the old block as it was, so the array stays usable.
        void* grown = MemRealloc(data, bytes, alignment, label, 0);
        if (grown == nullptr)
            return false;
        data = grown;
    }
    // count has bit 31 clear here, so this also marks the buffer as owned.
    capacity = count;
    return true;
}
