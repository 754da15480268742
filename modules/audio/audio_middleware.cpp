/*
 * Turns the audio layer's memory requests into engine calls, working out the label afresh from the
 * type each time.
 */
#include "modules/audio/audio_middleware.h"

#include "core/memory/memory_manager.h"
#include "modules/audio/audio_labels.h"

namespace AudioMiddleware {

namespace {
constexpr uint32_t Alignment = 16;
}

MemoryLabel LabelOfType(uint32_t type)
{
    // A type of 0x00020004 still gives LibraryDecode, while 3 matches no case and falls to the
    // default.
    switch (type & 0xFFFF) {
    case 1:
    case 2: return AudioLabels::LibraryNormal;
    case 4: return AudioLabels::LibraryDecode;
    case 8: return AudioLabels::LibrarySecondary;
    default: return AudioLabels::Library;
    }
}

void* Alloc(uint32_t size, uint32_t type) { return MemAlloc(size, Alignment, LabelOfType(type), AllocOptionAllowFailure); }

void* Realloc(void* pointer, uint32_t size, uint32_t type)
{
    return MemRealloc(pointer, size, Alignment, LabelOfType(type), AllocOptionAllowFailure);
}

void Free(void* pointer, uint32_t type) { MemFree(pointer, LabelOfType(type)); }

}  // namespace AudioMiddleware
