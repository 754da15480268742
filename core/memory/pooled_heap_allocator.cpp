/*
 * Serves a request from the shared bucket allocator, then from TLSF pools inside system blocks,
 * then as a system allocation of its own, and finds the source again by address when a block is
 * freed or resized. Pools are closed when their last block goes. An unlocked heap still takes the
 * mutex to change its lists or map, because queries from other threads walk them. On a locked heap
 * these steps lock the mutex a second time, so it must be one that its holder can lock again.
 */
#include "core/memory/pooled_heap_allocator.h"

#include <cstring>
#include <new>

#include "core/log/report.h"
#include "core/memory/large_allocation.h"
#include "core/memory/memory_report.h"
#include "core/memory/size_class_allocator.h"
#include "core/memory/tlsf_pool.h"
#include "core/text/format_string.h"
#include "core/threads/sleep.h"
#include "core/threads/thread_identity.h"

// Bookkeeping for one system block run as a TLSF pool. The record has a system allocation of its
// own, so closing a pool frees two blocks.
struct PooledHeapAllocator::PoolRecord {
    ListNode link;  // first member: the list's nodes are the records
    TlsfPool* pool;
    char* blockStart;
    size_t blockSize;
    // Blocks handed out and not yet freed; reaching 0 closes the pool, and CheckIntegrity compares
    // it with a walk of the pool.
    uint32_t liveCount;
};

// Scoped lock that does nothing when take is false, so locked and unlocked heaps share one code
// path.
class PooledHeapAllocator::ConditionalLock {
public:
    ConditionalLock(Mutex& mutex, bool take) : held(take ? &mutex : nullptr)
    {
        if (held != nullptr)
            held->Lock();
    }
    ~ConditionalLock() { Release(); }
    ConditionalLock(const ConditionalLock&) = delete;
    ConditionalLock& operator=(const ConditionalLock&) = delete;

    void Release()
    {
        if (held != nullptr)
            held->Unlock();
        // Cleared so that the destructor does not unlock again after an early Release.
        held = nullptr;
    }

private:
    Mutex* held;
};

namespace {
constexpr size_t MinimumAlignment = 16;
// Requests are sizes of the memory manager, which keeps a 4 GB limit.
constexpr uint64_t LargestRequest = 4294967295u;

// Works only for an alignment that is a power of two.
uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
// The value must not be 0, for which the count of leading zeros is undefined.
uint32_t HighestBit(uint64_t value) { return 63u - static_cast<uint32_t>(__builtin_clzll(value)); }

template <class Record>
Record* RecordOf(ListNode* node)
{
    // Valid only while link stays the first member of the record.
    return reinterpret_cast<Record*>(node);
}

[[gnu::cold]] void ReportSizeOverflow(size_t size, size_t alignment)
{
    char message[160];
    FormatToBuffer(message, sizeof(message),
                   "Heap allocation of %zu bytes with alignment %zu overflows the 4 GB limit", size, alignment);
    ReportMemoryProblem(message, ReportMode::ErrorAlt);
}
}  // namespace

// ---------------------------------------------------------------------------------------
// Construction and destruction

PooledHeapAllocator::PooledHeapAllocator(uint32_t poolBlockSize, uint32_t smallLargeSplit, bool lockedHeap,
                                         SizeClassAllocator* bucket, const char* name, bool passThroughBlocks)
    : AllocatorBase(name),
      bucketAllocator(bucket),
      split(smallLargeSplit),
      locked(lockedHeap),
      passThrough(passThroughBlocks),
      blockSize(poolBlockSize)
{
    smallPools.InitEmptyHead();
    largePools.InitEmptyHead();
}

PooledHeapAllocator::~PooledHeapAllocator()
{
    // Blocks still live in pools or the map lose their memory here. The bucket allocator is shared
    // and stays untouched.
    MutexLock lock(mutex);
    for (ListNode* list : {&smallPools, &largePools}) {
        while (!list->IsEmptyHead()) {
            PoolRecord* pool = RecordOf<PoolRecord>(list->Next());
            ListNode::Unlink(pool->link);
            SystemFree(pool->blockStart, pool->blockSize);
            pool->~PoolRecord();
            SystemFree(pool, sizeof(PoolRecord));
        }
    }
    for (const auto& entry : largeAllocations)
        SystemFree(entry.second.raw, entry.second.totalSize);
    largeAllocations.clear();
}

