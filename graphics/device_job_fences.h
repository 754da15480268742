#pragma once
// DeviceJobFences: the fences of the jobs a device scheduled (memory label 68). Each job gets a
// fence of its own, kept until the next SyncAll waits for it; without a main job queue a job
// runs at once on the calling thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/threads/job_fence.h"

class DeviceJobFences {
public:
    DeviceJobFences();
    // Waits for every fence still kept.
    ~DeviceJobFences();
    DeviceJobFences(const DeviceJobFences&) = delete;
    DeviceJobFences& operator=(const DeviceJobFences&) = delete;

    // Appends a fence, schedules the job into it after the dependency and answers it; when the
    // array cannot grow the job runs at once (reported) and the answer is an empty fence.
    JobFence Schedule(JobFunction function, void* data, const JobFence& dependency);
    // Waits for every set fence and empties the array.
    void SyncAll();
    uint32_t Count() const { return fences.Size(); }

private:
    DynamicArray<JobFence> fences;
};
