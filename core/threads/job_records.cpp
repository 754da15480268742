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
std::atomic<int32_t> liveQueues{0};
// A FreeAll came while a queue lived. Whoever takes the request (FreeAll itself or the last
// queue's destruction) frees: exchanging it makes that one caller only.
std::atomic<bool> freeRequested{false};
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

void FreeRecordsNow()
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
    freeRequested.store(true);
    if (liveQueues.load() == 0 && freeRequested.exchange(false))
        FreeRecordsNow();
}

void QueueCreated() { liveQueues.fetch_add(1); }

void QueueDestroyed()
{
    if (liveQueues.fetch_sub(1) == 1 && freeRequested.exchange(false))
        FreeRecordsNow();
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