// ---------------------------------------------------------------------------------------
// Allocation

void* PooledHeapAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < MinimumAlignment)
        alignment = MinimumAlignment;
    // Tried before the heap's mutex is taken. A block served here returns before the counters
    // below, so this heap's own statistics leave it out. Without a free slot the request goes on
    // to the pools.
    if (bucketAllocator != nullptr && size <= bucketAllocator->LargestSize() &&
        alignment <= SizeClassAllocator::MaxAlignment) {
        if (void* slot = bucketAllocator->Allocate(size, alignment))
            return slot;
    }
    ConditionalLock lock(mutex, locked);

    // Raised to the step of its TLSF class (32 steps per power of two): the size a pool
    // serves, and the size the small/large split compares.
    bool overflows = size > LargestRequest || alignment > LargestRequest;
    // Computed in 64 bits, so rounding a request close to the limit cannot wrap.
    uint64_t adjusted = overflows ? 0 : AlignUp(size, alignment);
    // Below 32 the shift would be negative. Example: 5000 bytes at alignment 16 become 5008; the
    // highest bit is 12, the step 1 << 7 = 128, and the result 5120. Near the limit the step is
    // 67108864, so at alignment 16 the largest size that passes is 4227858432.
    if (adjusted > 32) {
        const uint64_t step = uint64_t(1) << (HighestBit(adjusted) - 5);
        overflows = adjusted + step - 1 > LargestRequest;
        adjusted = AlignUp(adjusted, step);
    }
    if (overflows) {
        // The mutex is given up first, so the report runs without this call holding it.
        lock.Release();
        ReportSizeOverflow(size, alignment);
        return nullptr;
    }

    size_t counted = 0;
    // In pass-through mode the pools are skipped and what the buckets did not serve becomes a
    // system allocation of its own.
    void* block = passThrough ? nullptr : AllocateFromPools(size, adjusted, alignment, counted);
    size_t overhead = 0;
    if (block == nullptr) {
        block = AllocateLarge(size, alignment);
        if (block == nullptr)
            return nullptr;
        // A large block counts with its requested size and the rest of its raw size is overhead,
        // whereas a pool block counts with the size TLSF gave it. Freeing must subtract the same
        // figures.
        counted = size;
        overhead = LargeAllocationRawSize(size, alignment) - size;
    }
    RecordAllocationSingleWriter(counted, overhead);
    return block;
}

void* PooledHeapAllocator::AllocateFromPools(size_t size, size_t adjusted, size_t alignment, size_t& counted)
{
    // The rounded size decides, so a request slightly below the split can land among the large
    // pools. With a split of 0 everything does.
    ListNode& list = adjusted < split ? smallPools : largePools;
    if (size < blockSize && !list.IsEmptyHead()) {
        if (void* block = TryPool(*RecordOf<PoolRecord>(list.Next()), adjusted, alignment, counted))
            return block;
    }
    // From a quarter of the block size on, only the front pool is tried. With 1048576-byte blocks,
    // a request of 300000 bytes that the front pool cannot hold becomes a large allocation, while
    // one of 200000 searches the other pools and may open a new one.
    if (size >= blockSize / 4)
        return nullptr;
    // Starts at the second pool, since the front one has just failed. On an empty list this is the
    // head itself and the loop does not run.
    for (ListNode* node = list.Next()->Next(); node != &list; node = node->Next()) {
        PoolRecord& pool = *RecordOf<PoolRecord>(node);
        if (void* block = TryPool(pool, adjusted, alignment, counted)) {
            MutexLock listLock(mutex);
            // The next request tries this pool first. Relinking during the walk is harmless
            // because the function returns at once.
            ListNode::MoveToFront(list, pool.link);
            return block;
        }
    }
    return OpenPool(list, size, adjusted, alignment, counted);
}

