#pragma once
// BackgroundObjectWorker: the process-wide pool for slow background work that must not
// compete with the frame's jobs (asynchronous file and archive steps), plus the list of
// completions that such work hands back to the main thread.
//
// What it owns: a private JobQueue (label 42) with one lowest-priority worker per logical
// processor and a 32 KB temporary allocator per worker, and the completion list of
// (function, userData) pairs. The instance lives in a LazyGlobal holder; start-up phase 2
// gets it (and so starts it), engine shut-down stops it, DestroyInstance frees it.
//
// Threads and locks: Schedule and AddCompletion may be called from any thread; Get's first
// call, Start, Stop, RunCompletions and DestroyInstance belong to the main thread. One Mutex
// guards the completion list, the queue pointer and the started flag. It is never held while
// a completion runs, and Stop releases it before it waits for the workers, so a job that
// schedules or adds a completion while the worker stops sees it stopped and does nothing.
//
// Shut-down: jobs still queued at Stop are dropped (stop mode 1), completions added while
// stopped are ignored, and completions left in the list when the worker stops never run.
// Whoever hands user data to Schedule or AddCompletion must not rely on it being called back:
// it frees that data on its own shut-down path.

#include <cstdint>

#include "core/base/mutex.h"
#include "core/containers/dynamic_array.h"
#include "core/threads/job_fence.h"

class JobQueue;

class BackgroundObjectWorker {
public:
    // The temporary allocator of each worker, in bytes.
    static constexpr uint32_t WorkerTempAllocatorSize = 0x8000;
    // The workers' thread name (within the 15 characters the kernel keeps).
    static constexpr const char* WorkerThreadName = "Job.Background";

    // One main-thread completion; both words pointer-sized.
    struct Completion {
        JobFunction function;
        void* userData;
    };

    // The instance; the first call creates it and starts it.
    static BackgroundObjectWorker& Get();
    // Stops and frees the instance; a later Get makes a new one.
    static void DestroyInstance();

    // Empty completion list (label 68), lock initialised, not started.
    BackgroundObjectWorker();
    // Stop, then the list is freed with its label.
    ~BackgroundObjectWorker();
    BackgroundObjectWorker(const BackgroundObjectWorker&) = delete;
    BackgroundObjectWorker& operator=(const BackgroundObjectWorker&) = delete;

    // Makes the queue and marks the worker started; false when it already was.
    bool Start();
    // Drops the queued jobs, joins the workers and frees the queue; nothing when stopped.
    void Stop();
    bool IsStarted() const;

    // Runs function(userData) once on a worker, as one queued job without a dependency.
    // Nothing happens while stopped.
    void Schedule(JobFunction function, void* userData);
    // Appends a completion for the next RunCompletions; ignored while stopped.
    void AddCompletion(JobFunction function, void* userData);
    // Frame hook 12, main thread: takes the whole list out under the lock, then runs every
    // completion in the order added. Completions added meanwhile run in the next call.
    void RunCompletions();

    // The worker count of the private queue, 0 while stopped.
    int32_t WorkerCount() const;
    // The number of workers Start makes on a machine with processorCount logical processors.
    static int32_t WorkerCountForProcessors(int32_t processorCount);

private:
    JobQueue* queue;
    DynamicArray<Completion> completions;
    mutable Mutex lock;
    uint8_t started;
};
