#pragma once
// The labelled memory manager. Every engine allocation goes through MemAlloc / MemRealloc /
// MemFree with its label; sizes keep a 4 GB limit on 64-bit too.
//
// Design: the manager and every allocator it builds live in a static area that is never
// freed. Until the main thread's first ThreadInitialize builds the allocators, and again
// after TeardownMemoryManager, a bootstrap allocator serves everything. Labels 0 to 128
// route through a fixed table, one allocator each; labels 129 to 640 through 512 run-time
// slots. Each thread owns a LabelTempThread stack allocator; LabelTempShared serves
// cross-thread temporaries that must be freed within four frames; LabelTempFallback takes
// what does not fit them.
//
// Groups: small blocks (up to 128 bytes, alignment up to 16) of every two-heap group come
// lock-free from one shared bucket allocator; each group's front then serves the main
// thread from an unlocked pooled heap and other threads from a locked one. Group 1 is the
// LabelTempShared allocator and the last listed allocator the LabelTempThread one.
//
// Threads and locks: the table, the list of allocators and the flags are written only on
// the main thread during set-up and teardown and are read without locks; the run-time
// slots are read and written under the manager's mutex; each allocator locks for itself.

#include <cstddef>
#include <cstdint>

#include "core/base/mutex.h"
#include "core/memory/allocator_base.h"
#include "core/memory/memory_label.h"
#include "core/memory/system_heap.h"
#include "core/memory/thread_temp_allocators.h"

class PooledHeapAllocator;
class SizeClassAllocator;

// Without options bit 0 a failed allocation is reported as out of memory and ends the
// process (FatalError), so the answer is never null but for a size overflow, which is
// reported and answers null. Options bit 0 (AllocOptionAllowFailure): a failed allocation
// answers null quietly and a size overflow is a warning. Alignment: at least 16; a power of
// two of 16 or more stays.
inline void* MemAlloc(size_t size, uint32_t alignment, MemoryLabel label, uint32_t options,
                      const char* file = __builtin_FILE(), int32_t line = __builtin_LINE());
void* MemAllocLabel(size_t size, MemoryLabel label, uint32_t alignment = 16,
                    const char* file = __builtin_FILE(), int32_t line = __builtin_LINE());
// Null pointer: MemAlloc. Size 0: MemFree and null. Failure follows MemAlloc's options; a
// reallocation that answers null leaves the block as it was.
void* MemRealloc(void* pointer, size_t size, uint32_t alignment, MemoryLabel label, uint32_t options,
                 const char* file = __builtin_FILE(), int32_t line = __builtin_LINE());
// The label should be the block's own; for labels 4 and above a mismatch is tolerated.
inline void MemFree(void* pointer, MemoryLabel label);
// What MemAlloc and MemFree do not serve inline: every label but the common LabelTempThread form.
void* MemAllocOutOfLine(size_t size, uint32_t alignment, MemoryLabel label, uint32_t options, const char* file,
                        int32_t line);
void MemFreeOutOfLine(void* pointer, MemoryLabel label);

// LabelNewDelete, alignment 16; OperatorNew and OperatorNewArray turn size 0 into 4.
void* OperatorNew(size_t size);
void* OperatorNewArray(size_t size);
void* OperatorNewNoThrow(size_t size, int ignored);
void OperatorDelete(void* pointer);

class MemoryManager {
public:
    static constexpr int32_t MaxListedAllocators = 16;
    static constexpr uint32_t MainThreadTempAllocatorSize = 1048576;
    static constexpr size_t StatisticsHeadingLength = 17;
    static constexpr uint32_t RuntimeSlotFreeListEnd = 512;

    // The singleton, built in the static area on the first call of any entry point without
    // a lock: that first call must come before a second thread allocates.
    static MemoryManager& Get()
    {
        if (instance == nullptr) [[unlikely]]
            return Construct();
        return *instance;
    }

