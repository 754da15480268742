#pragma once
// LazyGlobal: the holder of a module-level singleton created on first need.
//
// The holder records the memory label and alignment its object is allocated with and
// destroys the object again with the same label. Holders are constant-initialised
// (`constinit LazyGlobal<T> holder{nullptr, label, alignment};`), so they are usable from
// static initialisers. Creation and destruction are not locked: they belong to start-up,
// shut-down or the one thread that owns the singleton.

#include <cstdint>
#include <new>

#include "core/memory/memory_manager.h"

template <class T>
struct LazyGlobal {
    T* object;
    MemoryLabel label;
    uint32_t alignment;

    // Allocates and value-initialises the object; when the allocation fails the holder
    // stays empty. The holder must be empty (EnsureCreated checks that).
    void Create()
    {
        void* storage = MemAllocLabel(sizeof(T), label, alignment);
        if (storage == nullptr)
            return;
        object = new (storage) T();
    }

    void EnsureCreated()
    {
        if (object == nullptr)
            Create();
    }

    // Destructs and frees the object with the holder's label; an empty holder frees nothing.
    void Destroy()
    {
        if (object == nullptr)
            return;
        object->~T();
        MemFree(object, label);
        object = nullptr;
    }
};
