/*
 * Numbers the allocators and keeps their usage counters with relaxed atomics. Each counter loses
 * no update, but a reader may see them out of step with one another.
 */
#include "core/memory/allocator_base.h"

namespace {
// The first allocator gets id 1.
std::atomic<uint32_t> nextAllocatorId{1};
}  // namespace

AllocatorBase::AllocatorBase(const char* allocatorName)
    : name(allocatorName), allocatorId(nextAllocatorId.fetch_add(1, std::memory_order_relaxed)) {}

void AllocatorBase::RecordAllocation(size_t size, size_t overhead)
{
    liveAllocationCount.fetch_add(1, std::memory_order_relaxed);
    // fetch_add answers the old value, so size is added again: 100 bytes in use plus 40 gives
    // RaisePeak 140.
    const size_t used = bytesInUse.fetch_add(size, std::memory_order_relaxed) + size;
    overheadBytes.fetch_add(overhead, std::memory_order_relaxed);
    RaisePeak(used);
}

void AllocatorBase::RecordDeallocation(size_t size, size_t overhead)
{
    liveAllocationCount.fetch_sub(1, std::memory_order_relaxed);
    bytesInUse.fetch_sub(size, std::memory_order_relaxed);
    overheadBytes.fetch_sub(overhead, std::memory_order_relaxed);
}

void AllocatorBase::RaisePeak(size_t used)
{
    size_t peak = peakBytesInUse.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once another thread has stored a value at
    // least as large.
    while (used > peak && !peakBytesInUse.compare_exchange_weak(peak, used, std::memory_order_relaxed)) {
    }
}