    void* Allocate(size_t size, uint32_t alignment, MemoryLabel label, uint32_t options, const char* file,
                   int32_t line);
    void* Reallocate(void* pointer, size_t size, uint32_t alignment, MemoryLabel label, uint32_t options,
                     const char* file, int32_t line);
    void Deallocate(void* pointer, MemoryLabel label);

    // Every thread calls it at its start with its temporary allocator size (bytes). On the
    // main thread the first call builds the allocators.
    void ThreadInitialize(uint32_t tempAllocatorSize);
    // When a thread ends: every listed allocator's per-thread clean-up.
    void ThreadCleanup();
    // Per-frame upkeep of every listed allocator; cleanup is true only at final teardown.
    void FrameMaintenance(bool cleanup);
    // Frame upkeep of the calling thread's temporary allocator alone (background workers).
    void TempFrameMaintenance();
    // The last step of shut-down; see TeardownMemoryManager.
    void Teardown();

    // Null for a label outside 0..640 or a run-time label whose slot holds no allocator.
    AllocatorBase* AllocatorForLabel(MemoryLabel label) const;
    // The allocator whose memory holds the pointer, or null.
    AllocatorBase* FindOwner(const void* pointer) const;
    // Frees through the owner; a block no allocator owns came from outside the manager and
    // goes to the platform's free once the manager is initialised (ignored before).
    void DeallocateThroughOwner(void* pointer);

    // Puts an allocator into the first free run-time slot and answers its label (129 to
    // 640), or -1 when all 512 are taken. The caller keeps the allocator alive until it
    // unregisters the label.
    MemoryLabel RegisterRuntimeAllocator(AllocatorBase* allocator);
    void UnregisterRuntimeAllocator(MemoryLabel label);

    // Bytes over the bucket allocator, the listed allocators and the run-time slots.
    uint64_t TotalUsed() const;
    uint64_t TotalReserved() const;
    uint64_t TotalUnusedReserved() const;
    // Block size of the calling thread's temporary allocator; 0 without one.
    uint32_t TempAllocatorSize() const;
    // False without temporary allocators or below 1048576 bytes.
    bool SetTempAllocatorSize(uint32_t size);

    // Writes a 17-character heading and one line per listed allocator (name, bytes in use,
    // peak, reserved) while they fit in room characters, then a NUL (room + 1 bytes must be
    // writable). Nothing when room is below 17. Answers the characters written.
    size_t AppendStatistics(char* buffer, size_t room) const;
    // The out-of-memory report (mode 0x8011), with the statistics when room allows.
    void ReportOutOfMemory(size_t size, uint32_t alignment, MemoryLabel label, int32_t line, const char* file);
    // The report, then FatalError: what becomes of an allocation that may not fail.
    [[noreturn]] void FatalOutOfMemory(size_t size, uint32_t alignment, MemoryLabel label, int32_t line,
                                       const char* file);

    bool IsInitialized() const { return initialized; }
    // A locked pooled heap of 1 MB blocks without a split.
    AllocatorBase* BootstrapAllocator() const { return bootstrapAllocator; }
    // The shared bucket allocator; null outside set-up and teardown.
    SizeClassAllocator* BucketAllocator() const { return sizeClassAllocator; }
    int32_t ListedAllocatorCount() const { return allocatorCount; }
    AllocatorBase* ListedAllocator(int32_t index) const { return listedAllocators[index]; }
    // A two-heap group's heaps by list index; null where the group has none.
    PooledHeapAllocator* MainThreadHeap(int32_t index) const { return mainThreadHeaps[index]; }
    PooledHeapAllocator* OtherThreadHeap(int32_t index) const { return otherThreadHeaps[index]; }

private:
    MemoryManager();
    static MemoryManager& Construct();
    // Their LabelTempThread fast paths read the flag and the thread's stack directly.
    friend void* MemAllocOutOfLine(size_t, uint32_t, MemoryLabel, uint32_t, const char*, int32_t);
    friend void MemFreeOutOfLine(void*, MemoryLabel);
    static MemoryManager* instance;

