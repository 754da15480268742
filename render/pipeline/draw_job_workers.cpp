/*
 * Sizes draw-job splits from the current job queue.
 */
#include "render/pipeline/draw_job_workers.h"

#include <algorithm>

#include "core/threads/job_queue.h"

uint32_t DrawJobWorkerCount(bool parallel)
{
    const JobQueue* jobQueue = JobQueue::Get();
    // Clamping before the cast keeps a negative count from wrapping huge.
    return parallel && jobQueue != nullptr ? uint32_t(std::max(jobQueue->GetWorkerCount(), 1)) : 1u;
}
