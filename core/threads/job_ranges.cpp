/*
 * Turns item counts into job counts, and job counts into index ranges. The job-count functions
 * read the main queue's worker count at each call, so their answers depend on whether that queue
 * exists. Slice packing instead carries its fill position in a state the caller holds, so
 * successive calls, one per owner, go on filling the same job.
 */
#include "core/threads/job_ranges.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/threads/job_queue.h"

namespace {

// The sum is formed in 64 bits, so counts near the int32_t maximum don't overflow; the divisor
// must be positive.
int32_t DivideRoundingUp(int64_t dividend, int64_t divisor) { return int32_t((dividend + divisor - 1) / divisor); }

}  // namespace

int32_t ComputeJobRanges(JobRange* ranges, int32_t itemCount, int32_t jobCount)
{
    // Either count at 0 would divide by zero below: no items or no jobs make no ranges.
    if (itemCount <= 0 || jobCount <= 0)
        return 0;
    const int32_t perJob = DivideRoundingUp(itemCount, jobCount);
    // Rounding up can leave fewer ranges than jobs: 9 items for 6 jobs give 2 per job and 5
    // ranges, the last cut to 1 item.
    const int32_t rangeCount = DivideRoundingUp(itemCount, perJob);
    for (int32_t index = 0; index < rangeCount; ++index)
        ranges[index] = JobRange{index * perJob, perJob, rangeCount};
    ranges[rangeCount - 1].count = itemCount - (rangeCount - 1) * perJob;
    return rangeCount;
}

int32_t ComputeJobCount(int32_t itemCount, int32_t minItemsPerJob)
{
    const int32_t workers = JobQueue::GetWorkerCount();
    if (workers == 0)
        return 1;
    const int32_t byItems = std::max(0, DivideRoundingUp(itemCount, std::max(minItemsPerJob, 1)));
    return std::min({byItems, 2 * workers + 2, MaxJobsPerSplit});
}

int32_t ComputeJobCountPerThread(int32_t itemCount, int32_t minItemsPerJob)
{
    const int32_t byItems = DivideRoundingUp(std::max(itemCount, 1), std::max(minItemsPerJob, 1));
    return std::min({byItems, JobQueue::GetWorkerCount() + 1, MaxJobsPerSplit});
}

int32_t ComputeJobRangesForWorkers(JobRange* ranges, int32_t itemCount, int32_t minItemsPerJob)
{
    return ComputeJobRanges(ranges, itemCount, ComputeJobCount(itemCount, minItemsPerJob));
}

namespace JobRanges {

int32_t LastEnd(const JobRange* ranges, int32_t rangeCount)
{
    for (int32_t index = rangeCount - 1; index >= 0; --index) {
        if (ranges[index].count != 0)
            return ranges[index].startIndex + ranges[index].count;
    }
    return 0;
}

int32_t TakeLast(JobRange* ranges, int32_t rangeCount, int32_t floor)
{
    // Emptied ranges are skipped, so with floor -1 counts of 2 and 1 yield items 2, 1, 0, then -1.
    for (int32_t index = rangeCount - 1; index > floor; --index) {
        JobRange& range = ranges[index];
        if (range.count > 0) {
            --range.count;
            return range.startIndex + range.count;
        }
    }
    return -1;
}

}  // namespace JobRanges

JobSliceSpan DistributeIntoJobSlices(JobSliceState& state, int32_t itemCount, DynamicArray<JobSlice>& slices,
                                     DynamicArray<int32_t>& owners)
{
    const JobSliceSpan added{int32_t(slices.Size()), 0};
    if (state.capacityPerJob < 1) {
        ReportAt(FormatString("Job slices need a capacity of at least 1 item per job, not %d", state.capacityPerJob)
                     .c_str(),
                 ReportMode::Error);
        // The id advances here too, so later owners keep their numbers.
        ++state.ownerId;
        return added;
    }
    DynamicArray<JobSliceSpan>& jobs = *state.jobs;
    int32_t remaining = std::max(itemCount, 0);
    while (remaining > 0) {
        // With capacity 4, owners of 3 and 6 items give slices {0,3} and {0,1} in job 0, {1,4} in
        // job 1 and {5,1} in job 2.
        if (state.jobIndex < 0 || state.usedInJob >= state.capacityPerJob) {
            // A job records only its first slice and a count, so nothing else may append to slices
            // between calls.
            jobs.PushBack(JobSliceSpan{int32_t(slices.Size()), 0});
            state.jobIndex = int32_t(jobs.Size()) - 1;
            state.usedInJob = 0;
        }
        const int32_t take = std::min(state.capacityPerJob - state.usedInJob, remaining);
        slices.PushBack(JobSlice{itemCount - remaining, take});
        owners.PushBack(state.ownerId);
        ++jobs[uint32_t(state.jobIndex)].sliceCount;
        state.usedInJob += take;
        remaining -= take;
    }
    ++state.ownerId;
    return JobSliceSpan{added.firstSlice, int32_t(slices.Size()) - added.firstSlice};
}
