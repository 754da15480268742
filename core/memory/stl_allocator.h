/*
 * Containers take storage from MemAlloc and return it through MemFree under the same label. The
 * allocator holds no state, so any instance can free what another of that label allocated.
 */
#pragma once
// Standard-library allocator over MemAlloc with a fixed label.

#include <cstddef>
#include <new>

#include "core/memory/memory_manager.h"

template <class T, MemoryLabel Label>
struct StlAllocator {
    using value_type = T;

    // Written out because std::allocator_traits can derive a rebind only when the remaining
    // template parameters are types, and Label is a value.
    template <class U>
    struct rebind {
        using other = StlAllocator<U, Label>;
    };

    StlAllocator() noexcept = default;
    template <class U>
    StlAllocator(const StlAllocator<U, Label>&) noexcept {}

    T* allocate(size_t count)
    {
        void* block = MemAlloc(count * sizeof(T), alignof(T) > 16 ? alignof(T) : 16, Label, 0);
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* pointer, size_t) noexcept { MemFree(pointer, Label); }

    template <class U>
    bool operator==(const StlAllocator<U, Label>&) const noexcept { return true; }
};
