/*
 * Cuts zeroed slots from the newest chunk by moving its used offset and puts a new chunk in front
 * when a slot does not fit. Slots are not freed singly; the destructor frees the chunks.
 */
#include "modules/network/multiplayer/call_argument_arena.h"

#include <cstring>

#include "core/memory/memory_manager.h"

namespace {
constexpr MemoryLabel ChunkLabel = MemoryLabel::LabelTempThread;
constexpr MemoryLabel NodeLabel = MemoryLabel::Label72;
}  // namespace

CallArgumentArena::~CallArgumentArena()
{
    while (head != nullptr) {
        Chunk* next = head->next;
        MemFree(head->bytes, ChunkLabel);
        MemFree(head, NodeLabel);
        head = next;
    }
}

void* CallArgumentArena::TakeAligned(size_t size, size_t alignment)
{
    // Older chunks are not tried again, so their unused ends stay unused.
    if (head != nullptr) {
        // Rounds up, which needs a power of two: used 5 at alignment 4 gives (5 + 3) & ~3 = 8.
        const size_t start = (head->used + alignment - 1) & ~(alignment - 1);
        if (start + size <= head->capacity) {
            head->used = start + size;
            return head->bytes + start;
        }
    }
    const size_t capacity = size > MinimumChunkBytes ? size : MinimumChunkBytes;
    auto* chunk = static_cast<Chunk*>(MemAllocLabel(sizeof(Chunk), NodeLabel));
    if (chunk == nullptr)
        return nullptr;
    // Chunks start 16-aligned, so the first slot of any alignment starts at 0.
    chunk->bytes = static_cast<uint8_t*>(MemAllocLabel(capacity, ChunkLabel));
    if (chunk->bytes == nullptr) {
        MemFree(chunk, NodeLabel);
        return nullptr;
    }
    std::memset(chunk->bytes, 0, capacity);
    chunk->capacity = capacity;
    chunk->used = size;
    chunk->next = head;
    head = chunk;
    ++chunkCount;
    return chunk->bytes;
}
