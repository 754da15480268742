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
