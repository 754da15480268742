/*
 * Copy-constructs a shape in place in a block from the small block allocator, or answers null when
 * no block could be had.
 */
#pragma once
// Internal to the shapes: the block copy behind every Clone.

#include <new>

#include "modules/physics2d/engine/shape2d.h"
#include "modules/physics2d/engine/small_block_allocator.h"

static_assert(sizeof(void*) == 8, "shape records are sized for 64-bit pointers");

// T must be the shape's own final class, since sizeof(T) picks the size class that the later free
// has to name again.
template <class T>
T* CloneShapeInto(SmallBlockAllocator& allocator, const T& source)
{
    static_assert(sizeof(T) <= SmallBlockAllocator::MaxBlockSize, "a shape fits the largest block class");
    void* block = allocator.Allocate(static_cast<int32_t>(sizeof(T)));
    if (block == nullptr)
        return nullptr;
    return new (block) T(source);
}