    void InitializeDefaultAllocators();
    void SetupAllocators();
    struct TwoHeapGroup;
    void AppendListed(AllocatorBase* allocator);
    // Makes a two-heap group over the shared bucket allocator, appends it and routes its labels.
    void AppendTwoHeapGroup(const TwoHeapGroup& group);
    // bucketFirst: the allocator is a two-heap group that serves small blocks from the bucket
    // allocator first, so MemAlloc and MemFree may go there directly.
    void SetLabels(const MemoryLabel* labels, size_t count, AllocatorBase* allocator, bool bucketFirst);
    void RouteLabel(MemoryLabel label, AllocatorBase* allocator, bool bucketFirst);
    // The label's allocator; a label without one is reported once and served by group 0.
    AllocatorBase* ResolveAllocator(MemoryLabel label, const char* file, int32_t line);
    void* AllocateWith(AllocatorBase* allocator, size_t size, size_t alignment, MemoryLabel label,
                       uint32_t options, const char* file, int32_t line);
    void* FailedAllocation(size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                           const char* file, int32_t line);
    // Moves a block that the target does not hold into a new block of the target.
    void* MoveBlock(void* pointer, AllocatorBase* target, size_t size, size_t alignment, MemoryLabel label,
                    uint32_t options, const char* file, int32_t line);
    size_t OwnedSize(const void* pointer) const;

    int32_t allocatorCount;
    bool tempAllocatorsReady;
    bool initialized;
    AllocatorBase* threadTempAllocators;
    SizeClassAllocator* sizeClassAllocator;
    AllocatorBase* bootstrapAllocator;
    AllocatorBase* listedAllocators[MaxListedAllocators];
    PooledHeapAllocator* mainThreadHeaps[MaxListedAllocators];
    PooledHeapAllocator* otherThreadHeaps[MaxListedAllocators];
    mutable Mutex runtimeSlotMutex;
    // A value of 512 or less links the free list; a larger one is an allocator pointer.
    uintptr_t runtimeSlots[RuntimeLabelSlotCount];
    uint32_t runtimeSlotFreeHead;
    AllocatorBase* labelTable[LabelCount];
    bool smallBlocksFromBucket[LabelCount];
};

// The main thread's ThreadInitialize with 1 MB; the start-up step calls it once.
void InitializeMainThreadMemory();
// Final teardown on the main thread: the main thread's clean-up, then every allocator is
// destroyed (their storage stays) and all labels return to the bootstrap allocator, which
// serves whatever runs after. Freeing a block of the run afterwards does nothing.
void TeardownMemoryManager();

// A null result (a reallocation that may not fail) is the fatal out-of-memory; otherwise
// answers the result.
void* ReportAllocationFailureIfNull(void* result, size_t size, uint32_t alignment, MemoryLabel label,
                                    const char* file, int32_t line);

// A LabelTempThread request of alignment up to 16 on a thread with a stack is served inline when it
// fits; the out-of-line road gives the same block for it. A thread has a stack only while the
// manager is set up (teardown retires the inline use of every listed stack).
inline void* MemAlloc(size_t size, uint32_t alignment, MemoryLabel label, uint32_t options, const char* file,
                      int32_t line)
{
    if (label == LabelTempThread && alignment <= 16) {
        if (TempStackAllocator* stack = currentThreadTempStack) {
            if (void* block = stack->TryAllocateInline(size))
                return block;
        }
    }
    return MemAllocOutOfLine(size, alignment, label, options, file, line);
}

inline void MemFree(void* pointer, MemoryLabel label)
{
    if (label == LabelTempThread) {
        if (TempStackAllocator* stack = currentThreadTempStack; stack != nullptr && stack->TryFreeTopInline(pointer))
            return;
    }
    MemFreeOutOfLine(pointer, label);
}
