/*
 * Pairs allocation with construction and destruction with freeing under one label; a failed
 * allocation answers null, and deleting clears the caller's pointer.
 */
#pragma once
// Particle objects and modules: label 18, 16-byte alignment.

#include <new>

#include "core/memory/memory_manager.h"

template <class T>
T* NewParticleObject()
{
    void* storage = MemAlloc(sizeof(T), 16, Label18, 0);
    return storage != nullptr ? new (storage) T() : nullptr;
}

template <class T>
void DeleteParticleObject(T*& object)
{
    if (object == nullptr)
        return;
    object->~T();
    MemFree(object, Label18);
    object = nullptr;
}
