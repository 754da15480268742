#pragma once
// The navigation allocation functions. Every navigation structure (tile store, queries and
// everything built on them) allocates through five hooks held in one module-wide table of
// plain function pointers; the owner installs them before the first structure is made and
// keeps them until the last one is freed.
//
// Contract of the hooks: allocate returns a block of at least the size asked for, aligned for
// any navigation record, or null when memory ran out; reallocate behaves like realloc (null
// block: a new one; on failure null and the old block stays valid and owned by the caller);
// release accepts null. A null result of NavAlloc or NavRealloc is the out-of-memory case
// that every caller handles.

#include <cstddef>

using NavAllocHook = void* (*)(size_t size);
using NavFreeHook = void (*)(void* block);
using NavReallocHook = void* (*)(void* block, size_t size);

// Order of the arguments: allocate, free, temporary allocate, temporary free, reallocate.
void NavSetAllocHooks(NavAllocHook allocate, NavFreeHook release, NavAllocHook tempAllocate,
                      NavFreeHook tempRelease, NavReallocHook reallocate);

// Each forwards to its hook unchanged. With no hook installed the allocating ones answer null
// (out of memory) and the freeing ones do nothing, rather than calling through null.
void* NavAlloc(size_t size);
void* NavRealloc(void* block, size_t size);
void NavFree(void* block);
void* NavTempAlloc(size_t size);
void NavTempFree(void* block);
