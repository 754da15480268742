// JobQueue: lifetime, the main queue and scheduling. Running, publishing, attaching and
// waiting are in job_execution.cpp.
#include "core/threads/job_queue.h"

#include <unistd.h>

#include <algorithm>
#include <new>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "core/threads/job_records.h"
#include "core/threads/thread.h"

namespace {

// Stays null until CreateMain has a fully built queue, although that queue's workers are already
// running by then.
std::atomic<JobQueue*> mainJobQueue{nullptr};

constexpr const char* MainWorkerThreadName = "Job.Worker";

}  // namespace

// ============================================================================
// Lifetime
// ============================================================================

JobQueue::JobQueue(int32_t count, uint32_t tempAllocatorSize, const char* threadName)
    : rootGroup(nullptr), rootFenceVersion(0), workerCount(std::max(count, 0)), workers(nullptr),
      semaphore(workerCount)
{
    // The shared records come first: both queues take a dummy node from them, and the root group
    // takes its holder.
    JobRecords::QueueCreated();
    JobRecords::EnsureCreated();
    readyStack.Clear();
    pendingQueue.Init(JobRecords::AllocateQueueDummy());
    mainThreadQueue.Init(JobRecords::AllocateQueueDummy());

    // A group that never holds jobs: a dependency on it is no dependency, as its fence is done.
    rootGroup = AllocateGroup(0, {nullptr, 0});
    // The fence version equals the group's current version. With both at 0, neither 0 + 2 nor 0 +
    // 1 equals 0, so GroupUseDone is true from the start.
    rootFenceVersion = rootGroup->stateWord.GetTag();

    // A queue without workers still works: its jobs run on threads that wait on fences or call
    // ExecuteOneJob.
    if (workerCount == 0)
        return;
    workers = static_cast<Thread*>(MemAlloc(sizeof(Thread) * workerCount, alignof(Thread), LabelJobs, 0));
    for (int32_t index = 0; index < workerCount; ++index) {
        Thread* worker = new (&workers[index]) Thread();
        worker->name = threadName;
        worker->tempAllocatorSize = tempAllocatorSize;
    }
    // Started last, since a worker uses the stack, the queues and the semaphore at once.
    for (int32_t index = 0; index < workerCount; ++index)
        workers[index].Run(&JobQueue::WorkerLoop, this, 0, 0);
}

JobQueue::~JobQueue()
{
    // Workers finish the job in hand and leave without draining the ready or pending jobs. After
    // an earlier Stop this call returns at once.
    Stop(StopMode::StopAtOnce);
    JobRecords::QueueDestroyed();
}

void JobQueue::Stop(StopMode mode)
{
    // The exchange lets just one call through, so the threads are joined and freed once. The mode
    // is also set before the signal below; a worker woken earlier would still read Running and go
    // back to sleep.
    StopMode running = StopMode::Running;
    if (mode == StopMode::Running || !stopMode.compare_exchange_strong(running, mode))
        return;
    semaphore.Signal(workerCount);
    for (int32_t index = 0; index < workerCount; ++index)
        workers[index].WaitForExit(true);
    for (int32_t index = 0; index < workerCount; ++index)
        workers[index].~Thread();
    MemFree(workers, LabelJobs);
    // SetThreadPriority tests this pointer, so it does nothing on a stopped queue.
    workers = nullptr;

    // Workers never take main-thread groups, so whatever is left of them runs here on the stopping
    // thread, even with StopAtOnce.
    while (RunOneMainThreadJob()) {
    }
    // The root group has no jobs whose count could reach 0 and recycle its holder, so it is given
    // back by hand.
    JobRecords::RecycleHolder(rootGroup->holder);
    // The shared free lists keep their records: other queues may be popping from them right
    // now. DestroyMainJobQueue frees every record once no queue lives.
}

int32_t JobQueue::MainWorkerCount(int32_t requested, int32_t processorCount)
{
    // With -1, one processor is left for the calling thread: 8 processors give 7 workers. A single
    // processor gives 0, which is raised to 1, as is a requested 0 or a failed processor query (-1
    // - 1 = -2).
    const int32_t count = requested == -1 ? processorCount - 1 : requested;
    return std::clamp(count, 1, MaxWorkerCount);
}

