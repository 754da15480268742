#pragma once
// A heap of pool blocks (1 to 8 MB) reserved from the system heap, each managed by a TLSF
// pool, with requests too big for a pool served straight from the system heap with an
// 8-byte header (large allocations). Pools appear on demand and go back to the system as
// soon as their last block is freed. With a small/large split, requests below it and the
// others live in separate pools.
//
// Placement: the pool that served last is tried first; only requests under a quarter of the
// block size search every pool and may open a new one (halving its size while the system
// refuses, as long as twice the request stays below it); the rest are large allocations.
// Pool blocks are counted with their TLSF block size; large ones with the requested size.
//
// Threads and locks: a locked heap takes its recursive mutex for the whole of every call.
// An unlocked heap (the main thread's) is allocated from and freed into only by the main
// thread, without the lock; its pool lists and large allocations still change under the
// mutex, and Contains and GetPtrSize lock when the heap is locked or the caller is not the
// main thread, so any thread may ask any heap whether it owns a pointer.
//
// Pass-through (sanitizer builds): every request is a large allocation, so each block is a
// system-heap block of its own that AddressSanitizer sees.

#include <cstdint>
#include <functional>
#include <map>

#include "core/base/list_node.h"
#include "core/base/mutex.h"
#include "core/memory/allocator_base.h"
#include "core/memory/system_heap.h"

class SizeClassAllocator;
class TlsfPool;

class PooledHeapAllocator final : public AllocatorBase {
public:
    // Block size in bytes (1, 2, 4 or 8 MB in the memory manager); split 0 means no split.
    // The bucket allocator in front may be null.
    PooledHeapAllocator(uint32_t blockSize, uint32_t split, bool locked, SizeClassAllocator* bucketAllocator,
                        const char* name, bool passThrough = AllocatorPassThroughDefault);
    // Returns every pool block and every large allocation to the system heap.
    ~PooledHeapAllocator() override;

    // Null when the system refuses (after five tries for a large allocation) or on a size
    // overflow (reported, mode 17). Alignments below 16 count as 16.
    void* Allocate(size_t size, size_t alignment) override;
    // In place or inside its pool when the pool allows; otherwise moved, copying the smaller
    // of the old and new sizes. Null keeps the old block, and so does a block not this heap's.
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    // Frees a block of this heap; any other pointer is ignored.
    void Deallocate(void* pointer) override;
    // Nothing for null (true); false for a block not this heap's.
    bool TryDeallocate(void* pointer) override;
    // In the bucket allocator in front, in a pool block, or in the user bytes of a large
    // allocation (temporary allocators hand out addresses inside blocks they took here).
    bool Contains(const void* pointer) const override;
    // The bucket slot size, the TLSF block size, or the requested size of a large
    // allocation; 0 for a pointer not this heap's.
    size_t GetPtrSize(const void* pointer) const override;
    // Checks every pool and walks its blocks against its live count.
    bool CheckIntegrity() override;

    uint32_t BlockSize() const { return blockSize; }
    uint32_t Split() const { return split; }
    bool IsLocked() const { return locked; }
    // Pools currently open in both lists.
    int32_t PoolCount() const;

    // Between large allocation retries: attempt number times this (seconds).
    static constexpr double RetryInterval = 0.01;
    static constexpr int32_t LargeAllocationAttempts = 5;

private:
    struct PoolRecord;
    struct LargeAllocation {
        void* raw;
        size_t totalSize;      // bytes taken from the system heap
        size_t requestedSize;
    };
    // Ordered by user pointer, so that an address inside a large allocation finds it.
    using LargeAllocationMap = std::map<uintptr_t, LargeAllocation, std::less<uintptr_t>,
                                        SystemHeapStlAllocator<std::pair<const uintptr_t, LargeAllocation>>>;

    // Holds the mutex for a scope when the condition is true.
    class ConditionalLock;
    bool LocksForQueries() const;

    void* AllocateFromPools(size_t size, size_t adjusted, size_t alignment, size_t& counted);
    void* TryPool(PoolRecord& pool, size_t adjusted, size_t alignment, size_t& counted);
    void* OpenPool(ListNode& list, size_t size, size_t adjusted, size_t alignment, size_t& counted);
    void ClosePool(PoolRecord& pool);
    void* AllocateLarge(size_t size, size_t alignment);
    // The pool whose block holds the pointer, or null.
    PoolRecord* FindPool(const void* pointer) const;
    // The large allocation whose user bytes hold the address, or end().
    LargeAllocationMap::const_iterator FindLargeHolding(const void* pointer) const;
    void FreeInPool(PoolRecord& pool, void* pointer);

    SizeClassAllocator* bucketAllocator;
    uint32_t split;
    ListNode smallPools;  // requests whose adjusted size is below the split
    ListNode largePools;
    mutable Mutex mutex;
    bool locked;
    bool passThrough;
    uint32_t blockSize;
    LargeAllocationMap largeAllocations;  // by user pointer
};
