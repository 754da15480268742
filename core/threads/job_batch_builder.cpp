/*
 * Chains jobs together and hands the chain to the queue in one call. ScheduleJob gives a job its
 * own group, fills the node, sets the fence and appends the group's holder; Kick passes on the
 * first and last holder and starts an empty batch. ScheduleJob calls Kick itself once the batch
 * limit is reached.
 */
#include "core/threads/job_batch_builder.h"

#include <algorithm>

#include "core/threads/job_queue.h"

JobBatchBuilder::JobBatchBuilder(uint32_t flags, int32_t maxBatchSize) : maxBatch(maxBatchSize)
{
    JobQueue* queue = JobQueue::Get();
    // At least 1, so with no workers a job is kicked as soon as it is scheduled.
    if (maxBatch == BatchPerWorker)
        maxBatch = std::max(1, queue->WorkerCount());
    if ((flags & JobFlagNoDefaultDependency) == 0) {
        const JobQueue::Dependency root = queue->RootDependency();
        defaultDependency = root.group;
        defaultDependencyVersion = root.version;
    }
}

void JobBatchBuilder::ScheduleJob(JobFence& fence, JobFunction function, void* userData,
                                  const JobFence& dependencyFence)
{
    JobQueue* queue = JobQueue::Get();
    const JobQueue::Dependency dependency = dependencyFence.group != nullptr
                                                ? JobQueue::Dependency{dependencyFence.group, dependencyFence.version}
                                                : JobQueue::Dependency{defaultDependency, defaultDependencyVersion};
    // A fence still in use is waited for first, because it is overwritten below and would lose its
    // earlier job.
    if (fence.group != nullptr)
        fence.Sync();

    JobGroup* group = queue->AllocateGroup(1, dependency);
    auto* node = static_cast<JobNode*>(group->stateWord.GetPointer());
    node->function = reinterpret_cast<JobAnyFunction>(function);
    node->userData = userData;
    // Referenced by the batch until the kick, as by a queue entry afterwards.
    group->count.fetch_or(JobCountQueuedBit);
    fence = JobFence{group, group->stateWord.GetTag() + 2};

    if (lastGroup != nullptr)
        WriteNodeLink(lastGroup->holder, group->holder);
    else
        firstGroup = group;
    lastGroup = group;
    ++batchedJobCount;
    if (maxBatch != UnlimitedBatch && batchedJobCount >= maxBatch)
        Kick();
}

void JobBatchBuilder::Kick()
{
    // An empty batch is ignored, so calling Kick right after an automatic one does no harm.
    if (firstGroup == nullptr)
        return;
    JobQueue::Get()->KickBatch(firstGroup->holder, lastGroup->holder, batchedJobCount);
    firstGroup = nullptr;
    lastGroup = nullptr;
    batchedJobCount = 0;
}
