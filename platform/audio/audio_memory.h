#pragma once
// The layer's memory: every block goes through the memory callbacks installed before the first
// system was created (the C library's heap when none are), tagged with a memory type. The
// callbacks are process-wide, like the library-wide setting they stand for; install them
// while no system exists.

#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/audio/audio_types.h"

namespace AudioEngine {

// pool must be null and poolLength 0: the layer keeps no pool of its own. typeMask selects
// the memory types that go through the callbacks (-1: all). BadCommand while a system exists.
int32_t SetMemoryCallbacks(void* pool, int32_t poolLength, MemoryAllocCallback alloc,
                           MemoryReallocCallback realloc, MemoryFreeCallback release, uint32_t typeMask);
// Back to the C library's heap; for tests, while no system exists.
void ResetMemoryCallbacks();

void* LayerAlloc(size_t size, uint32_t type);
void LayerFree(void* pointer, uint32_t type);

template <class T, class... Args>
T* LayerNew(Args&&... args)
{
    void* storage = LayerAlloc(sizeof(T), MemoryType::Normal);
    return storage != nullptr ? new (storage) T(static_cast<Args&&>(args)...) : nullptr;
}
template <class T>
void LayerDelete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    LayerFree(object, MemoryType::Normal);
}

// The standard containers of the layer allocate through the callbacks too.
template <class T>
struct LayerAllocator {
    using value_type = T;
    LayerAllocator() = default;
    template <class U>
    LayerAllocator(const LayerAllocator<U>&)
    {
    }
    T* allocate(size_t count)
    {
        void* block = LayerAlloc(count * sizeof(T), MemoryType::Normal);
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* pointer, size_t) { LayerFree(pointer, MemoryType::Normal); }
    template <class U>
    friend bool operator==(const LayerAllocator&, const LayerAllocator<U>&)
    {
        return true;
    }
};

// Counts the systems alive, so that the callbacks are not swapped under one.
void NoteSystemCreated();
void NoteSystemReleased();

}  // namespace AudioEngine
