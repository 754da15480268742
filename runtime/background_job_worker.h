#pragma once
// BackgroundJobWorker: runs asynchronous operations (runtime/async_operation.h) one at a time
// on a dedicated thread and completes them on the main thread within a per-frame budget that
// follows the thread's priority.
//
// A job moves: queued (queued list, state 0) -> taken by the worker thread (running list) ->
// executed (state 1) -> integrated and activated on the main thread -> done (state 2, removed,
// the worker's reference dropped). The thread is started by the first main-thread step that
// finds a job queued, and runs until Stop; a later enqueue starts it again. A job whose
// WorkerMayContinue is false holds the thread until the main thread has activated it.
//
// Threads and locks: the worker thread (Execute, GlobalCallbacks list 4) and the main thread
// (every public operation). The lock guards the two lists only and is never held while a job's
// virtual operation runs. The job semaphore counts queued jobs and stop requests; the
// activation event hands the thread back after an activation (an AutoResetEvent: a mutex, a
// condition variable and a flag).

#include <cstdint>

#include "core/base/auto_reset_event.h"
#include "core/base/mutex.h"
#include "core/base/semaphore.h"
#include "core/containers/dynamic_array.h"
#include "core/threads/thread.h"

class AsyncOperation;

class BackgroundJobWorker {
public:
    static constexpr const char* ThreadName = "Loading.Worker";
    static_assert(sizeof("Loading.Worker") - 1 <= Thread::MaxNameLength);
    static constexpr int32_t InitialPriority = 1;
    static constexpr size_t StackSize = 128 * 1024;
    static constexpr uint32_t TempAllocatorSize = 256 * 1024;
    // Seconds slept between the steps of a flush or a stop.
    static constexpr double FlushInterval = 0.001;

    // RunStep flags.
    static constexpr uint32_t DoNotStartThread = 1u;  // also forces activation
    static constexpr uint32_t ForceActivation = 2u;

    BackgroundJobWorker();
    ~BackgroundJobWorker();
    BackgroundJobWorker(const BackgroundJobWorker&) = delete;
    BackgroundJobWorker& operator=(const BackgroundJobWorker&) = delete;

    // Adds the worker's reference and queues the operation.
    void Enqueue(AsyncOperation* operation);
    bool HasWork();
    uint32_t QueuedCount();
    void SetPriority(int32_t priority) { thread.SetPriority(priority); }
    int32_t GetPriority() const { return thread.priority; }

    // The main-thread budget of a thread priority, in milliseconds.
    static int32_t BudgetForPriority(int32_t priority);

    // One main-thread step; true when it completed an operation.
    bool RunStep(uint32_t flags, int32_t budgetMs);
    // True on a thread while a step runs a job's main-thread work (its integration, activation
    // or completion hook): a wait there for another job could never end, as that job is queued
    // behind the one running.
    static bool IsCompletingJob();
    // The per-frame main-thread work: a flush when a job asks for one, else steps within the
    // priority's budget.
    void RunForBudget();
    // Runs everything to completion at priority 4, then restores the priority.
    void Flush();
    // Stops the thread after activating every job it took; jobs still queued are released
    // without running, their completion hooks cancelled.
    void Stop();

    bool IsThreadRunning() const { return thread.IsRunning(); }
    // How many times the thread was started (tests).
    uint32_t ThreadStarts() const { return threadStarts; }
    void SetSkipDrain(bool value) { skipDrain = value ? 1 : 0; }

private:
    static void* ThreadProcedure(void* userData);
    // The queued job of the largest priority (the first of equals), moved to the running list;
    // null when none is queued.
    AsyncOperation* TakeJob();
    bool AnyRequiresFlush();

    Thread thread;
    // Lives in a heap cell of its own: Stop replaces it with a fresh one.
    Semaphore* jobSemaphore;
    AutoResetEvent activationEvent;
    Mutex lock;
    DynamicArray<AsyncOperation*> queued{Label68};
    DynamicArray<AsyncOperation*> running{Label68};
    void* scriptDomain = nullptr;
    uint8_t skipDrain = 0;
    uint32_t threadStarts = 0;
};

// The instance, made on first use.
BackgroundJobWorker& GetBackgroundJobWorker();
// Null before the first use and after DestroyBackgroundJobWorker.
BackgroundJobWorker* FindBackgroundJobWorker();
// Stops the worker when it exists (the quit path, once quitting is accepted).
void StopBackgroundJobWorker();
// Stops, destroys and forgets the instance.
void DestroyBackgroundJobWorker();