JobQueue* JobQueue::CreateMain(const char* threadName, int32_t requested)
{
    JobRecords::EnsureCreated();
    const auto processors = static_cast<int32_t>(sysconf(_SC_NPROCESSORS_ONLN));
    JobQueue* queue = NewLabelled<JobQueue>(LabelNewDelete, MainWorkerCount(requested, processors),
                                            MainWorkerTempAllocatorSize, threadName);
    mainJobQueue.store(queue);
    return queue;
}

JobQueue* JobQueue::Get() { return mainJobQueue.load(); }

bool JobQueue::Exists() { return Get() != nullptr; }

int32_t JobQueue::GetWorkerCount()
{
    const JobQueue* queue = Get();
    return queue != nullptr ? queue->workerCount : 0;
}

void JobQueue::SetThreadPriority(int32_t level)
{
    for (int32_t index = 0; index < workerCount && workers != nullptr; ++index)
        workers[index].SetPriority(level);
}

void CreateMainJobQueue() { JobQueue::CreateMain(MainWorkerThreadName, -1); }

void DestroyMainJobQueue()
{
    // The queue stays the main queue while it stops: the main-thread groups it still runs
    // may look for it.
    if (JobQueue* queue = JobQueue::Get()) {
        DeleteLabelled(queue, LabelNewDelete);
        mainJobQueue.store(nullptr);
    }
    JobRecords::FreeAll();
    JobRecords::FreeThreadWakeSemaphore();
}

bool RunMainThreadJobsHook()
{
    // One call pops one group and runs all of its jobs. False means there is no main queue or no
    // group was waiting.
    JobQueue* queue = JobQueue::Get();
    return queue != nullptr && queue->RunOneMainThreadJob();
}

bool JobQueue::ExecuteOneJobOnMainQueue()
{
    JobQueue* queue = Get();
    return queue != nullptr && queue->ExecuteOneJob();
}

// ============================================================================
// Making and submitting groups
// ============================================================================

JobGroup* JobQueue::AllocateGroup(int32_t count, Dependency dependency)
{
    // Recycled records may still be the stale top that another thread's pop reads the link and
    // payload of (its exchange then fails): both are written atomically.
    JobGroupHolder* holder = JobRecords::AllocateHolder();
    WriteNodeLink(holder, nullptr);
    __atomic_store_n(&holder->payload[1], nullptr, __ATOMIC_RELAXED);
    __atomic_store_n(&holder->payload[2], nullptr, __ATOMIC_RELAXED);
    // The holder's first payload word is left alone above, because it is what ties the holder to
    // its group.
    JobGroup* group = GroupOfHolder(holder);

    // Chains the nodes in index order. Both ends are kept, the first in the state word and the
    // last in tail, so the whole list can later be pushed in one step.
    JobNode* first = nullptr;
    JobNode* last = nullptr;
    for (int32_t index = 0; index < count; ++index) {
        JobNode* node = JobRecords::AllocateNode();
        WriteNodeLink(node, nullptr);
        node->function = nullptr;
        node->userData = nullptr;
        node->indexWord = 0;
        node->group = group;
        if (last != nullptr)
            WriteNodeLink(last, node);
        else
            first = node;
        last = node;
    }
    // Counts the jobs alone. A combine function adds 1 later, and Submit adds bit 31 for groups
    // that pass through a queue.
    group->count.store(static_cast<uint32_t>(count));
    group->tail = last;
    group->combine = nullptr;
    group->combineData = nullptr;
    group->holder = holder;
    group->dependency = dependency.group;
    group->dependencyVersion = dependency.version;
    group->mode.store(JobGroupMode::Queued, std::memory_order_relaxed);
    group->queue = this;
    // The version stays where the group's last use left it: fences of that use stay done.
    group->stateWord.Set(first, group->stateWord.GetTag());
    return group;
}

