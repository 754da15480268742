#include "core/memory/size_class_allocator.h"

#include <cstring>
#include <new>

#include "core/memory/memory_manager.h"
#include "core/memory/system_heap.h"
#include "core/threads/lock_free_stack.h"

namespace {
uint32_t HighestBit(uint32_t value) { return 31u - static_cast<uint32_t>(__builtin_clz(value)); }

// A free slot's first word links it to the next free slot of its list or batch. Only the
// slot's current holder (a thread's list, or whoever owns the batch record) touches it: the
// shared stack never reads a slot, only the batch records.
void* NextSlot(const void* slot) { return *static_cast<void* const*>(slot); }
void SetNextSlot(void* slot, void* next) { *static_cast<void**>(slot) = next; }

// Bytes of one block of batch records taken from the system heap.
constexpr size_t RecordChunkSize = 4096;

// Guards every allocator's registry of thread lists and the lists' owner fields.
Mutex& RegistryMutex()
{
    static Mutex mutex;
    return mutex;
}
}  // namespace

// A batch of free slots on a class's shared stack, or a spare record. The stack's link is
// this record's first word, never a slot's: a thread whose pop lost the race still reads the
// link of the top it saw, possibly long after that top was taken and its slots handed to
// users, so the link lives where only the stacks' atomic accessors ever write. Records are
// never freed while the allocator lives.
struct SizeClassAllocator::BatchRecord {
    void* link;
    void* slots;  // linked through first words, ending in null
    uint32_t count;
};

// A block of batch records from the system heap; the blocks of a class are chained for the
// destructor.
struct SizeClassAllocator::RecordChunk {
    RecordChunk* next;
    BatchRecord records[(RecordChunkSize - sizeof(void*)) / sizeof(BatchRecord)];
};

struct SizeClassAllocator::ClassRecord {
    // Batch records holding free slots, and the records not in use.
    LockFreeStack batches;
    LockFreeStack spareRecords;
    std::atomic<int32_t> pageCount{0};
    std::atomic<int32_t> canGrow{1};
    uint32_t slotSize;
    uint32_t slotStride;
    // The counts of threads whose lists were released; under the registry mutex.
    int64_t releasedLive = 0;
    int64_t releasedPeak = 0;
    Mutex mutex;  // guards the addition of pages to this class
    // Guards the chain of record blocks; taken last, around the system heap call only.
    Mutex recordMutex;
    RecordChunk* recordChunks = nullptr;

    explicit ClassRecord(uint32_t size) : slotSize(size), slotStride((size + 15) & ~15u) {}
};

// One thread's lists for one allocator. Only the thread writes its lists and counts; the
// counts are atomics so that statistics may read them from other threads.
struct SizeClassAllocator::ThreadCache {
    struct ClassList {
        void* head;
        uint32_t count;
        std::atomic<int32_t> live;
        std::atomic<int32_t> peak;
    };
    // Written by the thread when it registers and under the registry mutex when the owner
    // releases it; read by the thread without the mutex.
    std::atomic<SizeClassAllocator*> owner;
    ThreadCache* nextRegistered;
    ClassList classes[MaxClassCount];
};

// The calling thread's entries. Zero-initialised thread storage, so the hot path reaches
// it without a guard; the entries go back through the release guard when the thread ends.
struct ThreadCacheSet {
    SizeClassAllocator::ThreadCache entries[SizeClassAllocator::ThreadCacheEntries];
    uint32_t nextEvicted;

    // Every entry still owned goes back to its allocator.
    void ReleaseAll()
    {
        MutexLock lock(RegistryMutex());
        for (SizeClassAllocator::ThreadCache& entry : entries) {
            if (SizeClassAllocator* owner = entry.owner.load(std::memory_order_relaxed))
                owner->ReleaseThreadCache(entry);
        }
    }
};

namespace {
constinit thread_local ThreadCacheSet threadCaches{};

// Made on a thread's first registration; its destruction at the thread's end hands every
// entry still owned back to its allocator.
struct ThreadCacheReleaseGuard {
    bool armed = false;
    ~ThreadCacheReleaseGuard();
};
thread_local ThreadCacheReleaseGuard releaseGuard;

ThreadCacheReleaseGuard::~ThreadCacheReleaseGuard()
{
    if (armed)
        threadCaches.ReleaseAll();
}
}  // namespace

// ---------------------------------------------------------------------------------------
// Construction and destruction

