#pragma once
// The calling thread made the main thread and its memory set up, once per process, as engine
// start-up does. The memory manager builds its allocators only on the main thread's first
// set-up: without the identity first, every allocation would take the start-up heap and its
// one lock, and job workers started later would get no temporary stack of their own. Every
// benchmark that allocates through the engine, or starts workers that do, calls it before it
// builds anything.

#include "core/memory/memory_manager.h"
#include "core/threads/thread_identity.h"

inline void EnsureMainThreadMemory()
{
    static const bool ready = [] {
        SetMainThreadIdentity(GetCurrentThreadIdentity());
        InitializeMainThreadMemory();
        return true;
    }();
    (void)ready;
}
