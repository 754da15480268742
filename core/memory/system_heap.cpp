/*
 * Wraps posix_memalign and free, and keeps a byte total by adding each requested size and
 * subtracting the size the caller passes back. SystemRealloc is built from the other two calls, so
 * both blocks are counted while the copy runs.
 */
#include "core/memory/system_heap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<uint64_t> systemMemoryCounter{0};
std::atomic<SystemAllocFilter> allocFilter{nullptr};
}  // namespace

void* SystemAlloc(size_t size)
{
    // Loaded once, so a filter removed by another thread between the test and the call cannot
    // become a call through null.
    if (const SystemAllocFilter filter = allocFilter.load(std::memory_order_acquire); filter != nullptr && !filter(size))
        return nullptr;
    void* block = nullptr;
    // posix_memalign may answer null for size 0, so one byte is requested; the counter still adds
    // 0, which matches SystemFree(pointer, 0).
    if (posix_memalign(&block, SystemHeapAlignment, size == 0 ? 1 : size) != 0)
        return nullptr;
    systemMemoryCounter.fetch_add(size, std::memory_order_relaxed);
    return block;
}

void* SystemRealloc(void* pointer, size_t newSize, size_t oldSize)
{
    if (pointer == nullptr)
        return SystemAlloc(newSize);
    void* block = SystemAlloc(newSize);
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, pointer, oldSize < newSize ? oldSize : newSize);
    SystemFree(pointer, oldSize);
    return block;
}

void SystemFree(void* pointer, size_t size)
{
    if (pointer == nullptr)
        return;
    std::free(pointer);
    systemMemoryCounter.fetch_sub(size, std::memory_order_relaxed);
}

uint64_t SystemMemoryCounter() { return systemMemoryCounter.load(std::memory_order_relaxed); }

void SetSystemAllocFilter(SystemAllocFilter filter) { allocFilter.store(filter, std::memory_order_release); }
