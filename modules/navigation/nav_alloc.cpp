/*
 * Sends each allocation and release through one module-wide table of function pointers, which
 * NavSetAllocHooks overwrites as a whole.
 */
#include "modules/navigation/nav_alloc.h"

namespace {

struct NavAllocHooks {
    NavAllocHook allocate = nullptr;
    NavFreeHook release = nullptr;
    NavAllocHook tempAllocate = nullptr;
    NavFreeHook tempRelease = nullptr;
    NavReallocHook reallocate = nullptr;
};

NavAllocHooks hooks;

}  // namespace

void NavSetAllocHooks(NavAllocHook allocate, NavFreeHook release, NavAllocHook tempAllocate,
                      NavFreeHook tempRelease, NavReallocHook reallocate)
{
    // A null argument removes that hook instead of keeping the previous one. The values are
    // matched to the members by position, and the allocate and temporary allocate hooks share a
    // type, so swapping those members would still compile and cross them.
    hooks = NavAllocHooks{allocate, release, tempAllocate, tempRelease, reallocate};
}

void* NavAlloc(size_t size) { return hooks.allocate != nullptr ? hooks.allocate(size) : nullptr; }

void* NavRealloc(void* block, size_t size)
{
    return hooks.reallocate != nullptr ? hooks.reallocate(block, size) : nullptr;
}

void NavFree(void* block)
{
    if (hooks.release != nullptr)
        hooks.release(block);
}

void* NavTempAlloc(size_t size) { return hooks.tempAllocate != nullptr ? hooks.tempAllocate(size) : nullptr; }

void NavTempFree(void* block)
{
    if (hooks.tempRelease != nullptr)
        hooks.tempRelease(block);
}
