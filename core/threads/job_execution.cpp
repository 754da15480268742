// JobQueue: running jobs, publishing pending groups, attaching to dependencies, waiting, and
// the worker loop. Lifetime and scheduling are in job_queue.cpp.
#include <algorithm>

#include "core/base/cpu_relax.h"
#include "core/threads/brief_spin.h"
#include "core/threads/job_queue.h"
#include "core/threads/job_records.h"
#include "core/threads/sleep.h"
#include "core/threads/thread_identity.h"

namespace {

// The function of a wake-up node: releases the semaphore of the thread sleeping on a group.
void WakeWaiter(void* semaphore) { static_cast<Semaphore*>(semaphore)->Release(); }

const JobAnyFunction WakeWaiterFunction = reinterpret_cast<JobAnyFunction>(&WakeWaiter);

// The nodes of the chain first..last, counted up to limit (a wake-up count needs no more).
int32_t CountUpTo(const JobNode* first, const JobNode* last, int32_t limit)
{
    int32_t count = 0;
    for (const JobNode* node = first; count < limit; node = node->next) {
        ++count;
        if (node == last)
            break;
    }
    return count;
}

}  // namespace

// ============================================================================
// Ready jobs
// ============================================================================

void JobQueue::PushReady(JobNode* first, JobNode* last, int32_t count)
{
    readyStack.PushChain(first, last);
    semaphore.Signal(std::min(count, workerCount));
}

bool JobQueue::RunReadyJob()
{
    auto* node = static_cast<JobNode*>(readyStack.Pop());
    if (node == nullptr)
        return false;
    RunJob(node, 1);
    return true;
}

bool JobQueue::ExecuteOneJob() { return RunReadyJob() || ResolvePendingGroup(); }

bool JobQueue::RunJob(JobNode* node, uint32_t decrement)
{
    JobGroup* group = node->group;
    JobQueue* queue = group->queue;
    const JobGroupMode mode = group->mode.load(std::memory_order_relaxed);
    if (mode != JobGroupMode::MainThread)
        queue->queuedJobs.fetch_sub(1);

    JobGroup* dependency = group->dependency;
    const uint32_t dependencyVersion = group->dependencyVersion;
    if (dependency != nullptr && !GroupUseDone(dependency, dependencyVersion))
        queue->WaitForDependency(dependency, dependencyVersion);

    // Read before this job counts itself out: from then on another thread may complete the
    // group and reuse it.
    const JobFunction combine = group->combine;
    void* combineData = group->combineData;
    if ((node->indexWord & JobIndexedBit) != 0)
        reinterpret_cast<JobForEachFunction>(node->function)(node->userData, node->indexWord & ~JobIndexedBit);
    else
        reinterpret_cast<JobFunction>(node->function)(node->userData);

    uint32_t left = group->count.fetch_sub(decrement) - decrement;
    if (combine != nullptr && (left & JobCountMask) == 1) {
        combine(combineData);
        left = group->count.fetch_sub(1) - 1;
    }
    if ((left & JobCountMask) != 0) {
        JobRecords::RecycleNode(node);
        return false;
    }

    // Complete: running groups go from v + 1 to v + 2, main-thread groups from v to v + 2.
    const uint32_t version = group->stateWord.GetTag();
    const uint32_t completedVersion = (version & 1) != 0 ? version + 1 : version + 2;
    auto* attached = static_cast<JobNode*>(group->stateWord.TakeAllSetTag(completedVersion));
    // With bit 31 still set, the queue side that clears it recycles the holder instead (it
    // waits for the version written above): the group is not touched past this point.
    if (left == 0)
        JobRecords::RecycleHolder(group->holder);
    ReleaseAttached(attached);
    JobRecords::RecycleNode(node);
    return true;
}

void JobQueue::ReleaseAttached(JobNode* attached)
{
    JobQueue* chainQueue = nullptr;
    JobNode* chainFirst = nullptr;
    JobNode* chainLast = nullptr;
    int32_t chainCount = 0;
    auto flush = [&] {
        if (chainFirst != nullptr)
            chainQueue->PushReady(chainFirst, chainLast, chainCount);
        chainFirst = nullptr;
        chainCount = 0;
    };

    for (JobNode* node = attached; node != nullptr;) {
        JobNode* next = node->next;
        if (node->function == WakeWaiterFunction) {
            void* semaphore = node->userData;
            JobRecords::RecycleNode(node);
            WakeWaiter(semaphore);
        } else {
            // Dependants' jobs become ready on their own group's queue.
            JobQueue* queue = node->group->queue;
            if (queue != chainQueue)
                flush();
            chainQueue = queue;
            if (chainFirst == nullptr)
                chainFirst = node;
            else
                WriteNodeLink(chainLast, node);
            chainLast = node;
            ++chainCount;
        }
        node = next;
    }
    flush();
}

