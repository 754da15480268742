#pragma once
// JobQueue: a pool of worker threads that pull jobs from a lock-free ready stack. Work is
// scheduled as a group of one or more jobs (one call, a list of calls, or a parallel-for over
// an index range with an optional combine step), optionally after another group completed;
// scheduling hands back a JobFence, and a thread that waits on a fence helps: it runs queued
// jobs itself until the group is done. Main-thread groups run only on the main thread: one
// per frame through RunMainThreadJobsHook, and whenever the main thread waits for one.
//
// One process-wide queue, the main job queue, serves the engine (CreateMainJobQueue at
// start-up, DestroyMainJobQueue at quit); other services construct queues of their own.
// All queues share the process-wide job records (core/threads/job_records.h): groups, their
// holders and job nodes are allocated under LabelJobs and recycled, never freed while a queue
// lives; DestroyMainJobQueue frees them, or, while another queue still lives, leaves that to
// the destruction of the last one.
//
// Threads and locks: there is no lock. The ready stack, the free lists, the two queues and
// every group state word change by compare-exchange, exchange and fetch-add only. Workers
// block only in the counting semaphore, and only while fewer jobs are queued than workers
// are active; the only thread that blocks while waiting for a group is the main thread, on a
// thread-local wake-up semaphore (LabelJobs) it attaches to the group. Both first keep
// looking for about 50 microseconds, so that work arriving in bursts meets awake threads.
// Jobs may schedule further jobs and wait on fences.
//
// Flags of the scheduling calls: bit 1 (value 2) means no default dependency; the rest is the
// mode: 0 queued (workers publish the group), 1 immediate (its jobs are published at once),
// 4 main thread. An out fence that still holds a group is synchronised first.

#include <atomic>
#include <cstdint>

#include "core/base/counting_semaphore.h"
#include "core/threads/job_fence.h"
#include "core/threads/job_group.h"
#include "core/threads/lock_free_queue.h"
#include "core/threads/lock_free_stack.h"

class Thread;
class JobBatchBuilder;

// One plain job of a ScheduleJobs list.
struct JobDescription {
    JobFunction function;
    void* userData;
};

constexpr uint32_t JobFlagNoDefaultDependency = 2;

class JobQueue {
public:
    static constexpr int32_t MaxWorkerCount = 128;
    static constexpr uint32_t MainWorkerTempAllocatorSize = 0x40000;  // 256 KB per worker

    enum class StopMode : int32_t {
        Running = 0,
        StopAtOnce = 1,     // workers leave after their current job; queued jobs are dropped
        StopWhenIdle = 2,   // workers leave once no ready job and no pending group is left
    };

    // Starts workerCount workers, each with a temporary allocator of tempAllocatorSize bytes
    // and the thread name (the text must outlive the queue).
    JobQueue(int32_t workerCount, uint32_t tempAllocatorSize, const char* threadName);
    // Stop(1), then the semaphore closes; the last queue destroyed after DestroyMainJobQueue
    // frees the shared job records.
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Makes the main job queue (LabelNewDelete, 256 KB temporary allocator per worker): -1 workers
    // means the logical processors minus one; the count is clamped to 1..128.
    static JobQueue* CreateMain(const char* threadName, int32_t workerCount);
    // The worker count CreateMain uses for a request on a machine with processorCount
    // logical processors.
    static int32_t MainWorkerCount(int32_t requested, int32_t processorCount);
    // The main queue, or null while none exists.
    static JobQueue* Get();
    static bool Exists();
    // The main queue's worker count, 0 without a main queue.
    static int32_t GetWorkerCount();

    int32_t WorkerCount() const { return workerCount; }
    void SetThreadPriority(int32_t level);

    // Only the first call acts: workers are told to leave (mode 1 at once, mode 2 when idle)
    // and joined; then the remaining main-thread groups run on the calling thread. Jobs still
    // queued are not run. The shared job records stay for the other queues.
    void Stop(StopMode mode);

