#pragma once
// The interface every allocator of the memory manager implements, and the statistics each
// keeps. Statistics are 64-bit: the totals of a 64-bit process pass 4 GB.
//
// In sanitizer builds the engine's own allocators keep their bookkeeping but take each block
// from the system heap, so AddressSanitizer sees every overflow and use after free; the
// pass-through flag of their constructors selects this and defaults to the build's choice.

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(ENGINE_SANITIZER_BUILD)
constexpr bool AllocatorPassThroughDefault = true;
#else
constexpr bool AllocatorPassThroughDefault = false;
#endif

class AllocatorBase {
public:
    explicit AllocatorBase(const char* name);
    // The manager destroys its own allocators in place without freeing their storage.
    virtual ~AllocatorBase() = default;

    AllocatorBase(const AllocatorBase&) = delete;
    AllocatorBase& operator=(const AllocatorBase&) = delete;

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void* Reallocate(void* pointer, size_t size, size_t alignment) = 0;
    // Frees a block that is this allocator's, or hands it on.
    virtual void Deallocate(void* pointer) = 0;
    // Frees and answers true when the block is this allocator's; false otherwise.
    virtual bool TryDeallocate(void* pointer) = 0;
    // The pointer lies in this allocator's memory.
    virtual bool Contains(const void* pointer) const = 0;
    // Usable size of a block (bytes).
    virtual size_t GetPtrSize(const void* pointer) const = 0;
    // False only for the per-thread temporary allocators on a thread that has none.
    virtual bool IsActive() const { return true; }
    // Consistency check; true when consistent.
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedMemorySize() const { return bytesInUse.load(std::memory_order_relaxed); }
    virtual size_t GetReservedMemorySize() const { return bytesReserved.load(std::memory_order_relaxed); }
    virtual size_t GetPeakAllocatedMemorySize() const { return peakBytesInUse.load(std::memory_order_relaxed); }
    virtual size_t GetAllocationCount() const { return liveAllocationCount.load(std::memory_order_relaxed); }
    virtual size_t GetOverheadSize() const { return overheadBytes.load(std::memory_order_relaxed); }

    // Per-thread set-up with the thread's own allocator; used by the temporary allocators.
    virtual void ThreadInitialize(AllocatorBase* /*threadAllocator*/) {}
    // Per-thread clean-up when a thread ends.
    virtual void ThreadCleanup() {}
    // Per-frame upkeep; cleanup is true only at final teardown.
    virtual void FrameMaintenance(bool /*cleanup*/) {}

    const char* GetName() const { return name; }
    uint32_t GetAllocatorId() const { return allocatorId; }

protected:
    // For allocators used from several threads.
    void RecordAllocation(size_t size, size_t overhead);
    void RecordDeallocation(size_t size, size_t overhead);
    // For allocators whose counters only their owning thread writes (others may read them):
    // plain stores, no read-modify-write.
    void RecordAllocationSingleWriter(size_t size, size_t overhead)
    {
        AddSingleWriter(liveAllocationCount, 1);
        AddSingleWriter(overheadBytes, overhead);
        const size_t used = AddSingleWriter(bytesInUse, size);
        if (used > peakBytesInUse.load(std::memory_order_relaxed))
            peakBytesInUse.store(used, std::memory_order_relaxed);
    }
    void RecordDeallocationSingleWriter(size_t size, size_t overhead)
    {
        AddSingleWriter(liveAllocationCount, static_cast<size_t>(-1));
        AddSingleWriter(overheadBytes, 0 - overhead);
        AddSingleWriter(bytesInUse, 0 - size);
    }
    static size_t AddSingleWriter(std::atomic<size_t>& counter, size_t amount)
    {
        const size_t value = counter.load(std::memory_order_relaxed) + amount;
        counter.store(value, std::memory_order_relaxed);
        return value;
    }
    void RaisePeak(size_t used);

    const char* name;
    uint32_t allocatorId;
    std::atomic<size_t> liveAllocationCount{0};
    std::atomic<size_t> bytesInUse{0};
    std::atomic<size_t> bytesReserved{0};
    std::atomic<size_t> peakBytesInUse{0};
    std::atomic<size_t> overheadBytes{0};
};