// ============================================================================
// Pending groups and dependencies
// ============================================================================

bool JobQueue::ResolvePendingGroup()
{
    JobGroupHolder* holder = pendingQueue.Pop();
    if (holder == nullptr)
        return false;
    JobGroup* group = GroupOfHolder(holder);
    // The pop handed back another node carrying the group: from now on it is the holder.
    group->holder = holder;
    const TaggedValue state = group->stateWord.Get();
    if (state.pointer != nullptr && (state.tag & 1) == 0)
        PublishGroup(group, state.pointer, state.tag, JobDecrementFromQueue, true);
    else
        ReleaseQueueReference(group);
    return true;
}

void JobQueue::PublishGroup(JobGroup* group, void* list, uint32_t version, uint32_t decrement, bool runFirstHere)
{
    // Whoever changes {list, v} into {null, v + 1} owns the list. A failed exchange hands back
    // the whole word, so a read taken across a change is retried rather than taken as a loss.
    TaggedValue observed{list, version};
    JobNode* owned = nullptr;
    while (observed.tag == version && observed.pointer != nullptr) {
        if (group->stateWord.CompareExchange(observed, {nullptr, version + 1})) {
            owned = static_cast<JobNode*>(observed.pointer);
            break;
        }
    }

    bool ranHere = false;
    if (owned != nullptr) {
        JobNode* tail = group->tail;
        JobGroup* dependency = group->dependency;
        const uint32_t dependencyVersion = group->dependencyVersion;
        if (dependency != nullptr && !GroupUseDone(dependency, dependencyVersion)) {
            AttachToDependency(owned, tail, dependency, dependencyVersion);
        } else {
            // The group's own queue: a thread may help a queue other than the group's.
            JobQueue* queue = group->queue;
            JobNode* rest = runFirstHere ? owned->next : owned;
            if (rest != nullptr)
                queue->PushReady(rest, tail, CountUpTo(rest, tail, queue->workerCount));
            if (runFirstHere) {
                RunJob(owned, decrement);
                ranHere = true;
            }
        }
    }
    if ((decrement & JobCountQueuedBit) != 0 && !ranHere)
        ReleaseQueueReference(group);
}

void JobQueue::ReleaseQueueReference(JobGroup* group)
{
    if (group->count.fetch_sub(JobCountQueuedBit) - JobCountQueuedBit != 0)
        return;
    // The last job may have counted itself out and not yet written the completed version.
    while ((group->stateWord.GetTag() & 1) != 0)
        CpuRelax();
    JobRecords::RecycleHolder(group->holder);
}

void JobQueue::AttachToDependency(JobNode* first, JobNode* last, JobGroup* dependency, uint32_t dependencyVersion)
{
    for (;;) {
        if (dependency == nullptr || GroupUseDone(dependency, dependencyVersion)) {
            JobQueue* queue = first->group->queue;
            queue->PushReady(first, last, CountUpTo(first, last, queue->workerCount));
            return;
        }
        TaggedValue state = dependency->stateWord.Get();
        if (state.tag + 1 == dependencyVersion) {
            // Running: the jobs become ready when it completes, unless it completes first.
            if (dependency->stateWord.PushIfTag(first, last, state.tag))
                return;
            continue;
        }
        if (state.tag + 2 != dependencyVersion || state.pointer == nullptr)
            continue;  // moved on since the check above: look again
        if (dependency->mode.load(std::memory_order_relaxed) == JobGroupMode::MainThread) {
            // Only the main thread may take its job: the jobs run now and wait for it there.
            JobQueue* queue = first->group->queue;
            queue->PushReady(first, last, CountUpTo(first, last, queue->workerCount));
            return;
        }
        // Pending: take its list as a publisher would, attach ours to it (it cannot complete
        // while its jobs are in our hands), and carry its list on up the chain.
        TaggedValue expected = state;
        if (!dependency->stateWord.CompareExchange(expected, {nullptr, state.tag + 1}))
            continue;
        auto* taken = static_cast<JobNode*>(state.pointer);
        JobNode* takenTail = dependency->tail;
        JobGroup* further = dependency->dependency;
        const uint32_t furtherVersion = dependency->dependencyVersion;
        dependency->stateWord.PushIfTag(first, last, state.tag + 1);
        first = taken;
        last = takenTail;
        dependency = further;
        dependencyVersion = furtherVersion;
    }
}

