#pragma once
// The bucket allocator: small blocks (up to granularity times class count bytes, alignment
// up to 16) from size classes of equal slots, without a lock on the common path. Slots are
// carved from 16 KB pages, and pages from large blocks reserved from the system heap. A
// page's first word holds its class's slot size, so a block carries no header. Pages are
// never given back; the large blocks go back to the system only when the allocator is
// destroyed.
//
// Each thread keeps its own list of free slots per class and touches nothing shared while
// that list serves: allocating pops it, freeing pushes it. The lists move to and from the
// shared part in batches of BatchSize slots: an empty list takes one batch from the class's
// lock-free stack of batches (one exchange), a list above twice the batch size gives one
// batch back, and a new page enters the stack as batches. A batch on the stack is a record
// beside the slots (blocks of them come from the system heap and stay until the allocator
// goes), so a pop that lost its race reads only a record's link and never a slot that its
// new owner is writing. A block freed on another thread
// than the one that took it simply joins the freeing thread's list. A thread's lists go back
// whole when the thread ends or calls ThreadCleanup.
//
// Statistics: each thread counts the slots it took and freed per class (it alone writes its
// counts; readers sum them); a thread that ends folds its counts into the class's. The peak
// is the sum of each thread's own peak: exact for one thread, an upper bound for several.
//
// When a class cannot get a page any more it answers null at once from then on while the
// calling thread's list and the shared batches are empty (slots freed back to it are still
// served); the caller goes on to its heaps.
//
// Concurrency: any thread allocates and frees. Adding a page takes the class's mutex and
// re-checks the class's page count; adding a large block takes the allocator's mutex and
// re-checks the block index. The order is class mutex, then allocator mutex. The registry of
// thread lists has its own mutex, taken when a thread first uses an allocator, when it ends,
// when statistics are read and when the allocator is destroyed.
//
// Pass-through (sanitizer builds): the allocator reserves nothing and serves nothing, so
// every small block falls through to the heaps, which take it from the system heap on its
// own where AddressSanitizer sees it.

#include <atomic>
#include <cstdint>
#include <span>

#include "core/base/mutex.h"
#include "core/memory/allocator_base.h"

class SizeClassAllocator final : public AllocatorBase {
public:
    static constexpr uint32_t PageSize = 16384;
    static constexpr uint32_t PageHeaderSize = 16;
    static constexpr size_t MaxAlignment = 16;
    // The page position keeps the block index in 8 bits.
    static constexpr int32_t LargestBlockCount = 256;
    // Classes beyond this count are not made (the size limit falls with them).
    static constexpr uint32_t MaxClassCount = 16;
    // Slots moved between a thread's list and the shared batches at once.
    static constexpr uint32_t BatchSize = 32;
    // Allocators one thread keeps lists for at once; one more takes over the oldest entry.
    static constexpr uint32_t ThreadCacheEntries = 4;

    // Granularity: a power of two of at least 16. The large block size is rounded down to a
    // multiple of the page size. Takes the class records and the block table (LabelCoreRecords),
    // the class table (Label68) and the first large block at once; without them nothing is
    // served.
    SizeClassAllocator(uint32_t granularity, uint32_t classCount, uint32_t largeBlockSize, int32_t maxLargeBlockCount,
                       const char* name, bool passThrough = AllocatorPassThroughDefault);
    // Frees the records and tables and returns every large block to the system heap.
    ~SizeClassAllocator() override;

    // Null when the size exceeds LargestSize, the alignment exceeds 16, or the class cannot grow.
    void* Allocate(size_t size, size_t alignment) override;
    // The same pointer while the slot is large enough (and suits the alignment); otherwise a
    // slot of the new class with the old slot's bytes. Null keeps the old block, and so does a
    // pointer outside the large blocks.
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    // The slot goes back to its class through the calling thread's list; a pointer outside
    // the slot pages is ignored (whether it starts a slot is not verified).
    void Deallocate(void* pointer) override;
    // False for a pointer outside the slot pages of the large blocks.
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    // The slot size of the page; 0 outside the slot pages of the large blocks.
    size_t GetPtrSize(const void* pointer) const override;

