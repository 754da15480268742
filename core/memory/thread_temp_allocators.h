#pragma once
// The LabelTempThread allocator: one object in front of every thread's TempStackAllocator. Each
// operation applies to the calling thread's stack, found through a thread-local slot; a
// thread without one gets null, false or 0. A list of up to 128 stacks, guarded by one
// global mutex, serves the statistics; a thread past the 128th is only in its slot.

#include "core/memory/allocator_base.h"
#include "core/memory/temp_stack_allocator.h"

// The calling thread's stack (null when it has none); read on every LabelTempThread call.
extern constinit thread_local TempStackAllocator* currentThreadTempStack __attribute__((tls_model("initial-exec")));

class ThreadTempAllocators final : public AllocatorBase {
public:
    static constexpr int MaxListedStacks = 128;

    // A second live instance is reported as an error; it is still built and counted.
    explicit ThreadTempAllocators(const char* name);
    ~ThreadTempAllocators() override;

    static TempStackAllocator* CurrentThreadStack() { return currentThreadTempStack; }

    bool IsActive() const override { return currentThreadTempStack != nullptr; }
    // Takes the calling thread's stack (a TempStackAllocator made with LabelMemoryManager).
    void ThreadInitialize(AllocatorBase* threadAllocator) override;
    // Removes the calling thread's stack, destroys it and frees it with LabelMemoryManager.
    void ThreadCleanup() override;
    // At the manager's teardown: MemAlloc and MemFree stop serving any listed stack inline.
    void RetireInlinePaths();

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;
    void FrameMaintenance(bool cleanup) override;

    // Sums over the listed stacks.
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetAllocationCount() const override;
    size_t GetOverheadSize() const override;

private:
    template <class Read>
    size_t SumOverStacks(Read read) const;

    TempStackAllocator* stacks[MaxListedStacks] = {};
};
