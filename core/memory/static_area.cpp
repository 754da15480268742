#include "core/memory/static_area.h"

#include "core/log/fatal_error.h"

namespace {
// Holds the manager (about 6 KB) and the allocators of set-up with ample room.
constexpr size_t StaticAreaSize = 32 * 1024;
alignas(64) unsigned char staticArea[StaticAreaSize];
size_t staticAreaUsed = 0;
}  // namespace

// Only the main thread creates and destroys the manager's objects, so the bump pointer
// needs no lock.
void* StaticAreaAllocate(size_t size, size_t alignment)
{
    const size_t start = (staticAreaUsed + alignment - 1) & ~(alignment - 1);
    if (start + size > StaticAreaSize)
        FatalError(FatalErrorCode::StaticAreaExhausted, "memory manager: the static area is exhausted");
    staticAreaUsed = start + size;
    return staticArea + start;
}
