/*
 * Serves 256-byte blocks straight out of one contiguous byte array, so a lock hands out pointers
 * into it. On the write side LockBlock grows the array by whole blocks and SetLength finally trims
 * it to the bytes written; a lock that cannot be served sets failed, which makes SetLength refuse.
 * The read side leaves the array unchanged and bounds its ranges by the array's size.
 */
#include "files/cache/byte_array_cache_providers.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/log/report.h"
#include "core/text/format_string.h"

bool ByteArrayWriteProvider::SetLength(uint32_t length)
{
    if (failed)
        return false;
    if (length > array.Size()) {
        // The writer never ends beyond the blocks it locked; refuse rather than expose
        // uninitialised bytes.
        return false;
    }
    array.Resize(length);
    // A borrowed buffer keeps its allocation, and one that is already exact needs no copy.
    if (array.IsBorrowed() || array.Capacity() == length)
        return true;
    if (length == 0) {
        array.ClearAndFree();
        return true;
    }
    // A failed shrink keeps the larger buffer: the contents and size are already right.
    DynamicArray<uint8_t> exact(array.Label());
    if (exact.Resize(length)) {
        std::memcpy(exact.Data(), array.Data(), length);
        array = std::move(exact);
    }
    return true;
}

void ByteArrayWriteProvider::LockBlock(uint32_t index, uint8_t*& start, uint8_t*& end)
{
    ++lockCount;
    // Computed in 64 bits, because the end of a high block does not fit in 32.
    const uint64_t need = (uint64_t(index) + 1) * BlockSize;
    if (need > OwnedBuffer::CapacityMask) {
        failed = true;
        start = scratch;
        end = scratch + BlockSize;
        return;
    }
    if (array.Size() < need) {
        if (array.Capacity() < need) {
            // Locking block 2 with a capacity of 256 needs 768 bytes, more than the doubled 512,
            // so 768 is reserved.
            const uint64_t grown = std::min<uint64_t>(std::max<uint64_t>(need, uint64_t(array.Capacity()) * 2),
                                                      OwnedBuffer::CapacityMask);
            if (!array.Reserve(uint32_t(grown))) {
                failed = true;
                start = scratch;
                end = scratch + BlockSize;
                return;
            }
        }
        array.Resize(uint32_t(need));
    }
    // Taken only after Reserve, which may move the buffer.
    start = array.Data() + uint64_t(index) * BlockSize;
    end = start + BlockSize;
}

void ByteArrayWriteProvider::UnlockBlock(uint32_t index)
{
    (void)index;
    // A surplus unlock leaves the count at 0 instead of wrapping.
    if (lockCount != 0)
        --lockCount;
}

bool ByteArrayReadProvider::ReadDirect(void* dest, uint32_t offset, uint32_t size)
{
    if (uint64_t(offset) + size > array.Size()) {
        ReportAt(FormatString("Reading %u bytes at %u of a %s of %u bytes: the range lies outside it", size, offset,
                              Name, array.Size())
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    if (size != 0)
        std::memcpy(dest, array.Data() + offset, size);
    return true;
}

void ByteArrayReadProvider::LockBlock(uint32_t index, const uint8_t*& start, const uint8_t*& end)
{
    const uint64_t base = uint64_t(index) * BlockSize;
    if (base >= array.Size()) {
        start = nullptr;
        end = nullptr;
        return;
    }
    start = array.Data() + base;
    end = start + std::min<uint64_t>(BlockSize, array.Size() - base);
}
