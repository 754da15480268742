/*
 * Passes engine allocations and frees to the memory manager; an installed gate can refuse an
 * allocation, but frees never consult it.
 */
#include "modules/physics2d/engine/physics2d_alloc.h"

#include "core/memory/memory_manager.h"

namespace {
Physics2DAllocGate allocGate = nullptr;
}

void* Physics2DAlloc(size_t size)
{
    if (allocGate != nullptr && !allocGate(size))
        return nullptr;
    return MemAlloc(size, 16, LabelPhysics2D, 0);
}

void Physics2DFree(void* block)
{
    MemFree(block, LabelPhysics2D);
}

void SetPhysics2DAllocGate(Physics2DAllocGate gate)
{
    allocGate = gate;
}