JobFence JobQueue::Submit(JobGroup* group, int32_t jobCount, JobGroupMode mode)
{
    const uint32_t version = group->stateWord.GetTag();
    // Built before the group is published, as the group may complete and be reused right after. A
    // group pending at version 4 gives a fence of 6, which is open at 4 and 5 and done from 6 on.
    const JobFence fence{group, version + 2};
    group->mode.store(mode, std::memory_order_relaxed);
    JobGroupHolder* holder = group->holder;

    if (mode == JobGroupMode::MainThread) {
        // Set before the push, because the popping thread subtracts it. One job gives 0x80000001,
        // and JobDecrementFromQueue takes that to exactly 0. Main-thread jobs are neither added to
        // queuedJobs nor signalled: RunJob skips the matching subtraction, and workers do not pop
        // this queue.
        group->count.fetch_or(JobCountQueuedBit);
        mainThreadQueue.Push(holder);
        return fence;
    }
    // Raised before the jobs become visible, since RunJob lowers it as soon as one starts.
    queuedJobs.fetch_add(jobCount);
    if (mode == JobGroupMode::Immediate) {
        // Everything read from the group before its jobs become visible: once they are, it
        // may complete and be reused at any moment.
        JobNode* tail = group->tail;
        JobGroup* dependency = group->dependency;
        const uint32_t dependencyVersion = group->dependencyVersion;
        // The submitting thread takes the list itself, so no holder enters the pending queue and
        // bit 31 stays clear. The last job then brings count to 0 and recycles the holder.
        auto* list = static_cast<JobNode*>(group->stateWord.TakeIfMatches(group->stateWord.GetPointer(), version));
        if (dependency != nullptr && !GroupUseDone(dependency, dependencyVersion)) {
            // No signal is needed on this path: PushReady sends one when the jobs become ready,
            // either now or when the dependency completes.
            AttachToDependency(list, tail, dependency, dependencyVersion);
            return fence;
        }
        readyStack.PushChain(list, tail);
    } else {
        // A worker that is already awake may pop the holder at once, so the bit must be in place
        // first. ResolvePendingGroup clears it, either with the first job it runs or through
        // ReleaseQueueReference.
        group->count.fetch_or(JobCountQueuedBit);
        pendingQueue.Push(holder);
    }
    // Wakes no more workers than can help: 100 jobs on 7 workers signal 7.
    semaphore.Signal(std::min(jobCount, workerCount));
    return fence;
}

// Takes holders already linked from first to last. Each group must already have bit 31 set in its
// count, because ResolvePendingGroup subtracts it for every holder popped.
void JobQueue::KickBatch(JobGroupHolder* first, JobGroupHolder* last, int32_t jobCount)
{
    queuedJobs.fetch_add(jobCount);
    pendingQueue.PushChain(first, last);
    semaphore.Signal(std::min(jobCount, workerCount));
}

// ============================================================================
// Scheduling
// ============================================================================

JobQueue::Dependency JobQueue::ResolveDependency(const JobFence& dependencyFence, uint32_t flags) const
{
    // A given fence wins over the flag, and it is passed on even when it is already done;
    // GroupUseDone sorts that out when the jobs are published or run.
    if (dependencyFence.group != nullptr)
        return {dependencyFence.group, dependencyFence.version};
    if ((flags & JobFlagNoDefaultDependency) != 0)
        return {nullptr, 0};
    return RootDependency();
}

JobGroupMode JobQueue::ModeOfFlags(uint32_t flags)
{
    // What remains is a single mode value, not bits to combine: 5 (Immediate plus MainThread)
    // matches no case and falls back to Queued.
    const uint32_t mode = flags & ~JobFlagNoDefaultDependency;
    switch (mode) {
    case uint32_t(JobGroupMode::Queued):
    case uint32_t(JobGroupMode::Immediate):
    case uint32_t(JobGroupMode::MainThread):
        return JobGroupMode(mode);
    default:
        ReportAt(FormatString("Unknown job mode %u: the jobs are scheduled queued (mode 0)", mode).c_str(),
                 ReportMode::Error);
        return JobGroupMode::Queued;
    }
}

