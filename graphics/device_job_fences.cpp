/*
 * Gives every scheduled job its own array slot, so one SyncAll, which the destructor also runs,
 * waits for all of them.
 */
#include "graphics/device_job_fences.h"

#include "core/log/report.h"
#include "core/memory/memory_label.h"
#include "core/threads/job_queue.h"

DeviceJobFences::DeviceJobFences() : fences(Label68) {}

DeviceJobFences::~DeviceJobFences() { SyncAll(); }

JobFence DeviceJobFences::Schedule(JobFunction function, void* data, const JobFence& dependency)
{
    if (!fences.PushBack(JobFence{})) {
        ReportAt("The device's job fences could not grow; the job runs at once", ReportMode::Error);
        dependency.Wait();
        function(data);
        return JobFence{};
    }
    // The slot exists before the job is scheduled, because the queue takes the fence by reference.
    JobFence& fence = fences[fences.Size() - 1];
    if (JobQueue* queue = JobQueue::Get()) {
        queue->ScheduleJob(fence, function, data, dependency, 0);
    } else {
        // The fence kept for this job is never scheduled into.
        dependency.Wait();
        function(data);
    }
    return fence;
}

void DeviceJobFences::SyncAll()
{
    for (JobFence& fence : fences)
        if (fence.group != nullptr)
            fence.Sync();
    fences.ClearAndFree();
}
