#pragma once
// Shared by the memory benchmarks: the main thread's memory, set up once as start-up does.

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
