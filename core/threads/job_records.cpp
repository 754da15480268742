#include "core/threads/job_records.h"

#include <new>

#include "core/memory/labelled_new.h"
#include "core/threads/lock_free_stack.h"

namespace {

struct SharedRecords {
    LockFreeStack holders;      // free holders, each carrying its group
    LockFreeStack nodes;        // free job nodes
    LockFreeStack allocations;  // every record block ever made, by its header
};

// Each record block starts with a header whose first word links the allocation list; the
// record follows at 16 bytes, keeping its 16-byte alignment.
constexpr size_t RecordHeaderSize = 16;

std::atomic<SharedRecords*> sharedRecords{nullptr};
thread_local Semaphore* wakeSemaphore = nullptr;

SharedRecords& Shared()
{
    JobRecords::EnsureCreated();
    return *sharedRecords.load(std::memory_order_acquire);
}

void* AllocateRecord(size_t size)
{
    auto* block = static_cast<char*>(MemAlloc(RecordHeaderSize + size, 16, LabelJobs, 0));
    Shared().allocations.Push(block);
    return block + RecordHeaderSize;
}

}  // namespace

namespace JobRecords {

void EnsureCreated()
{
    if (sharedRecords.load(std::memory_order_acquire) != nullptr)
        return;
    SharedRecords* created = NewLabelled<SharedRecords>(LabelJobs);
    SharedRecords* expected = nullptr;
    if (!sharedRecords.compare_exchange_strong(expected, created))
        DeleteLabelled(created, LabelJobs);
}

void FreeAll()
{
    SharedRecords* records = sharedRecords.exchange(nullptr);
    if (records == nullptr)
        return;
    void* block = records->allocations.PopAll();
    while (block != nullptr) {
        void* next = ReadNodeLink(block);
        MemFree(block, LabelJobs);
        block = next;
    }
    DeleteLabelled(records, LabelJobs);
}

JobNode* AllocateNode()
{
    if (void* node = Shared().nodes.Pop())
        return static_cast<JobNode*>(node);
    return new (AllocateRecord(sizeof(JobNode))) JobNode{};
}

void RecycleNode(JobNode* node) { Shared().nodes.Push(node); }

JobGroupHolder* AllocateHolder()
{
    if (void* holder = Shared().holders.Pop())
        return static_cast<JobGroupHolder*>(holder);
    auto* holder = new (AllocateRecord(sizeof(JobGroupHolder))) JobGroupHolder{};
    holder->payload[0] = new (AllocateRecord(sizeof(JobGroup))) JobGroup;
    return holder;
}

void RecycleHolder(JobGroupHolder* holder) { Shared().holders.Push(holder); }

JobGroupHolder* AllocateQueueDummy() { return new (AllocateRecord(sizeof(JobGroupHolder))) JobGroupHolder{}; }

Semaphore& ThreadWakeSemaphore()
{
    if (wakeSemaphore == nullptr)
        wakeSemaphore = NewLabelled<Semaphore>(LabelJobs);
    return *wakeSemaphore;
}

void FreeThreadWakeSemaphore()
{
    DeleteLabelled(wakeSemaphore, LabelJobs);
    wakeSemaphore = nullptr;
}

}  // namespace JobRecords
