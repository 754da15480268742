#pragma once
// The one table of how the camera's parallel work is cut into slices: each use has its own
// minimum number of items per slice, and every use cuts through ComputeJobRangesForWorkers,
// giving min(ceil(n / minimum), 2 x workers + 2, 16) slices, or one slice without worker
// threads. Scene culling of the baked list while the visibility runtime answers for it is one
// slice whatever its size (ScheduleSceneCullJobs decides that, not this table).

#include <cstdint>

#include "core/threads/job_ranges.h"

enum class RenderJobUse : int32_t {
    SceneCull = 0,
    Notifications = 1,
    NodePreparation = 2,
    CasterCull = 3,
};

namespace RenderJobSlices {
// The most slices a split can have: every range array of these uses holds this many.
inline constexpr int32_t MaximumSlices = 16;
}  // namespace RenderJobSlices

// Items per slice at least, for the use.
int32_t RenderJobMinimumPerSlice(RenderJobUse use);

// Cuts itemCount items for the use into ranges (MaximumSlices entries); the slice count, 0
// for no items.
int32_t ComputeRenderJobSlices(JobRange* ranges, int32_t itemCount, RenderJobUse use);
