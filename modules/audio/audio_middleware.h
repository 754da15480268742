#pragma once
// The memory callbacks of the audio engine layer: its memory types mapped to the engine's
// labels (the low 16 bits: 1 or 2 -> 31, 4 -> 32, 8 -> 33, any other -> 30), alignment 16.
// Called on the layer's threads; the memory manager is thread-safe.

#include <cstdint>

#include "core/memory/memory_label.h"

namespace AudioMiddleware {
MemoryLabel LabelOfType(uint32_t type);
void* Alloc(uint32_t size, uint32_t type);
void* Realloc(void* pointer, uint32_t size, uint32_t type);
void Free(void* pointer, uint32_t type);
}  // namespace AudioMiddleware
