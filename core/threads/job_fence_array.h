#pragma once
// JobFenceArray: the fences of several parallel-fors scheduled on the main job queue, which
// the owner waits for together or hands over to one job that waits for them all. The array
// is one block under LabelTempShared (cross-thread temporary memory, freed within four frames):
// capacity, count, the combined flag, then capacity fences.
//
// The owner keeps it through a JobFenceArrayHolder: first the array, and after
// ScheduleCombined the fence of the job that waits for every fence and then frees the array.

#include <cstdint>

#include "core/threads/job_fence.h"

struct JobFenceArray;

struct JobFenceArrayHolder {
    JobFenceArray* array = nullptr;
    JobFence combined;
};

struct alignas(8) JobFenceArray {
    int32_t capacity;
    int32_t count;
    int32_t combined;

    JobFence* Fences() { return reinterpret_cast<JobFence*>(this + 1); }

    // Waits for what the holder holds (the combined job, or every fence of its array, which
    // it then frees) and gives it a new empty array for capacity fences; capacity 0 leaves
    // the holder empty.
    static void Reset(JobFenceArrayHolder& holder, int32_t capacity);
    // Schedules a parallel-for (JobQueue::ScheduleJobForEachWithDependency) and appends its
    // fence. Without room for it (a full array, or none), the error is reported and the
    // parallel-for is waited for before the call returns.
    static void AddForEach(JobFenceArrayHolder& holder, JobForEachFunction function, void* userData, int32_t count,
                           const JobFence& dependencyFence, JobFunction combine, uint32_t flags);
    // Marks the array combined and replaces it in the holder by the fence of one job that
    // runs after the array's first fence, waits for every fence and frees the array.
    static void ScheduleCombined(JobFenceArrayHolder& holder, uint32_t flags);
};

static_assert(sizeof(JobFenceArray) == 16);
