#pragma once
// The camera's parallel-fors go to the main job queue when there is one; without it (a run
// with no worker threads) they run at once on the calling thread, in index order, then their
// combine step, and the fence stays empty.

#include <cstdint>

#include "core/threads/job_fence.h"

void ScheduleRenderJobForEach(JobFence& fence, JobForEachFunction function, void* userData, int32_t count,
                              const JobFence& dependency, JobFunction combine);