void* PooledHeapAllocator::TryPool(PoolRecord& pool, size_t adjusted, size_t alignment, size_t& counted)
{
    void* block = pool.pool->Allocate(alignment, adjusted);
    if (block == nullptr)
        return nullptr;
    ++pool.liveCount;
    // Reports what the block really occupies, which FreeInPool later subtracts.
    counted = TlsfPool::BlockSize(block);
    return block;
}

void* PooledHeapAllocator::OpenPool(ListNode& list, size_t size, size_t adjusted, size_t alignment, size_t& counted)
{
    // Halves the pool size each time the system refuses, as long as it exceeds twice the request.
    // For 200000 bytes and 1048576-byte blocks it tries 1048576, then 524288, and stops at 262144.
    for (size_t poolSize = blockSize; size * 2 < poolSize; poolSize /= 2) {
        char* memory = static_cast<char*>(SystemAlloc(poolSize));
        if (memory == nullptr)
            continue;
        void* recordStorage = SystemAlloc(sizeof(PoolRecord));
        TlsfPool* tlsf = recordStorage != nullptr ? TlsfPool::Create(memory, poolSize) : nullptr;
        if (tlsf == nullptr) {
            SystemFree(recordStorage, sizeof(PoolRecord));
            SystemFree(memory, poolSize);
            // Null here, as after the loop, makes Allocate fall back to a large allocation.
            return nullptr;
        }
        PoolRecord* pool = new (recordStorage) PoolRecord();
        pool->pool = tlsf;
        pool->blockStart = memory;
        pool->blockSize = poolSize;
        pool->liveCount = 0;
        AddSingleWriter(bytesReserved, poolSize);
        {
            MutexLock listLock(mutex);
            ListNode::MoveToFront(list, pool->link);
        }
        void* block = TryPool(*pool, adjusted, alignment, counted);
        if (block == nullptr)
            ClosePool(*pool);  // a request this pool cannot hold (its alignment): not kept empty
        return block;
    }
    return nullptr;
}

void PooledHeapAllocator::ClosePool(PoolRecord& pool)
{
    {
        // Unlinked before its memory is freed, so a query on another thread cannot find the pool
        // and read a header in released memory.
        MutexLock listLock(mutex);
        ListNode::Unlink(pool.link);
    }
    SystemFree(pool.blockStart, pool.blockSize);
    // Adding the negated unsigned size wraps around to a subtraction.
    AddSingleWriter(bytesReserved, 0 - pool.blockSize);
    pool.~PoolRecord();
    SystemFree(&pool, sizeof(PoolRecord));
}

void* PooledHeapAllocator::AllocateLarge(size_t size, size_t alignment)
{
    const size_t total = LargeAllocationRawSize(size, alignment);
    void* raw;
    // The wait grows with each failure: one RetryInterval after the first, two after the second.
    // The last attempt gives up without sleeping.
    for (int32_t attempt = 1; (raw = SystemAlloc(total)) == nullptr; ++attempt) {
        char message[160];
        if (attempt == LargeAllocationAttempts) {
            FormatToBuffer(message, sizeof(message),
                           "Could not take %zu bytes from the system heap after %d attempts", size, attempt);
            ReportMemoryProblem(message, ReportMode::Log);
            return nullptr;
        }
        FormatToBuffer(message, sizeof(message), "Taking %zu bytes from the system heap failed (attempt %d); retrying",
                       size, attempt);
        ReportMemoryProblem(message, ReportMode::Log);
        SleepSeconds(attempt * RetryInterval);
    }
    void* user = PlaceLargeAllocation(raw, size, alignment);
    {
        MutexLock listLock(mutex);
        // The map allocates a node for the entry. If that fails, the block could not be found
        // again for freeing, so it goes back and the request fails.
        try {
            largeAllocations.emplace(reinterpret_cast<uintptr_t>(user), LargeAllocation{raw, total, size});
        } catch (const std::bad_alloc&) {
            SystemFree(raw, total);
            return nullptr;
        }
    }
    // Only the requested size counts as reserved; TryDeallocate takes off the same amount.
    AddSingleWriter(bytesReserved, size);
    return user;
}

