// The cooked-data stream's growth and its bounded reads.

#include "modules/physics3d/cooked_data_stream.h"

#include <algorithm>
#include <cstring>

#include "core/memory/memory_manager.h"

namespace {

constexpr uint32_t SmallWriteGrowth = 4096;
constexpr uint32_t BufferAlignment = 16;

uint8_t* Allocate(uint32_t n)
{
    return static_cast<uint8_t*>(MemAllocLabel(n, LabelCookedMesh, BufferAlignment));
}

}  // namespace

// A null buffer gives an empty stream whatever n says. Capacity is set from size, which works
// because size is declared first.
CookedDataStream::CookedDataStream(const uint8_t* callerBuffer, uint32_t n)
    : size(callerBuffer != nullptr ? n : 0), capacity(size), buffer(const_cast<uint8_t*>(callerBuffer))
{
}

CookedDataStream::CookedDataStream(uint32_t n) : owned(true), capacity(n), buffer(n > 0 ? Allocate(n) : nullptr)
{
    if (buffer == nullptr)
        capacity = 0;
}

CookedDataStream::~CookedDataStream()
{
    if (owned && buffer != nullptr)
        MemFree(buffer, LabelCookedMesh);
}

uint32_t CookedDataStream::Write(const void* bytes, uint32_t n)
{
    if (n == 0)
        return 0;
    const uint64_t end = uint64_t(size) + n;
    // A borrowed buffer has size equal to capacity, so its first non-empty write always lands here
    // and never touches the caller's bytes. An exact fill grows too: capacity 100, size 60 and a
    // write of 40 give 4196.
    if (end >= capacity) {
        const uint64_t grown = uint64_t(capacity) + (n <= SmallWriteGrowth ? SmallWriteGrowth : 2ull * n);
        // Sizes are 32-bit; the 64-bit sums let an overflow be seen here, before anything has
        // changed.
        if (grown > UINT32_MAX)
            return 0;
        uint8_t* larger = Allocate(uint32_t(grown));
        if (larger == nullptr)
            return 0;
        if (size > 0)
            std::memcpy(larger, buffer, size);
        // A caller's buffer is never written nor freed: the stream takes a copy of its own.
        if (owned && buffer != nullptr)
            MemFree(buffer, LabelCookedMesh);
        buffer = larger;
        capacity = uint32_t(grown);
        owned = true;
    }
    std::memcpy(buffer + size, bytes, n);
    size += n;
    return n;
}

uint32_t CookedDataStream::Read(void* destination, uint32_t n)
{
    // The inner minimum keeps the subtraction from wrapping. With 10 bytes written and 8 read, a
    // request for 4 copies 2.
    const uint32_t count = std::min(n, size - std::min(readPosition, size));
    if (count > 0)
        std::memcpy(destination, buffer + readPosition, count);
    readPosition += count;
    return count;
}
