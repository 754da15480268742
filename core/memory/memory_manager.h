#pragma once
// Entry points of the labelled memory manager. Every engine allocation goes through
// MemAlloc / MemRealloc / MemFree with its label; sizes keep a 4 GB limit on 64-bit too.

#include <cstddef>
#include <cstdint>

#include "core/memory/memory_label.h"

void* MemAlloc(size_t size, uint32_t alignment, MemoryLabel label, uint32_t options,
               const char* file = __builtin_FILE(), int32_t line = __builtin_LINE());
void* MemAllocLabel(size_t size, MemoryLabel label, uint32_t alignment = 16,
                    const char* file = __builtin_FILE(), int32_t line = __builtin_LINE());
void* MemRealloc(void* pointer, size_t size, uint32_t alignment, MemoryLabel label, uint32_t options,
                 const char* file = __builtin_FILE(), int32_t line = __builtin_LINE());
void MemFree(void* pointer, MemoryLabel label);

void* OperatorNew(size_t size);
void* OperatorNewArray(size_t size);
void* OperatorNewNoThrow(size_t size, int ignored);
void OperatorDelete(void* pointer);

// The manager behind the entry points (one instance).
class MemoryManager {
public:
    static MemoryManager& Get();

    // Per-thread set-up: every thread calls it at its start with its temporary size (bytes).
    void ThreadInitialize(uint32_t tempAllocatorSize);
    // Per-thread clean-up when a thread ends.
    void ThreadCleanup();
    // Per-frame upkeep; cleanup is true only at final teardown.
    void FrameMaintenance(bool cleanup);
};

// The main thread's ThreadInitialize with 1 MB; the start-up step calls it once.
void InitializeMainThreadMemory();