    // ---- Scheduling --------------------------------------------------------------------
    void ScheduleJobWithoutDependency(JobFence& fence, JobFunction function, void* userData, uint32_t flags);
    void ScheduleJob(JobFence& fence, JobFunction function, void* userData, const JobFence& dependencyFence,
                     uint32_t flags);
    // One group of count plain jobs; with count 0 nothing happens and the fence keeps its value.
    void ScheduleJobs(JobFence& fence, const JobDescription* jobs, int32_t count, const JobFence& dependencyFence,
                      uint32_t flags);
    void ScheduleJobsWithoutDependency(JobFence& fence, const JobDescription* jobs, int32_t count, uint32_t flags);
    // One group of count indexed jobs function(userData, i), i = 0..count-1, then
    // combine(userData) when given, once, after all of them. Count 0 gives the empty fence.
    void ScheduleJobForEach(JobFence& fence, JobForEachFunction function, void* userData, int32_t count,
                            JobFunction combine, uint32_t flags);
    void ScheduleJobForEachWithDependency(JobFence& fence, JobForEachFunction function, void* userData,
                                          int32_t count, const JobFence& dependencyFence, JobFunction combine,
                                          uint32_t flags);
    // One job that only the main thread runs.
    JobFence ScheduleOnMainThread(JobFunction function, void* userData, const JobFence& dependencyFence);

    // ---- Helping -----------------------------------------------------------------------
    // Runs one ready job, or else resolves one pending group; true when something was done.
    bool ExecuteOneJob();
    static bool ExecuteOneJobOnMainQueue();
    // Runs the oldest main-thread group, if any; true when one ran. Main thread only.
    bool RunOneMainThreadJob();
    // Waits until the fence's use of the group is done, running this queue's jobs meanwhile
    // (and, on the main thread with helpWithMainThreadJobs, main-thread groups).
    void WaitForGroup(JobGroup* group, uint32_t fenceVersion, bool helpWithMainThreadJobs);

private:
    friend class JobBatchBuilder;

    struct Dependency {
        JobGroup* group;
        uint32_t version;
    };

    static void* WorkerLoop(void* queue);
    // True when work (or a stop) showed up within a short spin.
    bool LookBrieflyForWork() const;
    // True when the group's use completed, or a job became ready, within a short spin.
    bool LookBrieflyForCompletion(const JobGroup* group, uint32_t fenceVersion) const;

    Dependency ResolveDependency(const JobFence& dependencyFence, uint32_t flags) const;
    Dependency RootDependency() const { return {rootGroup, rootFenceVersion}; }
    static JobGroupMode ModeOfFlags(uint32_t flags);

    JobGroup* AllocateGroup(int32_t count, Dependency dependency);
    JobFence Submit(JobGroup* group, int32_t jobCount, JobGroupMode mode);
    // Hands a linked chain of queued batch groups to the workers at once (their bit 31 was
    // set when each was made).
    void KickBatch(JobGroupHolder* first, JobGroupHolder* last, int32_t jobCount);

    bool RunReadyJob();
    bool ResolvePendingGroup();
    void PublishGroup(JobGroup* group, void* list, uint32_t version, uint32_t decrement, bool runFirstHere);
    static void AttachToDependency(JobNode* first, JobNode* last, JobGroup* dependency, uint32_t dependencyVersion);
    // Runs one job of a group; true when it completed the group.
    bool RunJob(JobNode* node, uint32_t decrement);
    void WaitForDependency(JobGroup* dependency, uint32_t dependencyVersion);
    static void ReleaseAttached(JobNode* attached);
    static void ReleaseQueueReference(JobGroup* group);
    void PushReady(JobNode* first, JobNode* last, int32_t count);

    LockFreeStack readyStack;
    LockFreeQueue pendingQueue;
    LockFreeQueue mainThreadQueue;
    JobGroup* rootGroup;
    uint32_t rootFenceVersion;
    int32_t workerCount;
    Thread* workers;
    CountingSemaphore semaphore;
    std::atomic<int32_t> queuedJobs{0};
    std::atomic<int32_t> activeWorkers{0};
    std::atomic<StopMode> stopMode{StopMode::Running};
};

// Start-up phase 2: the main queue with the engine's worker thread name and the default
// worker count.
void CreateMainJobQueue();
// Quit: stops and frees the main queue, then frees the shared job records at once when no
// other queue lives, else when the last of them is destroyed.
void DestroyMainJobQueue();
// Frame hook 80: runs one main-thread group of the main queue if any; true when one ran.
bool RunMainThreadJobsHook();