SizeClassAllocator::SizeClassAllocator(uint32_t classGranularity, uint32_t classTotal, uint32_t blockSize,
                                       int32_t maxBlockCount, const char* name, bool passThrough)
    : AllocatorBase(name),
      granularity(classGranularity),
      classShift(HighestBit(classGranularity)),
      largestSize(classGranularity * (classTotal < MaxClassCount ? classTotal : MaxClassCount)),
      largeBlockSize(blockSize / PageSize * PageSize),
      largeBlocks(nullptr),
      largeBlockCount(0),
      pagePosition(0),
      maxLargeBlockCount(maxBlockCount < LargestBlockCount ? maxBlockCount : LargestBlockCount),
      classes(nullptr),
      classCount(0),
      serving(false),
      registeredCaches(nullptr),
      firstPageBase(nullptr),
      firstSlotPagesSize(0)
{
    if (classTotal > MaxClassCount)
        classTotal = MaxClassCount;
    if (passThrough)
        return;
    if (classTotal != 0) {
        classes = static_cast<ClassRecord**>(
            MemAlloc(sizeof(ClassRecord*) * classTotal, alignof(ClassRecord*), Label68, 0));
        if (classes == nullptr)
            return;
    }
    for (uint32_t index = 0; index < classTotal; ++index) {
        void* storage = MemAlloc(sizeof(ClassRecord), alignof(ClassRecord), LabelCoreRecords, 0);
        if (storage == nullptr)
            return;
        classes[classCount++] = new (storage) ClassRecord((index + 1) * granularity);
    }
    serving = true;
    if (maxLargeBlockCount > 0)
        largeBlocks = static_cast<LargeBlock*>(
            MemAlloc(sizeof(LargeBlock) * size_t(maxLargeBlockCount), 16, LabelCoreRecords, 0));
    bool reserved = false;
    if (largeBlocks != nullptr) {
        MutexLock lock(mutex);
        reserved = AddLargeBlock();
    }
    if (!reserved) {
        for (ClassRecord* record : Classes())
            record->canGrow.store(0, std::memory_order_relaxed);
    }
}

SizeClassAllocator::~SizeClassAllocator()
{
    {
        // The lists still registered hold slots of the large blocks that go back below.
        MutexLock lock(RegistryMutex());
        for (ThreadCache* cache = registeredCaches; cache != nullptr; cache = cache->nextRegistered)
            cache->owner.store(nullptr, std::memory_order_relaxed);
        registeredCaches = nullptr;
    }
    for (ClassRecord* record : Classes()) {
        while (RecordChunk* chunk = record->recordChunks) {
            record->recordChunks = chunk->next;
            SystemFree(chunk, RecordChunkSize);
        }
        record->~ClassRecord();
        MemFree(record, LabelCoreRecords);
    }
    if (classes != nullptr)
        MemFree(classes, Label68);
    const int32_t count = largeBlockCount.load(std::memory_order_acquire);
    for (int32_t index = 0; index < count; ++index)
        SystemFree(largeBlocks[index].start, largeBlockSize);
    MemFree(largeBlocks, LabelCoreRecords);
}

// ---------------------------------------------------------------------------------------
// Growth

bool SizeClassAllocator::AddLargeBlock()
{
    const int32_t count = largeBlockCount.load(std::memory_order_relaxed);
    if (count >= maxLargeBlockCount)
        return false;
    char* start = static_cast<char*>(SystemAlloc(largeBlockSize));
    if (start == nullptr)
        return false;
    const uintptr_t pageBase = (reinterpret_cast<uintptr_t>(start) + PageSize - 1) & ~uintptr_t(PageSize - 1);
    largeBlocks[count] = {start, start + largeBlockSize, reinterpret_cast<char*>(pageBase)};
    if (count == 0) {
        // Published before the block count, like the block itself.
        firstPageBase = reinterpret_cast<char*>(pageBase);
        firstSlotPagesSize = size_t(start + largeBlockSize - (firstPageBase + PageSize));
    }
    // Counted before any page of it is handed out, so Contains holds for every slot.
    largeBlockCount.store(count + 1, std::memory_order_release);
    pagePosition.store(PageSize | static_cast<uint32_t>(count), std::memory_order_release);
    return true;
}

SizeClassAllocator::BatchRecord* SizeClassAllocator::TakeBatchRecord(ClassRecord& record)
{
    for (;;) {
        if (void* spare = record.spareRecords.Pop())
            return static_cast<BatchRecord*>(spare);
        if (!AddRecordChunk(record))
            return nullptr;
    }
}

