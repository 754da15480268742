#pragma once
// The front of an allocator group: small blocks from the shared bucket allocator, the rest
// from the main thread's unlocked heap when called on the main thread and from the locked
// other-thread heap elsewhere.
//
// Threads: the main-thread heap is touched for allocation and freeing only by the main
// thread. A block of it freed on another thread is queued in a deferred-free list (its own
// mutex; created on the first such free, LabelMemoryManager) and freed at the main thread's next
// main-heap allocation or frame step. Statistics are the sums over the two heaps; the bucket
// allocator is counted by the memory manager itself.

#include <atomic>

#include "core/memory/allocator_base.h"

class PooledHeapAllocator;
class SizeClassAllocator;

class TwoHeapAllocator final : public AllocatorBase {
public:
    TwoHeapAllocator(const char* name, SizeClassAllocator* bucketAllocator, PooledHeapAllocator* mainThreadHeap,
                     PooledHeapAllocator* otherThreadHeap);
    // The deferred-free list is gone by then (the main thread's clean-up frees it).
    ~TwoHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    // Moves between the bucket allocator and the heaps, or from the other heap into the
    // calling thread's, as the request needs. Null keeps the old block, and so does a block
    // of neither heap nor the bucket allocator.
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    // Frees as TryDeallocate; a block that is not this group's goes to the memory manager's
    // owner lookup, and an address inside one of its blocks is reported (mode 0x11) and ignored.
    void Deallocate(void* pointer) override;
    // On another thread a main-heap block is queued and true answered; false for a block of
    // neither heap nor the bucket allocator.
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;
    // The other-thread heap's check, and on the main thread also the main-thread heap's.
    bool CheckIntegrity() override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetAllocationCount() const override;
    size_t GetOverheadSize() const override;

    // Frees the queued blocks; with cleanup also the deferred-free list itself.
    void FrameMaintenance(bool cleanup) override;
    // On the main thread: frees the queued blocks and the deferred-free list.
    void ThreadCleanup() override;

    PooledHeapAllocator* MainThreadHeap() const { return mainThreadHeap; }
    PooledHeapAllocator* OtherThreadHeap() const { return otherThreadHeap; }
    // Blocks queued for the main thread and not freed yet.
    uint32_t DeferredFreeCount() const;

private:
    struct DeferredFreeList;

    PooledHeapAllocator* CallingThreadHeap() const;
    DeferredFreeList* EnsureDeferredFreeList();
    void QueueForMainThread(void* pointer);
    void DrainDeferredFrees();
    // Moves the block into a new one of this front; null keeps it.
    void* MoveBlock(void* pointer, size_t oldSize, size_t size, size_t alignment);

    SizeClassAllocator* bucketAllocator;
    PooledHeapAllocator* mainThreadHeap;
    PooledHeapAllocator* otherThreadHeap;
    std::atomic<DeferredFreeList*> deferredFrees;
};
