/*
 * Serves small requests from a size-class allocator and the rest from one of two heaps, picked by
 * whether the caller is the main thread. A main-heap block freed on another thread is not released
 * there but queued, and the queue is drained when the main thread next turns to its heap for
 * memory or at FrameMaintenance. Reallocating a block of the other heap moves it into the caller's
 * own. Pointers that belong to none of the three allocators are passed on to the memory manager by
 * Deallocate.
 */
#include "core/memory/two_heap_allocator.h"

#include <cstring>
#include <new>

#include "core/base/mutex.h"
#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/memory/memory_report.h"
#include "core/memory/pooled_heap_allocator.h"
#include "core/memory/size_class_allocator.h"
#include "core/threads/thread_identity.h"

// Blocks of the main-thread heap freed on other threads. The pointer array lives in the
// storage heap (the other-thread heap, which locks); the mutex guards array, count and
// capacity.
struct TwoHeapAllocator::DeferredFreeList {
    void** pointers = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    // Lets Allocate see that nothing is queued with one atomic read, without taking the mutex.
    std::atomic<bool> pending{false};
    PooledHeapAllocator* targetHeap;
    PooledHeapAllocator* storageHeap;
    Mutex mutex;

    DeferredFreeList(PooledHeapAllocator* target, PooledHeapAllocator* storage)
        : targetHeap(target), storageHeap(storage)
    {
    }
};

namespace {
constexpr uint32_t FirstDeferredCapacity = 128;

// Two threads that free their first main-heap block at once create one list.
Mutex& DeferredListCreationMutex()
{
    static Mutex mutex;
    return mutex;
}
}  // namespace

TwoHeapAllocator::TwoHeapAllocator(const char* name, SizeClassAllocator* bucket, PooledHeapAllocator* mainHeap,
                                   PooledHeapAllocator* otherHeap)
    : AllocatorBase(name),
      bucketAllocator(bucket),
      mainThreadHeap(mainHeap),
      otherThreadHeap(otherHeap),
      deferredFrees(nullptr)
{
}

// The deferred list is given back by ThreadCleanup, not here.
TwoHeapAllocator::~TwoHeapAllocator() = default;

PooledHeapAllocator* TwoHeapAllocator::CallingThreadHeap() const
{
    return CurrentThreadIsMainThread() ? mainThreadHeap : otherThreadHeap;
}

// ---------------------------------------------------------------------------------------
// Allocation

void* TwoHeapAllocator::Allocate(size_t size, size_t alignment)
{
    if (size <= bucketAllocator->LargestSize() && alignment <= SizeClassAllocator::MaxAlignment) {
        // A null answer is not final: the request then falls through to the heap of the calling
        // thread.
        if (void* slot = bucketAllocator->Allocate(size, alignment))
            return slot;
    }
    if (!CurrentThreadIsMainThread())
        return otherThreadHeap->Allocate(size, alignment);
    const DeferredFreeList* list = deferredFrees.load(std::memory_order_acquire);
    // Draining comes before the allocation, so the memory of the queued blocks can already serve
    // this request.
    if (list != nullptr && list->pending.load(std::memory_order_acquire))
        DrainDeferredFrees();
    return mainThreadHeap->Allocate(size, alignment);
}

// The old block is freed last, so when the allocation fails the caller still has it with its
// contents. The smaller size limits the copy, so neither block is overrun.
void* TwoHeapAllocator::MoveBlock(void* pointer, size_t oldSize, size_t size, size_t alignment)
{
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, pointer, oldSize < size ? oldSize : size);
    Deallocate(pointer);
    return moved;
}

void* TwoHeapAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (size == 0) {
        Deallocate(pointer);
        return nullptr;
    }
    // The size classes must be asked before the heaps, because their blocks need their own size
    // query when they have to move.
    if (bucketAllocator->Contains(pointer)) {
        if (size <= bucketAllocator->LargestSize() && alignment <= SizeClassAllocator::MaxAlignment) {
            if (void* block = bucketAllocator->Reallocate(pointer, size, alignment))
                return block;
        }
        // Reached when the block outgrows the size classes or they could not resize it. MoveBlock
        // goes through Allocate, so the new block normally comes from a heap.
        return MoveBlock(pointer, bucketAllocator->GetPtrSize(pointer), size, alignment);
    }
    PooledHeapAllocator* own = CallingThreadHeap();
    // The heap's answer is final: when it returns null, the other heap is not tried.
    if (own->Contains(pointer))
        return own->Reallocate(pointer, size, alignment);
    PooledHeapAllocator* other = own == mainThreadHeap ? otherThreadHeap : mainThreadHeap;
    // A pointer of another group gives null and nothing is freed, unlike in Deallocate, which
    // forwards such pointers.
    if (!other->Contains(pointer))
        return nullptr;
    // Into the calling thread's heap; a main-heap block left on another thread is deferred.
    return MoveBlock(pointer, other->GetPtrSize(pointer), size, alignment);
}

// ---------------------------------------------------------------------------------------
// Freeing

bool TwoHeapAllocator::TryDeallocate(void* pointer)
{
    if (bucketAllocator->TryDeallocate(pointer))
        return true;
    // The main thread can free into both heaps directly, so it never queues anything.
    if (CurrentThreadIsMainThread())
        return mainThreadHeap->TryDeallocate(pointer) || otherThreadHeap->TryDeallocate(pointer);
    if (otherThreadHeap->TryDeallocate(pointer))
        return true;
    // Only blocks the main-thread heap really holds are queued: anything else goes back to
    // the caller, so a block freed under another group's label still reaches its owner.
    if (!mainThreadHeap->Contains(pointer))
        return false;
    QueueForMainThread(pointer);
    return true;
}

void TwoHeapAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr || TryDeallocate(pointer))
        return;
    if (Contains(pointer)) {
        // Inside one of this group's blocks but not its start: handing it on would come back here.
        ReportMemoryProblem("Freeing a pointer that is not the start of a block; it is ignored", ReportMode::ErrorAlt);
        return;
    }
    MemoryManager::Get().DeallocateThroughOwner(pointer);
}

TwoHeapAllocator::DeferredFreeList* TwoHeapAllocator::EnsureDeferredFreeList()
{
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees a fully built list. Only the first use takes the mutex, and the second load finds a
    // list that another thread created while this one waited.
    DeferredFreeList* list = deferredFrees.load(std::memory_order_acquire);
    if (list != nullptr)
        return list;
    MutexLock lock(DeferredListCreationMutex());
    list = deferredFrees.load(std::memory_order_acquire);
    if (list == nullptr) {
        void* storage = MemAlloc(sizeof(DeferredFreeList), 16, LabelMemoryManager, 0);
        list = new (storage) DeferredFreeList(mainThreadHeap, otherThreadHeap);
        deferredFrees.store(list, std::memory_order_release);
    }
    return list;
}

void TwoHeapAllocator::QueueForMainThread(void* pointer)
{
    DeferredFreeList* list = EnsureDeferredFreeList();
    MutexLock lock(list->mutex);
    if (list->count == list->capacity) {
        // The capacity goes from 0 to 128, then 256, 512 and so on. The first growth passes a null
        // array to Reallocate.
        const uint32_t grown = list->capacity * 2 > FirstDeferredCapacity ? list->capacity * 2 : FirstDeferredCapacity;
        void* array = list->storageHeap->Reallocate(list->pointers, size_t(grown) * sizeof(void*), 16);
        if (array == nullptr)
            MemoryManager::Get().FatalOutOfMemory(size_t(grown) * sizeof(void*), 16, LabelMemoryManager, __LINE__,
                                                  __FILE__);
        list->pointers = static_cast<void**>(array);
        list->capacity = grown;
    }
    list->pointers[list->count++] = pointer;
    // Set while the mutex is held and after the entry is stored. A drain clears the flag under the
    // same mutex, so a block queued after a drain sets it again and is not forgotten.
    list->pending.store(true, std::memory_order_release);
}

void TwoHeapAllocator::DrainDeferredFrees()
{
    DeferredFreeList* list = deferredFrees.load(std::memory_order_acquire);
    if (list == nullptr)
        return;
    MutexLock lock(list->mutex);
    // Relaxed order is enough, since the mutex already orders the list's contents between threads.
    list->pending.store(false, std::memory_order_relaxed);
    // Goes straight to the heap instead of through this class's Deallocate, which on another
    // thread would try to queue the block again while the mutex is held.
    for (uint32_t index = 0; index < list->count; ++index)
        list->targetHeap->Deallocate(list->pointers[index]);
    // Only the count is reset; the array keeps its capacity for the next round.
    list->count = 0;
}