// ---------------------------------------------------------------------------------------
// Freeing and reallocation

PooledHeapAllocator::PoolRecord* PooledHeapAllocator::FindPool(const void* pointer) const
{
    // Matches interior addresses too, so a hit proves only that the address lies in the pool's
    // block, not that a block starts there.
    const char* address = static_cast<const char*>(pointer);
    for (const ListNode* list : {&smallPools, &largePools}) {
        for (ListNode* node = list->Next(); node != list; node = node->Next()) {
            PoolRecord* pool = RecordOf<PoolRecord>(node);
            if (address >= pool->blockStart && address < pool->blockStart + pool->blockSize)
                return pool;
        }
    }
    return nullptr;
}

void PooledHeapAllocator::FreeInPool(PoolRecord& pool, void* pointer)
{
    // The size is read first, because after Free the block's header no longer belongs to it. The
    // pool may be gone when this function returns, so callers must not use the reference
    // afterwards.
    RecordDeallocationSingleWriter(TlsfPool::BlockSize(pointer), 0);
    pool.pool->Free(pointer);
    if (--pool.liveCount == 0)
        ClosePool(pool);
}

// Answers false, changing nothing, for a pointer that this heap and its buckets do not hold. Null
// counts as handled.
bool PooledHeapAllocator::TryDeallocate(void* pointer)
{
    if (pointer == nullptr)
        return true;
    if (bucketAllocator != nullptr && bucketAllocator->Contains(pointer)) {
        bucketAllocator->Deallocate(pointer);
        return true;
    }
    ConditionalLock lock(mutex, locked);
    if (PoolRecord* pool = FindPool(pointer)) {
        FreeInPool(*pool, pointer);
        return true;
    }
    const auto found = largeAllocations.find(reinterpret_cast<uintptr_t>(pointer));
    if (found == largeAllocations.end())
        return false;
    // Copied because erasing invalidates the iterator. The entry leaves the map before the memory
    // is freed, since GetPtrSize on another thread reads the block once it finds the entry.
    const LargeAllocation large = found->second;
    {
        MutexLock listLock(mutex);
        largeAllocations.erase(found);
    }
    SystemFree(large.raw, large.totalSize);
    AddSingleWriter(bytesReserved, 0 - large.requestedSize);
    RecordDeallocationSingleWriter(large.requestedSize, large.totalSize - large.requestedSize);
    return true;
}

// A pointer from elsewhere is ignored, as the answer is dropped.
void PooledHeapAllocator::Deallocate(void* pointer) { TryDeallocate(pointer); }

void* PooledHeapAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (size == 0) {
        Deallocate(pointer);
        return nullptr;
    }
    if (alignment < MinimumAlignment)
        alignment = MinimumAlignment;
    if (bucketAllocator != nullptr && bucketAllocator->Contains(pointer)) {
        if (size <= bucketAllocator->LargestSize() && alignment <= SizeClassAllocator::MaxAlignment) {
            if (void* block = bucketAllocator->Reallocate(pointer, size, alignment))
                return block;
        }
        // Reached when the new size or alignment is beyond the buckets or they had no slot. The
        // old slot is freed only after the copy, so a failure leaves the block intact.
        const size_t slotSize = bucketAllocator->GetPtrSize(pointer);
        void* moved = Allocate(size, alignment);
        if (moved == nullptr)
            return nullptr;
        std::memcpy(moved, pointer, slotSize < size ? slotSize : size);
        bucketAllocator->Deallocate(pointer);
        return moved;
    }

    ConditionalLock lock(mutex, locked);
    size_t oldSize;
    if (PoolRecord* pool = FindPool(pointer)) {
        // Read before the resize, which may rewrite the header.
        oldSize = TlsfPool::BlockSize(pointer);
        if (size <= LargestRequest && alignment <= LargestRequest) {
            if (void* block = pool->pool->Reallocate(pointer, alignment, AlignUp(size, alignment))) {
                const size_t newSize = TlsfPool::BlockSize(block);
                // One block stays one block, so liveCount does not change. When the block shrinks,
                // the unsigned difference wraps and the addition subtracts.
                RaisePeak(AddSingleWriter(bytesInUse, newSize - oldSize));
                return block;
            }
        }
    } else if (largeAllocations.count(reinterpret_cast<uintptr_t>(pointer)) != 0) {
        // Large blocks are not resized in place: even a shrink allocates, copies and frees, with
        // both blocks alive for a moment.
        oldSize = LargeAllocationSize(pointer);
    } else {
        // A pointer this heap does not hold answers null, just as a failed allocation does.
        return nullptr;
    }
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, pointer, oldSize < size ? oldSize : size);
    // Looks the block up afresh, as Allocate may have reordered the pools.
    TryDeallocate(pointer);
    return moved;
}

