/*
 * Runs a parallel-for through the job queue or, without one, inline, where the dependency is
 * waited for first and combine still runs when count is zero.
 */
#include "render/pipeline/render_jobs.h"

#include "core/threads/job_queue.h"

void ScheduleRenderJobForEach(JobFence& fence, JobForEachFunction function, void* userData, int32_t count,
                              const JobFence& dependency, JobFunction combine)
{
    if (JobQueue* queue = JobQueue::Get()) {
        queue->ScheduleJobForEachWithDependency(fence, function, userData, count, dependency, combine, 0);
        return;
    }
    dependency.Wait();
    for (int32_t index = 0; index < count; ++index)
        function(userData, uint32_t(index));
    if (combine != nullptr)
        combine(userData);
}
