#pragma once
// AnalyticsJobWorker: the one worker thread of an analytics store. Slow work (adding items
// to batches, saving, building and posting requests, scanning the disk) is posted here and
// runs one task at a time, oldest first, on a JobQueue of one thread. One job drains the
// tasks, and it keeps looking for more for a short while before it ends, so a steady stream
// of posts (an event a microsecond) costs neither a job nor a wake-up each.
//
// The drain looks for new tasks only once every GatherTicks, and takes all that came in
// meanwhile at once. Between its looks the posting thread has the list's cache lines to
// itself: a worker that took each task as it came would pull those lines to its own core at
// every post, which costs the poster a transfer between cores each time (several hundred
// nanoseconds when the two cores share no cache).
//
// Threads: Post from any thread; Start and Stop from the owner's thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/memory/stl_allocator.h"
#include "modules/web/analytics/analytics_memory.h"

class JobQueue;

class AnalyticsJobWorker {
public:
    using TaskFunction = void (*)(void* target, void* argument);
    static constexpr const char* ThreadName = "AnalyticsWorker";
    static constexpr uint32_t TempAllocatorSize = 0x8000;

    AnalyticsJobWorker() = default;
    ~AnalyticsJobWorker();
    AnalyticsJobWorker(const AnalyticsJobWorker&) = delete;
    AnalyticsJobWorker& operator=(const AnalyticsJobWorker&) = delete;

    void Start();
    // Runs every task posted so far, then stops the thread.
    void Stop();
    bool Started() const { return queue != nullptr; }
    // False (the task is dropped) when the worker is not started.
    bool Post(TaskFunction function, void* target, void* argument);
    // Blocks until every task posted so far has run (tests and benchmarks).
    void WaitIdle();

private:
    struct Task {
        TaskFunction function;
        void* target;
        void* argument;
    };
    using Tasks = std::vector<Task, StlAllocator<Task, AnalyticsMemoryLabel>>;
    static void Drain(void* worker);
    // Runs the tasks waiting now; false when none was.
    bool RunWaiting();
    // True when a task came in within a short while; looks once every GatherTicks.
    bool GatherTasks() const;
    // Ends the drain, unless a task came in meanwhile (then true).
    bool StillBusy();

    JobQueue* queue = nullptr;  // read by every post, changed only by Start and Stop
    // What posts write, on cache lines of their own (the worker takes them once a gather).
    alignas(64) std::mutex lock;  // guards tasks, pending and draining
    Tasks tasks;
    std::atomic<bool> hasTasks{false};  // tasks is not empty; read without the lock
    bool draining = false;              // a drain job is scheduled or running
    uint32_t pending = 0;               // posted and not yet finished
    // The drain's own.
    alignas(64) Tasks running;  // the tasks the drain runs now
    std::condition_variable idle;
};
