#pragma once
// GIWorkerPool: the worker threads that run the realtime GI library's batches. N std::thread-
// backed Threads, each with a go and a done semaphore (count 0, maximum 0x7FFFFFFF).
//
// Threads: a worker touches only its own GIWorker and the library's work context. The arrays
// change only in Start and Stop, which run while no batch runs. RunBatch blocks its caller
// until every worker is done.
//
// Semaphores: each is closed and re-created only where no other thread can release it: the
// worker re-creates its go semaphore before it releases done, and RunBatch re-creates a
// worker's done semaphore before it releases that worker's go. A release left over from an
// earlier batch can therefore never satisfy a later wait, and no release is lost.

#include <cstdint>

#include "core/base/semaphore.h"
#include "core/containers/dynamic_array.h"
#include "core/threads/thread.h"
#include "platform/realtime_gi/realtime_gi_library.h"

struct GIWorker {
    Thread* thread = nullptr;
    GIWorkItem* item = nullptr;  // null when idle
    Semaphore* go = nullptr;
    Semaphore* done = nullptr;
};

class GIWorkerPool final : public GIWorkerPoolInterface {
public:
    static constexpr const char* WorkerThreadName = "GIWorker";
    static constexpr int32_t WorkerPriority = 1;  // below normal

    // The pool (label 79) without threads.
    static GIWorkerPool* Create(int32_t threadCount);
    static void Destroy(GIWorkerPool* pool);

    ~GIWorkerPool() override;

    void Start() override;
    void Stop() override;
    void RunBatch(GIWorkItem* items) override;
    int32_t GetThreadCount() const override { return threadCount; }
    bool RunWorkItemInline(GIWorkItem& item) override;

    bool IsStarted() const { return threads.Size() > 0 && threads[0] != nullptr; }

private:
    explicit GIWorkerPool(int32_t count) : threadCount(count) {}

    static void* WorkerProcedure(void* argument);
    // The library's step loop of one item; false when its cancel object stopped it.
    static bool RunItem(GIWorkItem& item);
    static void Recreate(Semaphore*& semaphore);

    int32_t threadCount;
    DynamicArray<Thread*> threads{MemoryLabel::Label68};
    DynamicArray<GIWorker*> workers{MemoryLabel::Label68};
};