void JobQueue::WaitForDependency(JobGroup* dependency, uint32_t dependencyVersion)
{
    while (!GroupUseDone(dependency, dependencyVersion)) {
        if (dependency->mode.load(std::memory_order_relaxed) == JobGroupMode::MainThread) {
            const bool helped =
                CurrentThreadIsMainThread() ? dependency->queue->RunOneMainThreadJob() : RunReadyJob();
            if (!helped)
                CpuRelax();
            continue;
        }
        const TaggedValue state = dependency->stateWord.Get();
        if (state.tag + 2 == dependencyVersion && state.pointer != nullptr) {
            dependency->queue->PublishGroup(dependency, state.pointer, state.tag, 1, true);
            continue;
        }
        if (!RunReadyJob())
            CpuRelax();
    }
}

// ============================================================================
// Waiting
// ============================================================================

void JobQueue::WaitForGroup(JobGroup* group, uint32_t fenceVersion, bool helpWithMainThreadJobs)
{
    if (GroupUseDone(group, fenceVersion))
        return;
    const bool onMainThread = CurrentThreadIsMainThread();

    if (group->mode.load(std::memory_order_relaxed) == JobGroupMode::MainThread) {
        while (!GroupUseDone(group, fenceVersion)) {
            const bool helped = onMainThread ? RunOneMainThreadJob() : RunReadyJob();
            if (!helped)
                CpuRelax();
        }
        return;
    }

    const TaggedValue state = group->stateWord.Get();
    if (state.tag + 2 == fenceVersion && state.pointer != nullptr)
        PublishGroup(group, state.pointer, state.tag, 1, true);

    while (!GroupUseDone(group, fenceVersion)) {
        if (onMainThread && helpWithMainThreadJobs && RunOneMainThreadJob())
            continue;
        if (RunReadyJob())
            continue;
        if (!onMainThread) {
            CpuRelax();
            continue;
        }
        if (LookBrieflyForCompletion(group, fenceVersion))
            continue;
        // Nothing to run: the main thread sleeps until the group completes. The attach only
        // succeeds while the group still runs at this version, so the completion that
        // releases the semaphore cannot have happened before it.
        Semaphore& semaphore = JobRecords::ThreadWakeSemaphore();
        // A recycled node may be the stale top another thread's pop reads the link of.
        JobNode* wake = JobRecords::AllocateNode();
        WriteNodeLink(wake, nullptr);
        wake->function = WakeWaiterFunction;
        wake->userData = &semaphore;
        wake->indexWord = 0;
        wake->group = nullptr;
        if (group->stateWord.PushIfTag(wake, wake, fenceVersion - 1))
            WaitForEventAlertable(semaphore);
        else
            JobRecords::RecycleNode(wake);
    }
}

bool JobQueue::LookBrieflyForCompletion(const JobGroup* group, uint32_t fenceVersion) const
{
    return SpinBrieflyUntil([&] { return GroupUseDone(group, fenceVersion) || !readyStack.IsEmpty(); });
}

bool JobQueue::RunOneMainThreadJob()
{
    JobGroupHolder* holder = mainThreadQueue.Pop();
    if (holder == nullptr)
        return false;
    JobGroup* group = GroupOfHolder(holder);
    group->holder = holder;
    // Take the jobs and keep the version: a main-thread group stays at v until it completes.
    auto* node = static_cast<JobNode*>(group->stateWord.TakeAllSetTag(group->stateWord.GetTag()));
    uint32_t decrement = JobDecrementFromQueue;
    while (node != nullptr) {
        JobNode* next = node->next;
        RunJob(node, decrement);
        decrement = 1;
        node = next;
    }
    return true;
}

// ============================================================================
// Worker loop
// ============================================================================

// Before a worker blocks it keeps looking for a short while. Work that comes in bursts (a
// frame's parallel-fors, one after another) then finds it awake: the submitting thread
// pays no wake-up call and the jobs wait for no scheduler latency. Measured with the
// parallel-for benchmark, where a worker that blocks at once costs about twice the time.
bool JobQueue::LookBrieflyForWork() const
{
    return SpinBrieflyUntil(
        [&] { return !readyStack.IsEmpty() || !pendingQueue.IsEmpty() || stopMode.load() != StopMode::Running; });
}

void* JobQueue::WorkerLoop(void* argument)
{
    JobQueue& queue = *static_cast<JobQueue*>(argument);
    queue.activeWorkers.fetch_add(1);
    while (queue.stopMode.load() != StopMode::StopAtOnce) {
        if (queue.RunReadyJob() || queue.ResolvePendingGroup())
            continue;
        if (queue.stopMode.load() == StopMode::StopWhenIdle)
            break;
        if (queue.queuedJobs.load() < queue.activeWorkers.load()) {
            if (queue.LookBrieflyForWork())
                continue;
            queue.activeWorkers.fetch_sub(1);
            queue.semaphore.Wait();
            queue.activeWorkers.fetch_add(1);
            continue;
        }
        SleepSeconds(0);
    }
    queue.activeWorkers.fetch_sub(1);
    return nullptr;
}
