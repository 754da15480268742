#pragma once
// Construct and destroy objects in labelled memory: the engine's new and delete.

#include <new>
#include <utility>

#include "core/memory/memory_manager.h"

// Never null: the allocation may not fail, so running out of memory ends the process.
template <class T, class... Args>
T* NewLabelled(MemoryLabel label, Args&&... args)
{
    void* storage = MemAlloc(sizeof(T), alignof(T), label, 0);
    return new (storage) T(std::forward<Args>(args)...);
}

template <class T>
void DeleteLabelled(T* object, MemoryLabel label)
{
    if (object == nullptr)
        return;
    object->~T();
    MemFree(object, label);
}
