#pragma once
// The system heap under every allocator: 16-byte aligned blocks from the platform's aligned
// heap (posix_memalign), counted in one process-wide atomic byte counter. Callers pass the
// size they allocated back to SystemRealloc and SystemFree so the counter stays exact.

#include <cstddef>
#include <cstdint>
#include <new>

constexpr size_t SystemHeapAlignment = 16;

// Null when the platform refuses. Size 0 still yields a distinct block.
void* SystemAlloc(size_t size);
// Allocate-copy-free (the platform has no aligned realloc); on failure the old block stays
// and the answer is null. A null pointer behaves as SystemAlloc.
void* SystemRealloc(void* pointer, size_t newSize, size_t oldSize);
// Nothing for null.
void SystemFree(void* pointer, size_t size);
// Bytes currently taken through the three calls above.
uint64_t SystemMemoryCounter();

// Test seam: a filter consulted before every system allocation; when it answers false the
// allocation fails as if the platform had refused it. Null, the default, refuses nothing.
using SystemAllocFilter = bool (*)(size_t size);
void SetSystemAllocFilter(SystemAllocFilter filter);

// Standard-library allocator over the system heap, for the bookkeeping of allocators that
// must not allocate through MemAlloc themselves.
template <class T>
struct SystemHeapStlAllocator {
    using value_type = T;
    static_assert(alignof(T) <= SystemHeapAlignment, "system heap blocks are 16-byte aligned");

    SystemHeapStlAllocator() noexcept = default;
    template <class U>
    SystemHeapStlAllocator(const SystemHeapStlAllocator<U>&) noexcept {}

    T* allocate(size_t count)
    {
        void* block = SystemAlloc(count * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* pointer, size_t count) noexcept { SystemFree(pointer, count * sizeof(T)); }

    template <class U>
    bool operator==(const SystemHeapStlAllocator<U>&) const noexcept { return true; }
};