    // Sums over the classes: live slots times slot size, peaks likewise, live slots; the
    // large blocks reserved.
    size_t GetAllocatedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetAllocationCount() const override;

    // The calling thread's free lists go back to the shared batches and its counts into the
    // classes'; the next use on this thread starts afresh.
    void ThreadCleanup() override;

    uint32_t LargestSize() const { return largestSize; }
    // Slots of one page for a slot size (bytes).
    static constexpr uint32_t SlotsPerPage(uint32_t slotSize) { return (PageSize - PageHeaderSize) / slotSize; }

private:
    struct LargeBlock {
        char* start;
        char* end;       // start plus the large block size
        char* pageBase;  // start raised to a multiple of the page size
    };
    struct ClassRecord;
    struct ThreadCache;
    friend struct ThreadCacheSet;
    // A shared batch of free slots is a record of its own, never one of its slots.
    struct BatchRecord;
    struct RecordChunk;

    uint32_t ClassIndex(size_t size) const { return size == 0 ? 0 : static_cast<uint32_t>((size - 1) >> classShift); }
    // The class of the slot at a pointer; -1 outside the pages of the large blocks.
    int32_t SlotClassIndex(const void* pointer) const;
    void FreeSlot(void* pointer, uint32_t index);
    // On the allocating thread, under the class's mutex. False when no page can be had.
    bool AddPage(ClassRecord& record);
    // A spare batch record of the class, from a new block of them when none is spare; null
    // when the system heap refuses one.
    BatchRecord* TakeBatchRecord(ClassRecord& record);
    bool AddRecordChunk(ClassRecord& record);
    // Puts a chain of count slots on the class's shared stack; false without a record.
    bool ShareSlots(ClassRecord& record, void* first, uint32_t count);
    // Without a record: links the chain in front of a batch already shared.
    void JoinSharedBatch(ClassRecord& record, void* slots);
    // The calling thread's lists for this allocator; registers them on first use.
    ThreadCache& CallingThreadCache();
    [[gnu::noinline]] ThreadCache& RegisterCallingThread();
    // Fills the thread's empty list of a class and takes its first slot; null when the class
    // has no slot to give.
    [[gnu::noinline]] void* Refill(ThreadCache& cache, uint32_t index);
    // Gives one batch of the thread's list back to the shared stack.
    [[gnu::noinline]] void GiveBackBatch(ThreadCache& cache, uint32_t index);
    // Under the registry mutex: the lists go back, the counts fold in, the entry is freed.
    void ReleaseThreadCache(ThreadCache& cache);
    // Sums over the classes of the live or the peak slot counts, times slot size or not.
    size_t SumOverClasses(bool peak, bool bytes) const;
    // Under the allocator's mutex. False at the maximum count or when the system refuses.
    bool AddLargeBlock();
    std::span<ClassRecord* const> Classes() const { return {classes, classCount}; }

    uint32_t granularity;
    uint32_t classShift;
    uint32_t largestSize;
    uint32_t largeBlockSize;
    LargeBlock* largeBlocks;
    std::atomic<int32_t> largeBlockCount;
    // Bits 8 and up: offset of the next page in the current large block; bits 0-7: its index.
    std::atomic<uint32_t> pagePosition;
    int32_t maxLargeBlockCount;
    // The class table (Label68) of the records made so far. A plain table, not a container:
    // the containers are built on the memory manager that this allocator serves.
    ClassRecord** classes;
    uint32_t classCount;
    bool serving;  // the class table is complete
    // The thread lists in use for this allocator, linked through ThreadCache::nextRegistered;
    // guarded by the registry mutex.
    ThreadCache* registeredCaches;
    // The first block's page base and the bytes of its slot pages (its second page on), whose
    // class bytes lie in its first page. Set once, before the block is counted.
    char* firstPageBase;
    size_t firstSlotPagesSize;
    Mutex mutex;
};
