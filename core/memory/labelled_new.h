#pragma once
// Construct and destroy objects in labelled memory: the engine's new and delete.

#include <new>
#include <utility>

#include "core/memory/memory_manager.h"

template <class T, class... Args>
T* NewLabelled(MemoryLabel label, Args&&... args)
{
    void* storage = MemAlloc(sizeof(T), alignof(T), label, 0);
    if (storage == nullptr)
        return nullptr;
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
