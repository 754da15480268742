#pragma once
// The interface every allocator of the memory manager implements.

#include <atomic>
#include <cstddef>
#include <cstdint>

class AllocatorBase {
public:
    explicit AllocatorBase(const char* name);
    virtual ~AllocatorBase() = default;

    AllocatorBase(const AllocatorBase&) = delete;
    AllocatorBase& operator=(const AllocatorBase&) = delete;

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void* Reallocate(void* pointer, size_t size, size_t alignment) = 0;
    // Frees a block that is this allocator's, or hands it on.
    virtual void Deallocate(void* pointer) = 0;
    // Frees and answers true when the block is this allocator's; false otherwise.
    virtual bool TryDeallocate(void* pointer) = 0;
    virtual bool Contains(const void* pointer) const = 0;
    virtual size_t GetPtrSize(const void* pointer) const = 0;
    // False only for the per-thread temporary allocators on a thread that has none.
    virtual bool IsActive() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedMemorySize() const { return bytesInUse; }
    virtual size_t GetReservedMemorySize() const { return bytesReserved; }
    virtual size_t GetPeakAllocatedMemorySize() const { return peakBytesInUse; }
    virtual size_t GetAllocationCount() const { return liveAllocationCount; }
    virtual size_t GetOverheadSize() const { return overheadBytes; }

    virtual void ThreadInitialize(AllocatorBase* /*threadAllocator*/) {}
    virtual void ThreadCleanup() {}
    // Per-frame upkeep; cleanup is true only at final teardown.
    virtual void FrameMaintenance(bool /*cleanup*/) {}

    const char* GetName() const { return name; }
    uint32_t GetAllocatorId() const { return allocatorId; }

protected:
    // Statistics kept by the allocator itself (bytes unless stated).
    void RecordAllocation(size_t size, size_t overhead);
    void RecordDeallocation(size_t size, size_t overhead);

    const char* name;
    uint32_t allocatorId;
    std::atomic<size_t> liveAllocationCount{0};
    std::atomic<size_t> bytesInUse{0};
    std::atomic<size_t> bytesReserved{0};
    std::atomic<size_t> peakBytesInUse{0};
    std::atomic<size_t> overheadBytes{0};
};
