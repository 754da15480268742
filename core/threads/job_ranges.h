#pragma once
// Work splitting for parallel-fors: ranges of an index space per job, the job count that
// suits the main queue's workers, taking items back from the end of a split, and packing
// several owners' items into jobs of a fixed capacity.

#include <cstdint>

#include "core/containers/dynamic_array.h"

// One job's part of a split: items startIndex .. startIndex + count - 1, and the number of
// ranges the split has.
struct JobRange {
    int32_t startIndex;
    int32_t count;
    int32_t rangeCount;
};

// Splits itemCount items into at most jobCount ranges of perJob = ceil(items / jobs) items,
// the last taking the remainder; answers the number of ranges n (ranges holds jobCount
// entries, n are written). No items or no jobs give 0 ranges.
int32_t ComputeJobRanges(JobRange* ranges, int32_t itemCount, int32_t jobCount);

// The most jobs one split makes.
constexpr int32_t MaxJobsPerSplit = 16;

// 1 without worker threads, else min(ceil(itemCount / minItemsPerJob), 2 x workers + 2,
// MaxJobsPerSplit), the workers being the main queue's. A minimum below 1 counts as 1.
int32_t ComputeJobCount(int32_t itemCount, int32_t minItemsPerJob);

// One job for each thread that runs them, each of the main queue's workers and the thread that
// waits (for jobs of equal cost, which a finer split would only multiply): min(ceil(itemCount /
// minItemsPerJob), workers + 1, MaxJobsPerSplit), and at least 1, also for no items. A minimum
// below 1 counts as 1.
int32_t ComputeJobCountPerThread(int32_t itemCount, int32_t minItemsPerJob);

// ComputeJobRanges into ComputeJobCount jobs; ranges holds MaxJobsPerSplit entries.
int32_t ComputeJobRangesForWorkers(JobRange* ranges, int32_t itemCount, int32_t minItemsPerJob);

namespace JobRanges {
// The end (start + count) of the last range with items, 0 when none has any.
int32_t LastEnd(const JobRange* ranges, int32_t rangeCount);
// From range rangeCount - 1 down to range floor + 1, takes the last item of the first range
// that still has one and answers its index; -1 when none has.
int32_t TakeLast(JobRange* ranges, int32_t rangeCount, int32_t floor);
}  // namespace JobRanges

// Packing owners' items into jobs of at most capacityPerJob items each. A slice is a run of
// one owner's items (start within that owner's items, count); a job is a run of slices.
struct JobSlice {
    int32_t start;
    int32_t count;
};

struct JobSliceSpan {
    int32_t firstSlice;
    int32_t sliceCount;
};

struct JobSliceState {
    int32_t jobIndex = -1;  // the job being filled; -1 before the first
    int32_t usedInJob = 0;  // items already in it
    int32_t ownerId = 0;    // the owner the next call appends
    DynamicArray<JobSliceSpan>* jobs = nullptr;
    int32_t capacityPerJob = 0;
};

// Appends the current owner's itemCount items to the jobs, opening a job whenever the
// current one is full; each slice's owner id goes to owners. Then the owner id advances.
// Answers the slices this call added. A capacity below 1 is reported and adds nothing.
JobSliceSpan DistributeIntoJobSlices(JobSliceState& state, int32_t itemCount, DynamicArray<JobSlice>& slices,
                                     DynamicArray<int32_t>& owners);
