#pragma once
// Internal to the triangle strip builder; promises nothing to other callers.
// Its arrays come from the plain allocation path (LabelNewDelete) and may fail: every caller
// turns a null block into a false answer.

#include <cstddef>
#include <cstdint>

#include "core/memory/memory_manager.h"

namespace StripMemory {

// count elements of T, uninitialised; null when the size overflows or memory runs out.
template <class T>
T* Allocate(size_t count)
{
    if (count == 0 || count > SIZE_MAX / sizeof(T))
        return nullptr;
    return static_cast<T*>(MemAlloc(count * sizeof(T), 16, LabelNewDelete, AllocOptionAllowFailure));
}

template <class T>
void Free(T*& block)
{
    if (block != nullptr)
        MemFree(block, LabelNewDelete);
    block = nullptr;
}

}  // namespace StripMemory
