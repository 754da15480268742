#include "modules/web/analytics/analytics_job_worker.h"

#include "core/memory/labelled_new.h"
#include "core/threads/job_queue.h"

AnalyticsJobWorker::~AnalyticsJobWorker() { Stop(); }

void AnalyticsJobWorker::Start()
{
    if (queue == nullptr)
        queue = NewLabelled<JobQueue>(AnalyticsMemoryLabel, 1, TempAllocatorSize, ThreadName);
}

void AnalyticsJobWorker::Stop()
{
    if (queue == nullptr)
        return;
    queue->Stop(JobQueue::StopMode::StopWhenIdle);
    DeleteLabelled(queue, AnalyticsMemoryLabel);
    queue = nullptr;
    // Whatever the queue left (nothing, when it ran every job) still runs, so that each
    // task releases what it holds.
    while (RunNext()) {
    }
}

bool AnalyticsJobWorker::Post(TaskFunction function, void* target, void* argument)
{
    if (queue == nullptr)
        return false;
    {
        std::lock_guard<std::mutex> guard(lock);
        tasks.push_back({function, target, argument});
        ++pending;
    }
    JobFence fence;
    queue->ScheduleJobWithoutDependency(fence, &AnalyticsJobWorker::RunOne, this, 0);
    return true;
}

void AnalyticsJobWorker::WaitIdle()
{
    std::unique_lock<std::mutex> guard(lock);
    idle.wait(guard, [this] { return pending == 0; });
}

void AnalyticsJobWorker::RunOne(void* worker) { static_cast<AnalyticsJobWorker*>(worker)->RunNext(); }

// Each job runs the oldest task rather than its own, so tasks keep their posting order
// whatever order the queue picks its jobs in.
bool AnalyticsJobWorker::RunNext()
{
    Task task;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (tasks.empty())
            return false;
        task = tasks.front();
        tasks.pop_front();
    }
    task.function(task.target, task.argument);
    {
        std::lock_guard<std::mutex> guard(lock);
        --pending;
    }
    idle.notify_all();
    return true;
}
