#pragma once
// JobBatchBuilder: collects one-job groups on the main job queue without showing them to
// the workers, then hands them over in one step (Kick), so a burst of small jobs costs one
// queue push and one wake-up. A batched job's fence is valid at once: waiting on it before
// the kick runs the job on the waiting thread. Kick before the builder goes away; jobs
// never kicked run only when someone waits on their fences. Needs the main job queue.

#include <cstdint>

#include "core/threads/job_fence.h"

class JobGroup;

class JobBatchBuilder {
public:
    static constexpr int32_t UnlimitedBatch = -1;
    static constexpr int32_t BatchPerWorker = -2;  // max(1, the main queue's worker count)

    // Construct: maxBatch -2 means one job per worker; without flag 2 (no default
    // dependency) jobs given no dependency run after the main queue's root group, i.e. at once.
    JobBatchBuilder(uint32_t flags, int32_t maxBatch);
    JobBatchBuilder(const JobBatchBuilder&) = delete;
    JobBatchBuilder& operator=(const JobBatchBuilder&) = delete;

    // Adds one job that runs after dependencyFence (the default dependency when it is empty)
    // and hands out its fence; an out fence still holding a group is synchronised first. A
    // batch that reaches maxBatch jobs is kicked.
    void ScheduleJob(JobFence& fence, JobFunction function, void* userData, const JobFence& dependencyFence);
    // Hands the batched jobs to the workers and empties the batch; an empty batch does nothing.
    void Kick();

    int32_t BatchedJobCount() const { return batchedJobCount; }

private:
    JobGroup* firstGroup = nullptr;
    JobGroup* lastGroup = nullptr;
    JobGroup* defaultDependency = nullptr;
    uint32_t defaultDependencyVersion = 0;
    int32_t maxBatch;
    int32_t batchedJobCount = 0;
};
