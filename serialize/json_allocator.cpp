#include "serialize/json_allocator.h"

#include "core/memory/memory_manager.h"

namespace {
constexpr uint32_t JsonAlignment = 16;
}  // namespace

void* JsonAllocator::Malloc(size_t size)
{
    return size == 0 ? nullptr : MemAlloc(size, JsonAlignment, LabelTempThread, 0);
}

void* JsonAllocator::Realloc(void* original, size_t, size_t newSize)
{
    return MemRealloc(original, newSize, JsonAlignment, LabelTempThread, 0);
}

void JsonAllocator::Free(void* pointer)
{
    if (pointer != nullptr)
        MemFree(pointer, LabelTempThread);
}
