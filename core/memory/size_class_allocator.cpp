#include "core/memory/size_class_allocator.h"

#include <cstring>
#include <new>

#include "core/memory/memory_manager.h"
#include "core/memory/system_heap.h"
#include "core/threads/lock_free_stack.h"

namespace {
uint32_t HighestBit(uint32_t value) { return 31u - static_cast<uint32_t>(__builtin_clz(value)); }
}  // namespace

struct SizeClassAllocator::ClassRecord {
    // Free slots; a free slot's first word links to the next one.
    LockFreeStack freeList;
    std::atomic<int32_t> liveCount{0};
    std::atomic<int32_t> pageCount{0};
    std::atomic<int32_t> peakLiveCount{0};
    std::atomic<int32_t> canGrow{1};
    uint32_t slotSize;
    uint32_t slotStride;
    Mutex mutex;  // guards the addition of pages to this class

    explicit ClassRecord(uint32_t size) : slotSize(size), slotStride((size + 15) & ~15u) {}
};

// ---------------------------------------------------------------------------------------
// Construction and destruction

SizeClassAllocator::SizeClassAllocator(uint32_t classGranularity, uint32_t classTotal, uint32_t blockSize,
                                       int32_t maxBlockCount, const char* name, bool passThrough)
    : AllocatorBase(name),
      granularity(classGranularity),
      classShift(HighestBit(classGranularity)),
      largestSize(classGranularity * classTotal),
      largeBlockSize(blockSize / PageSize * PageSize),
      largeBlocks(nullptr),
      largeBlockCount(0),
      pagePosition(0),
      maxLargeBlockCount(maxBlockCount < LargestBlockCount ? maxBlockCount : LargestBlockCount),
      classes(nullptr),
      classCount(0),
      serving(false)
{
    if (passThrough)
        return;
    if (classTotal != 0) {
        classes = static_cast<ClassRecord**>(
            MemAlloc(sizeof(ClassRecord*) * classTotal, alignof(ClassRecord*), LabelTempArray, 0));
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
    for (ClassRecord* record : Classes()) {
        record->~ClassRecord();
        MemFree(record, LabelCoreRecords);
    }
    if (classes != nullptr)
        MemFree(classes, LabelTempArray);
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
    // Counted before any page of it is handed out, so Contains holds for every slot.
    largeBlockCount.store(count + 1, std::memory_order_release);
    pagePosition.store(PageSize | static_cast<uint32_t>(count), std::memory_order_release);
    return true;
}

bool SizeClassAllocator::AddPage(ClassRecord& record)
{
    const uint32_t position = pagePosition.fetch_add(PageSize, std::memory_order_acq_rel) + PageSize;
    if (position < largeBlockSize) {
        const LargeBlock& block = largeBlocks[position & 255u];
        char* page = block.pageBase + (position & ~255u) - PageSize;
        record.pageCount.fetch_add(1, std::memory_order_release);
        const uint32_t slotSize = record.slotSize;
        std::memcpy(page, &slotSize, sizeof(slotSize));
        // Linked in address order; the chain's end is linked by the push.
        const uint32_t count = SlotsPerPage(record.slotStride);
        char* first = page + PageHeaderSize;
        char* last = first + size_t(count - 1) * record.slotStride;
        for (char* slot = first; slot != last; slot += record.slotStride)
            *reinterpret_cast<void**>(slot) = slot + record.slotStride;
        record.freeList.PushChain(first, last);
        return true;
    }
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

void* SizeClassAllocator::Allocate(size_t size, size_t alignment)
{
    if (!serving || size > largestSize || alignment > MaxAlignment)
        return nullptr;
    ClassRecord& record = *classes[ClassIndex(size)];
    void* slot = record.freeList.Pop();
    while (slot == nullptr) {
        if (record.canGrow.load(std::memory_order_acquire) == 0)
            return nullptr;
        const int32_t pages = record.pageCount.load(std::memory_order_acquire);
        {
            MutexLock lock(record.mutex);
            // Two threads that both found the list empty add one page, not two.
            if (record.pageCount.load(std::memory_order_acquire) == pages && !AddPage(record))
                return nullptr;
        }
        slot = record.freeList.Pop();
    }
    const int32_t live = record.liveCount.fetch_add(1, std::memory_order_relaxed) + 1;
    int32_t peak = record.peakLiveCount.load(std::memory_order_relaxed);
    while (live > peak && !record.peakLiveCount.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return slot;
}

SizeClassAllocator::ClassRecord& SizeClassAllocator::ClassOfSlot(const void* slot) const
{
    uint32_t slotSize;
    std::memcpy(&slotSize, reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(slot) & ~uintptr_t(PageSize - 1)),
                sizeof(slotSize));
    return *classes[(slotSize >> classShift) - 1];
}

void SizeClassAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    ClassRecord& record = ClassOfSlot(pointer);
    record.freeList.Push(pointer);
    record.liveCount.fetch_sub(1, std::memory_order_relaxed);
}

bool SizeClassAllocator::TryDeallocate(void* pointer)
{
    if (!Contains(pointer))
        return false;
    Deallocate(pointer);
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
    return Contains(pointer) ? ClassOfSlot(pointer).slotSize : 0;
}

// ---------------------------------------------------------------------------------------
// Statistics

size_t SizeClassAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    for (const ClassRecord* record : Classes())
        total += size_t(record->liveCount.load(std::memory_order_relaxed)) * record->slotSize;
    return total;
}

size_t SizeClassAllocator::GetPeakAllocatedMemorySize() const
{
    size_t total = 0;
    for (const ClassRecord* record : Classes())
        total += size_t(record->peakLiveCount.load(std::memory_order_relaxed)) * record->slotSize;
    return total;
}

size_t SizeClassAllocator::GetReservedMemorySize() const
{
    return size_t(largeBlockCount.load(std::memory_order_relaxed)) * largeBlockSize;
}

size_t SizeClassAllocator::GetAllocationCount() const
{
    size_t total = 0;
    for (const ClassRecord* record : Classes())
        total += size_t(record->liveCount.load(std::memory_order_relaxed));
    return total;
}