uint32_t TwoHeapAllocator::DeferredFreeCount() const
{
    DeferredFreeList* list = deferredFrees.load(std::memory_order_acquire);
    if (list == nullptr)
        return 0;
    MutexLock lock(list->mutex);
    return list->count;
}

void TwoHeapAllocator::FrameMaintenance(bool cleanup)
{
    DrainDeferredFrees();
    if (cleanup)
        ThreadCleanup();
}

// The pointer array goes back with the list, so a clean-up without the final frame step
// leaves nothing in the storage heap.
void TwoHeapAllocator::ThreadCleanup()
{
    // The list serves the whole allocator, so another thread that ends must leave it in place.
    if (!CurrentThreadIsMainThread())
        return;
    DeferredFreeList* list = deferredFrees.load(std::memory_order_acquire);
    if (list == nullptr)
        return;
    // The queue must be emptied before its array goes, or the blocks recorded in it would never be
    // freed.
    DrainDeferredFrees();
    list->storageHeap->Deallocate(list->pointers);
    // With the pointer cleared, the next free from another thread builds a new list instead of
    // using this one.
    deferredFrees.store(nullptr, std::memory_order_release);
    list->~DeferredFreeList();
    MemFree(list, LabelMemoryManager);
}

// ---------------------------------------------------------------------------------------
// Queries and statistics

bool TwoHeapAllocator::Contains(const void* pointer) const
{
    if (bucketAllocator->Contains(pointer))
        return true;
    PooledHeapAllocator* own = CallingThreadHeap();
    PooledHeapAllocator* other = own == mainThreadHeap ? otherThreadHeap : mainThreadHeap;
    return own->Contains(pointer) || other->Contains(pointer);
}

size_t TwoHeapAllocator::GetPtrSize(const void* pointer) const
{
    if (bucketAllocator->Contains(pointer))
        return bucketAllocator->GetPtrSize(pointer);
    PooledHeapAllocator* own = CallingThreadHeap();
    PooledHeapAllocator* other = own == mainThreadHeap ? otherThreadHeap : mainThreadHeap;
    // The second heap is asked without a Contains test, so the pointer should be known to belong
    // to this group.
    return own->Contains(pointer) ? own->GetPtrSize(pointer) : other->GetPtrSize(pointer);
}

// On other threads only their own heap is checked, so a true answer there says nothing about the
// main-thread heap.
bool TwoHeapAllocator::CheckIntegrity()
{
    bool consistent = otherThreadHeap->CheckIntegrity();
    // The heap call stands to the left of the earlier result, so it still runs when the first heap
    // has already failed.
    if (CurrentThreadIsMainThread())
        consistent = mainThreadHeap->CheckIntegrity() && consistent;
    return consistent;
}

// This and the other figures below cover the two heaps only; blocks in the size classes are not
// included. A queued block still counts as allocated until it is drained.
size_t TwoHeapAllocator::GetAllocatedMemorySize() const
{
    return mainThreadHeap->GetAllocatedMemorySize() + otherThreadHeap->GetAllocatedMemorySize();
}

size_t TwoHeapAllocator::GetReservedMemorySize() const
{
    return mainThreadHeap->GetReservedMemorySize() + otherThreadHeap->GetReservedMemorySize();
}

// The heaps can peak at different times, so the sum is an upper bound on their joint peak, not a
// measured value.
size_t TwoHeapAllocator::GetPeakAllocatedMemorySize() const
{
    return mainThreadHeap->GetPeakAllocatedMemorySize() + otherThreadHeap->GetPeakAllocatedMemorySize();
}

size_t TwoHeapAllocator::GetAllocationCount() const
{
    return mainThreadHeap->GetAllocationCount() + otherThreadHeap->GetAllocationCount();
}

size_t TwoHeapAllocator::GetOverheadSize() const
{
    return mainThreadHeap->GetOverheadSize() + otherThreadHeap->GetOverheadSize();
}
