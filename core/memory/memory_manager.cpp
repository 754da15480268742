// Interim routing straight to the system heap; replaced by the labelled memory manager.
#include "core/memory/memory_manager.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

void* MemAlloc(size_t size, uint32_t alignment, MemoryLabel, uint32_t, const char*, int32_t)
{
    if (size == 0)
        size = 1;
    size_t align = alignment < 16 ? 16 : alignment;
    void* block = nullptr;
    if (posix_memalign(&block, align, size) != 0)
        return nullptr;
    return block;
}

void* MemAllocLabel(size_t size, MemoryLabel label, uint32_t alignment, const char* file, int32_t line)
{
    return MemAlloc(size, alignment, label, 0, file, line);
}

void* MemRealloc(void* pointer, size_t size, uint32_t alignment, MemoryLabel label, uint32_t options,
                 const char* file, int32_t line)
{
    if (pointer == nullptr)
        return MemAlloc(size, alignment, label, options, file, line);
    if (size == 0) {
        MemFree(pointer, label);
        return nullptr;
    }
    void* block = MemAlloc(size, alignment, label, options, file, line);
    if (block == nullptr)
        return nullptr;
    const size_t oldSize = malloc_usable_size(pointer);
    std::memcpy(block, pointer, oldSize < size ? oldSize : size);
    std::free(pointer);
    return block;
}

void MemFree(void* pointer, MemoryLabel) { std::free(pointer); }

void* OperatorNew(size_t size) { return MemAlloc(size == 0 ? 4 : size, 16, LabelNewDelete, 0); }
void* OperatorNewArray(size_t size) { return OperatorNew(size); }
void* OperatorNewNoThrow(size_t size, int) { return MemAlloc(size, 16, LabelNewDelete, 0); }
void OperatorDelete(void* pointer) { MemFree(pointer, LabelNewDelete); }

MemoryManager& MemoryManager::Get()
{
    static MemoryManager manager;
    return manager;
}

void MemoryManager::ThreadInitialize(uint32_t) {}
void MemoryManager::ThreadCleanup() {}
void MemoryManager::FrameMaintenance(bool) {}

void InitializeMainThreadMemory() { MemoryManager::Get().ThreadInitialize(1024 * 1024); }
