/*
 * Routes temporary allocations to a stack owned by the calling thread, so the allocation path
 * itself takes no lock here. ThreadInitialize must run on a thread before its requests can
 * succeed; it fills the thread-local slot and enters the stack in the shared list, and
 * ThreadCleanup undoes both before destroying the stack. The list exists for work that crosses
 * threads: the summed statistics and RetireInlinePaths, both of which hold the mutex while they
 * visit the stacks.
 */
#include "core/memory/thread_temp_allocators.h"

#include <atomic>
#include <new>

#include "core/base/mutex.h"
#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/memory/memory_report.h"

constinit thread_local TempStackAllocator* currentThreadTempStack = nullptr;

namespace {
std::atomic<int32_t> instanceCount{0};

// Never destroyed: threads may end after the process's static objects are gone.
Mutex& StackListMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    // Placement new registers no destructor at exit, and the local static lets only one of several
    // racing first callers construct the mutex.
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}
}  // namespace

ThreadTempAllocators::ThreadTempAllocators(const char* name) : AllocatorBase(name)
{
    // fetch_add returns the old value: the first instance sees 0, a second one sees 1 and is
    // reported. Relaxed order is enough because the counter publishes no other data.
    if (instanceCount.fetch_add(1, std::memory_order_relaxed) > 0)
        ReportMemoryProblem("A second set of per-thread temporary allocators was created", ReportMode::Error);
}

ThreadTempAllocators::~ThreadTempAllocators() { instanceCount.fetch_sub(1, std::memory_order_relaxed); }

void ThreadTempAllocators::ThreadInitialize(AllocatorBase* threadAllocator)
{
    TempStackAllocator* stack = static_cast<TempStackAllocator*>(threadAllocator);
    currentThreadTempStack = stack;
    MutexLock lock(StackListMutex());
    // Takes the first empty entry, so places vacated by ThreadCleanup are used again.
    for (TempStackAllocator*& entry : stacks) {
        if (entry == nullptr) {
            entry = stack;
            return;
        }
    }
}

void ThreadTempAllocators::ThreadCleanup()
{
    TempStackAllocator* stack = currentThreadTempStack;
    if (stack == nullptr)
        return;
    // From here on this class finds no stack for the thread, so no call can reach the one about to
    // be destroyed.
    currentThreadTempStack = nullptr;
    {
        // The entry has to go before the destructor runs, since a sum on another thread may be
        // reading the stack under this mutex. The scope ends before MemFree, which therefore runs
        // without the list lock.
        MutexLock lock(StackListMutex());
        for (TempStackAllocator*& entry : stacks) {
            if (entry == stack)
                entry = nullptr;
        }
    }
    stack->~TempStackAllocator();
    MemFree(stack, LabelMemoryManager);
}

void ThreadTempAllocators::RetireInlinePaths()
{
    MutexLock lock(StackListMutex());
    for (TempStackAllocator* stack : stacks) {
        if (stack != nullptr)
            stack->RetireInlinePaths();
    }
}

void* ThreadTempAllocators::Allocate(size_t size, size_t alignment)
{
    TempStackAllocator* stack = currentThreadTempStack;
    return stack != nullptr ? stack->Allocate(size, alignment) : nullptr;
}

void* ThreadTempAllocators::Reallocate(void* pointer, size_t size, size_t alignment)
{
    TempStackAllocator* stack = currentThreadTempStack;
    return stack != nullptr ? stack->Reallocate(pointer, size, alignment) : nullptr;
}

// The answer is dropped: nothing is reported here when the stack does not take the pointer back.
void ThreadTempAllocators::Deallocate(void* pointer) { TryDeallocate(pointer); }

bool ThreadTempAllocators::TryDeallocate(void* pointer)
{
    TempStackAllocator* stack = currentThreadTempStack;
    return stack != nullptr && stack->TryDeallocate(pointer);
}

// Asks the calling thread's stack alone; the other listed stacks are not searched.
bool ThreadTempAllocators::Contains(const void* pointer) const
{
    TempStackAllocator* stack = currentThreadTempStack;
    return stack != nullptr && stack->Contains(pointer);
}

size_t ThreadTempAllocators::GetPtrSize(const void* pointer) const
{
    TempStackAllocator* stack = currentThreadTempStack;
    return stack != nullptr ? stack->GetPtrSize(pointer) : 0;
}

void ThreadTempAllocators::FrameMaintenance(bool cleanup)
{
    if (TempStackAllocator* stack = currentThreadTempStack)
        stack->FrameMaintenance(cleanup);
}

// The counters are read without their owners' cooperation; the list mutex only keeps a
// stack from being destroyed while it is read.
template <class Read>
size_t ThreadTempAllocators::SumOverStacks(Read read) const
{
    MutexLock lock(StackListMutex());
    size_t sum = 0;
    // A stack that has been cleaned up no longer contributes, so a sum can fall when a thread
    // ends.
    for (const TempStackAllocator* stack : stacks) {
        if (stack != nullptr)
            sum += read(*stack);
    }
    return sum;
}

size_t ThreadTempAllocators::GetAllocatedMemorySize() const
{
    return SumOverStacks([](const TempStackAllocator& stack) { return stack.GetAllocatedMemorySize(); });
}

size_t ThreadTempAllocators::GetReservedMemorySize() const
{
    return SumOverStacks([](const TempStackAllocator& stack) { return stack.GetReservedMemorySize(); });
}

// The stacks may peak at different moments, so this can exceed what was ever in use at once: peaks
// of 3 MB and 5 MB give 8 MB.
size_t ThreadTempAllocators::GetPeakAllocatedMemorySize() const
{
    return SumOverStacks([](const TempStackAllocator& stack) { return stack.GetPeakAllocatedMemorySize(); });
}

size_t ThreadTempAllocators::GetAllocationCount() const
{
    return SumOverStacks([](const TempStackAllocator& stack) { return stack.GetAllocationCount(); });
}

size_t ThreadTempAllocators::GetOverheadSize() const
{
    return SumOverStacks([](const TempStackAllocator& stack) { return stack.GetOverheadSize(); });
}
