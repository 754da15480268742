#include <vector>

#include "core/memory/labelled_new.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"

namespace {

struct WorkerJobs {
    RenderJobCallback callback;
    DeviceCallbackValue* const* values;
    void* userData;
    RecordingGraphicsDevice** workers;
};

// One job: its worker is the calling thread's device while the callback runs, as a job of a
// device with deferred contexts would record into its own context.
void RunOneJob(void* data, uint32_t index)
{
    const WorkerJobs& jobs = *static_cast<const WorkerJobs*>(data);
    DeviceCallbackValue* value = jobs.values[index];
    if (value == nullptr || jobs.callback == nullptr)
        return;
    GraphicsDevice* previous = GetThreadGraphicsDevice();
    SetThreadGraphicsDevice(jobs.workers[index]);
    jobs.callback(value, jobs.userData);
    SetThreadGraphicsDevice(previous);
}

}  // namespace

void RecordingGraphicsDevice::RunRenderJobs(int32_t count, RenderJobCallback callback,
                                            DeviceCallbackValue* const* values, void* userData, JobFence* fence)
{
    JobQueue* queue = JobQueue::Get();
    if (!parallelRenderJobs || queue == nullptr || values == nullptr || count <= 0) {
        GraphicsDevice::RunRenderJobs(count, callback, values, userData, fence);
        return;
    }
    std::vector<RecordingGraphicsDevice*> workers(size_t(count), nullptr);
    for (int32_t index = 0; index < count; ++index) {
        RecordingGraphicsDevice* worker = CreateRecordingGraphicsDevice(GetDeviceType());
        worker->answers = answers;
        worker->GetBuiltinValues() = GetBuiltinValues();
        workers[size_t(index)] = worker;
        if (values[index] != nullptr)
            values[index]->device = worker;
    }
    WorkerJobs jobs{callback, values, userData, workers.data()};
    JobFence done;
    const JobFence dependency = fence != nullptr ? *fence : JobFence{};
    queue->ScheduleJobForEachWithDependency(done, &RunOneJob, &jobs, count, dependency, nullptr, 0);
    done.Sync();
    ++parallelRenderJobRuns;
    parallelRenderJobCount += count;
    // The workers' recordings join this device's in value order, which is the order an inline
    // run records them in.
    for (int32_t index = 0; index < count; ++index) {
        RecordingGraphicsDevice* worker = workers[size_t(index)];
        calls.insert(calls.end(), worker->calls.begin(), worker->calls.end());
        bufferDraws.insert(bufferDraws.end(), worker->bufferDraws.begin(), worker->bufferDraws.end());
        if (values[index] != nullptr)
            values[index]->Release();
        DestroyGraphicsDevice(worker);
    }
}
