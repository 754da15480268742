#pragma once
// The part of a block made of whole aligned units (pages, huge pages): the partial units at
// its ends may belong to neighbours, so page-wide requests to the kernel take only this part.

#include <cstddef>
#include <cstdint>

// [*first, *last) is the span of whole units of unit bytes (a power of two) inside the block;
// false when there is none, the block is null or it would wrap the address space.
inline bool InteriorRange(const void* data, size_t bytes, uintptr_t unit, uintptr_t* first, uintptr_t* last)
{
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    if (data == nullptr || begin > UINTPTR_MAX - bytes)
        return false;
    *first = (begin + unit - 1) & ~(unit - 1);
    *last = (begin + bytes) & ~(unit - 1);
    return *first < *last;
}