void JobQueue::ScheduleJobWithoutDependency(JobFence& fence, JobFunction function, void* userData, uint32_t flags)
{
    ScheduleJob(fence, function, userData, JobFence{}, flags);
}

void JobQueue::ScheduleJob(JobFence& fence, JobFunction function, void* userData, const JobFence& dependencyFence,
                           uint32_t flags)
{
    // May live on the stack, as ScheduleJobs copies the function and data into a node before it
    // returns.
    const JobDescription job{function, userData};
    ScheduleJobs(fence, &job, 1, dependencyFence, flags);
}

void JobQueue::ScheduleJobsWithoutDependency(JobFence& fence, const JobDescription* jobs, int32_t count,
                                             uint32_t flags)
{
    ScheduleJobs(fence, jobs, count, JobFence{}, flags);
}

void JobQueue::ScheduleJobs(JobFence& fence, const JobDescription* jobs, int32_t count,
                            const JobFence& dependencyFence, uint32_t flags)
{
    // Leaves the out fence untouched, so it may still name earlier work. The parallel-for version
    // synchronises and empties it instead.
    if (count <= 0)
        return;
    // Read before the out fence is synchronised: the two may be the same fence.
    const Dependency dependency = ResolveDependency(dependencyFence, flags);
    // Overwriting the fence would lose the only handle this caller passed to its earlier group, so
    // that group is finished first.
    if (fence.group != nullptr)
        fence.Sync();
    JobGroup* group = AllocateGroup(count, dependency);
    // The group is still private here, so its nodes can be filled with plain writes. That must end
    // before Submit, after which a node may already have run and been recycled.
    auto* node = static_cast<JobNode*>(group->stateWord.GetPointer());
    for (int32_t index = 0; index < count; ++index, node = node->next) {
        node->function = reinterpret_cast<JobAnyFunction>(jobs[index].function);
        node->userData = jobs[index].userData;
    }
    fence = Submit(group, count, ModeOfFlags(flags));
}

void JobQueue::ScheduleJobForEach(JobFence& fence, JobForEachFunction function, void* userData, int32_t count,
                                  JobFunction combine, uint32_t flags)
{
    ScheduleJobForEachWithDependency(fence, function, userData, count, JobFence{}, combine, flags);
}

void JobQueue::ScheduleJobForEachWithDependency(JobFence& fence, JobForEachFunction function, void* userData,
                                                int32_t count, const JobFence& dependencyFence, JobFunction combine,
                                                uint32_t flags)
{
    const Dependency dependency = ResolveDependency(dependencyFence, flags);
    if (fence.group != nullptr)
        fence.Sync();
    // With no jobs the out fence ends up empty and therefore done. The combine function is not
    // called, and the dependency is not waited for.
    if (count <= 0) {
        fence = JobFence{};
        return;
    }
    JobGroup* group = AllocateGroup(count, dependency);
    auto* node = static_cast<JobNode*>(group->stateWord.GetPointer());
    for (int32_t index = 0; index < count; ++index, node = node->next) {
        node->function = reinterpret_cast<JobAnyFunction>(function);
        node->userData = userData;
        // Bit 31 tells RunJob to call the function with an index: index 3 is stored as 0x80000003
        // and passed on as 3.
        node->indexWord = JobIndexedBit | static_cast<uint32_t>(index);
    }
    if (combine != nullptr) {
        group->combine = combine;
        group->combineData = userData;
        // Keeps the group open until combine has run. Four jobs make a count of 5; the job that
        // brings it to 1 calls combine and then takes off the last 1. Added before Submit, since
        // jobs may finish right after it.
        group->count.fetch_add(1);
    }
    fence = Submit(group, count, ModeOfFlags(flags));
}

JobFence JobQueue::ScheduleOnMainThread(JobFunction function, void* userData, const JobFence& dependencyFence)
{
    JobFence fence;
    // The job waits in the main-thread queue until RunOneMainThreadJob pops it, from the hook,
    // from a main-thread wait that helps with such jobs, or from Stop.
    ScheduleJob(fence, function, userData, dependencyFence, uint32_t(JobGroupMode::MainThread));
    return fence;
}