// ---------------------------------------------------------------------------------------
// Queries

bool PooledHeapAllocator::LocksForQueries() const { return locked || !CurrentThreadIsMainThread(); }

PooledHeapAllocator::LargeAllocationMap::const_iterator PooledHeapAllocator::FindLargeHolding(
    const void* pointer) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    // Finds the first block starting beyond the address; the one before it is the only candidate.
    // With a block at 1000 of 100 bytes, 1050 gives 50 < 100 and matches, while 1100 does not.
    auto after = largeAllocations.upper_bound(address);
    if (after == largeAllocations.begin())
        return largeAllocations.end();
    const auto large = std::prev(after);
    // An empty allocation counts as one byte, so its own address is still found.
    const size_t extent = large->second.requestedSize != 0 ? large->second.requestedSize : 1;
    return address - large->first < extent ? large : largeAllocations.end();
}

bool PooledHeapAllocator::Contains(const void* pointer) const
{
    if (bucketAllocator != nullptr && bucketAllocator->Contains(pointer))
        return true;
    // The main thread reads an unlocked heap without the mutex; other threads take it.
    ConditionalLock lock(mutex, LocksForQueries());
    return FindPool(pointer) != nullptr || FindLargeHolding(pointer) != largeAllocations.end();
}

size_t PooledHeapAllocator::GetPtrSize(const void* pointer) const
{
    if (bucketAllocator != nullptr && bucketAllocator->Contains(pointer))
        return bucketAllocator->GetPtrSize(pointer);
    ConditionalLock lock(mutex, LocksForQueries());
    // The pointer must be the start of a block here, because its header is read. For large
    // allocations an interior pointer answers 0.
    if (FindPool(pointer) != nullptr)
        return TlsfPool::BlockSize(pointer);
    return largeAllocations.count(reinterpret_cast<uintptr_t>(pointer)) != 0 ? LargeAllocationSize(pointer) : 0;
}

int32_t PooledHeapAllocator::PoolCount() const
{
    ConditionalLock lock(mutex, LocksForQueries());
    int32_t count = 0;
    for (const ListNode* list : {&smallPools, &largePools}) {
        for (const ListNode* node = list->Next(); node != list; node = node->Next())
            ++count;
    }
    return count;
}

bool PooledHeapAllocator::CheckIntegrity()
{
    MutexLock lock(mutex);
    bool consistent = true;
    for (ListNode* list : {&smallPools, &largePools}) {
        // Check stands before the && so that every pool is examined even after one has failed.
        for (ListNode* node = list->Next(); node != list; node = node->Next())
            consistent = RecordOf<PoolRecord>(node)->pool->Check() && consistent;
    }
    for (ListNode* list : {&smallPools, &largePools}) {
        for (ListNode* node = list->Next(); node != list; node = node->Next()) {
            const PoolRecord& pool = *RecordOf<PoolRecord>(node);
            uint32_t used = 0;
            // Adds 1 for each block in use; the total must equal liveCount, or a pool would close
            // too early or never.
            pool.pool->Walk([](void*, size_t, bool inUse, void* context) { *static_cast<uint32_t*>(context) += inUse; },
                            &used);
            consistent = used == pool.liveCount && consistent;
        }
    }
    return consistent;
}
