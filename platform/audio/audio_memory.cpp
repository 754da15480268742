/*
 * Sends each block to the installed callbacks or to malloc and free, choosing by memory type once
 * at allocation and again at release, so both choices must see the same callbacks.
 */
#include "platform/audio/audio_memory.h"

#include <atomic>
#include <cstdlib>

namespace AudioEngine {

namespace {

struct MemoryCallbacks {
    MemoryAllocCallback alloc = nullptr;
    MemoryReallocCallback realloc = nullptr;
    MemoryFreeCallback release = nullptr;
    uint32_t typeMask = 0;
};
// Written only while no system exists; the mixing threads only read it.
MemoryCallbacks callbacks;
std::atomic<int32_t> liveSystems{0};

// Any shared bit is enough: with typeMask 6, type 2 is routed and type 1 goes to the heap.
bool Routed(uint32_t type) { return callbacks.alloc != nullptr && (callbacks.typeMask & type) != 0; }

}  // namespace

int32_t SetMemoryCallbacks(void* pool, int32_t poolLength, MemoryAllocCallback alloc,
                           MemoryReallocCallback realloc, MemoryFreeCallback release, uint32_t typeMask)
{
    if (pool != nullptr || poolLength != 0)
        return Result::InvalidParameter;
    // LayerFree calls release after testing only alloc, so the two come as a pair; realloc may be
    // null, as nothing here calls it.
    if ((alloc == nullptr) != (release == nullptr))
        return Result::InvalidParameter;
    if (liveSystems.load(std::memory_order_acquire) != 0)
        return Result::BadCommand;
    callbacks = MemoryCallbacks{alloc, realloc, release, typeMask};
    return Result::Ok;
}

void ResetMemoryCallbacks() { callbacks = MemoryCallbacks{}; }

void* LayerAlloc(size_t size, uint32_t type)
{
    // The callback takes 32 bits: uncaught, 4294967312 bytes would be cast to 16.
    if (size > UINT32_MAX)
        return nullptr;
    if (Routed(type))
        return callbacks.alloc(static_cast<uint32_t>(size), type);
    return std::malloc(size);
}

void LayerFree(void* pointer, uint32_t type)
{
    if (pointer == nullptr)
        return;
    // Needs the type given to LayerAlloc.
    if (Routed(type))
        callbacks.release(pointer, type);
    else
        std::free(pointer);
}

void NoteSystemCreated() { liveSystems.fetch_add(1, std::memory_order_acq_rel); }
void NoteSystemReleased() { liveSystems.fetch_sub(1, std::memory_order_acq_rel); }

}  // namespace AudioEngine
