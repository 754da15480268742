/*
 * Lays out and reads back a large block: PlaceLargeAllocation stores the size just before the user
 * bytes, and LargeAllocationSize needs nothing but that word.
 */
#include "core/memory/large_allocation.h"

#include <cstring>

namespace {
constexpr size_t HeaderWordSize = 8;
constexpr size_t GapLengthSize = 4;
constexpr unsigned char GapFill = 0xAA;
}  // namespace

void* PlaceLargeAllocation(void* raw, size_t size, size_t alignment)
{
    char* start = static_cast<char*>(raw);
    // With start at 0x1010 and alignment 32 the remainder is 23, so the gap is 31 - 23 = 8 and the
    // user pointer is 0x1020.
    const size_t gap = alignment - 1 - ((reinterpret_cast<uintptr_t>(start) + HeaderWordSize - 1) % alignment);
    char* user = start + gap + HeaderWordSize;
    std::memset(start, GapFill, gap);
    if (gap != 0) {
        const uint32_t gapLength = static_cast<uint32_t>(gap);
        std::memcpy(user - HeaderWordSize - GapLengthSize, &gapLength, GapLengthSize);
    }
    const uint64_t header = (uint64_t(size) << 1) | (gap != 0 ? 1u : 0u);
    std::memcpy(user - HeaderWordSize, &header, HeaderWordSize);
    return user;
}

size_t LargeAllocationSize(const void* user)
{
    uint64_t header;
    std::memcpy(&header, static_cast<const char*>(user) - HeaderWordSize, HeaderWordSize);
    return static_cast<size_t>(header >> 1);
}