bool SizeClassAllocator::AddRecordChunk(ClassRecord& record)
{
    MutexLock lock(record.recordMutex);
    // Another thread may have added a block meanwhile, or given records back.
    if (!record.spareRecords.IsEmpty())
        return true;
    auto* chunk = static_cast<RecordChunk*>(SystemAlloc(RecordChunkSize));
    if (chunk == nullptr)
        return false;
    chunk->next = record.recordChunks;
    record.recordChunks = chunk;
    BatchRecord* const records = chunk->records;
    constexpr size_t count = sizeof(chunk->records) / sizeof(BatchRecord);
    for (size_t index = 0; index + 1 < count; ++index)
        WriteNodeLink(&records[index], &records[index + 1]);
    record.spareRecords.PushChain(&records[0], &records[count - 1]);
    return true;
}

bool SizeClassAllocator::ShareSlots(ClassRecord& record, void* first, uint32_t count)
{
    BatchRecord* batch = TakeBatchRecord(record);
    if (batch == nullptr)
        return false;
    batch->slots = first;
    batch->count = count;
    record.batches.Push(batch);
    return true;
}

bool SizeClassAllocator::AddPage(ClassRecord& record)
{
    // The page's batch records come first: without them the page could not be shared.
    const uint32_t count = SlotsPerPage(record.slotStride);
    BatchRecord* firstBatch = nullptr;
    BatchRecord* lastBatch = nullptr;
    for (uint32_t start = 0; start < count; start += BatchSize) {
        BatchRecord* batch = TakeBatchRecord(record);
        if (batch == nullptr) {
            if (firstBatch != nullptr)
                record.spareRecords.PushChain(firstBatch, lastBatch);
            return false;
        }
        if (lastBatch != nullptr)
            WriteNodeLink(lastBatch, batch);
        else
            firstBatch = batch;
        lastBatch = batch;
    }
    const uint32_t position = pagePosition.fetch_add(PageSize, std::memory_order_acq_rel) + PageSize;
    if (position < largeBlockSize) {
        const LargeBlock& block = largeBlocks[position & 255u];
        char* page = block.pageBase + (position & ~255u) - PageSize;
        record.pageCount.fetch_add(1, std::memory_order_release);
        const uint32_t slotSize = record.slotSize;
        std::memcpy(page, &slotSize, sizeof(slotSize));
        // The block's unused first page keeps a byte per page naming its class: frees read it
        // there rather than from the page's first line, which the page's first slots share
        // with whichever threads use them.
        block.pageBase[(page - block.pageBase) / PageSize] = static_cast<char>((slotSize >> classShift) - 1);
        // Cut into batches in address order, each linked through first words and ending in
        // null, one record each; the records' chain goes onto the stack in one exchange.
        char* const first = page + PageHeaderSize;
        BatchRecord* batch = firstBatch;
        for (uint32_t start = 0; start < count; start += BatchSize) {
            const uint32_t end = start + BatchSize < count ? start + BatchSize : count;
            for (uint32_t index = start; index < end; ++index) {
                char* slot = first + size_t(index) * record.slotStride;
                SetNextSlot(slot, index + 1 < end ? slot + record.slotStride : nullptr);
            }
            batch->slots = first + size_t(start) * record.slotStride;
            batch->count = end - start;
            if (batch != lastBatch)
                batch = static_cast<BatchRecord*>(ReadNodeLink(batch));
        }
        record.batches.PushChain(firstBatch, lastBatch);
        return true;
    }
    record.spareRecords.PushChain(firstBatch, lastBatch);
    MutexLock lock(mutex);
    // Another thread may have added a block meanwhile: then the caller simply tries again.
    if ((pagePosition.load(std::memory_order_acquire) & 255u) == (position & 255u) && !AddLargeBlock()) {
        int32_t expected = 1;
        record.canGrow.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Allocation and freeing

inline SizeClassAllocator::ThreadCache& SizeClassAllocator::CallingThreadCache()
{
    for (ThreadCache& entry : threadCaches.entries) {
        if (entry.owner.load(std::memory_order_relaxed) == this)
            return entry;
    }
    return RegisterCallingThread();
}

SizeClassAllocator::ThreadCache& SizeClassAllocator::RegisterCallingThread()
{
    releaseGuard.armed = true;
    MutexLock lock(RegistryMutex());
    ThreadCache* chosen = nullptr;
    for (ThreadCache& entry : threadCaches.entries) {
        if (entry.owner.load(std::memory_order_relaxed) == nullptr) {
            chosen = &entry;
            break;
        }
    }
    if (chosen == nullptr) {
        chosen = &threadCaches.entries[threadCaches.nextEvicted++ % ThreadCacheEntries];
        chosen->owner.load(std::memory_order_relaxed)->ReleaseThreadCache(*chosen);
    }
    for (ThreadCache::ClassList& list : chosen->classes) {
        list.head = nullptr;
        list.count = 0;
        list.live.store(0, std::memory_order_relaxed);
        list.peak.store(0, std::memory_order_relaxed);
    }
    chosen->nextRegistered = registeredCaches;
    registeredCaches = chosen;
    chosen->owner.store(this, std::memory_order_relaxed);
    return *chosen;
}

void SizeClassAllocator::ReleaseThreadCache(ThreadCache& cache)
{
    for (uint32_t index = 0; index < classCount; ++index) {
        ThreadCache::ClassList& list = cache.classes[index];
        ClassRecord& record = *classes[index];
        if (list.head != nullptr && !ShareSlots(record, list.head, list.count))
            JoinSharedBatch(record, list.head);
        list.head = nullptr;
        list.count = 0;
        record.releasedLive += list.live.load(std::memory_order_relaxed);
        record.releasedPeak += list.peak.load(std::memory_order_relaxed);
    }
    ThreadCache** link = &registeredCaches;
    while (*link != &cache)
        link = &(*link)->nextRegistered;
    *link = cache.nextRegistered;
    cache.owner.store(nullptr, std::memory_order_relaxed);
}

void SizeClassAllocator::ThreadCleanup()
{
    ThreadCache* mine = nullptr;
    for (ThreadCache& entry : threadCaches.entries) {
        if (entry.owner.load(std::memory_order_relaxed) == this)
            mine = &entry;
    }
    if (mine == nullptr)
        return;
    MutexLock lock(RegistryMutex());
    ReleaseThreadCache(*mine);
}

void* SizeClassAllocator::Refill(ThreadCache& cache, uint32_t index)
{
    ClassRecord& record = *classes[index];
    auto* batch = static_cast<BatchRecord*>(record.batches.Pop());
    while (batch == nullptr) {
        if (record.canGrow.load(std::memory_order_acquire) == 0)
            return nullptr;
        const int32_t pages = record.pageCount.load(std::memory_order_acquire);
        {
            MutexLock lock(record.mutex);
            // Two threads that both found the stack empty add one page, not two.
            if (record.pageCount.load(std::memory_order_acquire) == pages && !AddPage(record))
                return nullptr;
        }
        batch = static_cast<BatchRecord*>(record.batches.Pop());
    }
    void* slot = batch->slots;
    ThreadCache::ClassList& list = cache.classes[index];
    list.head = NextSlot(slot);
    list.count = batch->count - 1;
    record.spareRecords.Push(batch);
    return slot;
}

void SizeClassAllocator::GiveBackBatch(ThreadCache& cache, uint32_t index)
{
    ThreadCache::ClassList& list = cache.classes[index];
    BatchRecord* batch = TakeBatchRecord(*classes[index]);
    // Without a record the slots simply stay on this thread's list.
    if (batch == nullptr)
        return;
    void* first = list.head;
    void* last = first;
    for (uint32_t taken = 1; taken < BatchSize; ++taken)
        last = NextSlot(last);
    list.head = NextSlot(last);
    list.count -= BatchSize;
    SetNextSlot(last, nullptr);
    batch->slots = first;
    batch->count = BatchSize;
    classes[index]->batches.Push(batch);
}

void SizeClassAllocator::JoinSharedBatch(ClassRecord& record, void* slots)
{
    auto* batch = static_cast<BatchRecord*>(record.batches.Pop());
    // With no shared batch either, the slots stay unreachable until the allocator goes.
    if (batch == nullptr)
        return;
    void* last = slots;
    uint32_t count = 1;
    for (void* next = NextSlot(last); next != nullptr; next = NextSlot(last)) {
        last = next;
        ++count;
    }
    SetNextSlot(last, batch->slots);
    batch->slots = slots;
    batch->count += count;
    record.batches.Push(batch);
}

void* SizeClassAllocator::Allocate(size_t size, size_t alignment)
{
    if (!serving || size > largestSize || alignment > MaxAlignment)
        return nullptr;
    const uint32_t index = ClassIndex(size);
    ThreadCache& cache = CallingThreadCache();
    ThreadCache::ClassList& list = cache.classes[index];
    void* slot = list.head;
    if (slot != nullptr) {
        list.head = NextSlot(slot);
        --list.count;
    } else {
        slot = Refill(cache, index);
        if (slot == nullptr)
            return nullptr;
    }
    // Only this thread writes its counts: plain stores.
    const int32_t live = list.live.load(std::memory_order_relaxed) + 1;
    list.live.store(live, std::memory_order_relaxed);
    if (live > list.peak.load(std::memory_order_relaxed))
        list.peak.store(live, std::memory_order_relaxed);
    return slot;
}

int32_t SizeClassAllocator::SlotClassIndex(const void* pointer) const
{
    const char* address = static_cast<const char*>(pointer);
    // Most slots lie in the first block, whose bounds sit beside the other hot fields.
    const uintptr_t firstOffset =
        reinterpret_cast<uintptr_t>(address) - (reinterpret_cast<uintptr_t>(firstPageBase) + PageSize);
    if (firstOffset < firstSlotPagesSize)
        return static_cast<unsigned char>(firstPageBase[firstOffset / PageSize + 1]);
    const int32_t count = largeBlockCount.load(std::memory_order_acquire);
    for (int32_t index = 0; index < count; ++index) {
        const LargeBlock& block = largeBlocks[index];
        if (address >= block.start && address < block.end) {
            // Slots lie from the block's second page on.
            if (address < block.pageBase + PageSize)
                return -1;
            return static_cast<unsigned char>(block.pageBase[size_t(address - block.pageBase) / PageSize]);
        }
    }
    return -1;
}

void SizeClassAllocator::FreeSlot(void* pointer, uint32_t index)
{
    ThreadCache& cache = CallingThreadCache();
    ThreadCache::ClassList& list = cache.classes[index];
    SetNextSlot(pointer, list.head);
    list.head = pointer;
    list.live.store(list.live.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    if (++list.count > 2 * BatchSize)
        GiveBackBatch(cache, index);
}

void SizeClassAllocator::Deallocate(void* pointer)
{
    const int32_t index = SlotClassIndex(pointer);
    if (index >= 0)
        FreeSlot(pointer, uint32_t(index));
}

bool SizeClassAllocator::TryDeallocate(void* pointer)
{
    const int32_t index = SlotClassIndex(pointer);
    if (index < 0)
        return false;
    FreeSlot(pointer, uint32_t(index));
    return true;
}

void* SizeClassAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (size == 0) {
        Deallocate(pointer);
        return nullptr;
    }
    const size_t slotSize = GetPtrSize(pointer);
    if (slotSize == 0)
        return nullptr;
    if (slotSize >= size && reinterpret_cast<uintptr_t>(pointer) % (alignment == 0 ? 1 : alignment) == 0)
        return pointer;
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, pointer, slotSize < size ? slotSize : size);
    Deallocate(pointer);
    return moved;
}

bool SizeClassAllocator::Contains(const void* pointer) const
{
    const char* address = static_cast<const char*>(pointer);
    const int32_t count = largeBlockCount.load(std::memory_order_acquire);
    for (int32_t index = 0; index < count; ++index) {
        if (address >= largeBlocks[index].start && address < largeBlocks[index].end)
            return true;
    }
    return false;
}

size_t SizeClassAllocator::GetPtrSize(const void* pointer) const
{
    const int32_t index = SlotClassIndex(pointer);
    return index < 0 ? 0 : classes[index]->slotSize;
}

// ---------------------------------------------------------------------------------------
// Statistics

size_t SizeClassAllocator::SumOverClasses(bool peak, bool bytes) const
{
    MutexLock lock(RegistryMutex());
    int64_t total = 0;
    for (uint32_t index = 0; index < classCount; ++index) {
        const ClassRecord& record = *classes[index];
        int64_t slots = peak ? record.releasedPeak : record.releasedLive;
        for (const ThreadCache* cache = registeredCaches; cache != nullptr; cache = cache->nextRegistered) {
            const ThreadCache::ClassList& list = cache->classes[index];
            slots += (peak ? list.peak : list.live).load(std::memory_order_relaxed);
        }
        total += bytes ? slots * int64_t(record.slotSize) : slots;
    }
    // Read while other threads run, the sum can lag behind a free that another thread's
    // count has not seen yet.
    return total < 0 ? 0 : size_t(total);
}

size_t SizeClassAllocator::GetAllocatedMemorySize() const { return SumOverClasses(false, true); }

size_t SizeClassAllocator::GetPeakAllocatedMemorySize() const { return SumOverClasses(true, true); }

size_t SizeClassAllocator::GetReservedMemorySize() const
{
    return size_t(largeBlockCount.load(std::memory_order_relaxed)) * largeBlockSize;
}

size_t SizeClassAllocator::GetAllocationCount() const { return SumOverClasses(false, false); }
