#include "core/threads/background_object_worker.h"

#include <unistd.h>

#include <utility>

#include "core/containers/lazy_global.h"
#include "core/memory/labelled_new.h"
#include "core/memory/memory_label.h"
#include "core/threads/job_queue.h"
#include "core/threads/thread.h"

namespace {

constinit LazyGlobal<BackgroundObjectWorker> instance{nullptr, Label42, alignof(BackgroundObjectWorker)};

}  // namespace

BackgroundObjectWorker& BackgroundObjectWorker::Get()
{
    if (instance.object == nullptr) {
        instance.Create();
        instance.object->Start();
    }
    return *instance.object;
}

void BackgroundObjectWorker::DestroyInstance() { instance.Destroy(); }

BackgroundObjectWorker::BackgroundObjectWorker() : queue(nullptr), completions(Label68), started(0) {}

BackgroundObjectWorker::~BackgroundObjectWorker()
{
    Stop();
    completions.ClearAndFree();
}

int32_t BackgroundObjectWorker::WorkerCountForProcessors(int32_t processorCount)
{
    // Every processor, not minus one: these workers run at the lowest priority and only take
    // time the frame leaves. The queue's own clamp (1 to 128) also covers a failed count.
    return JobQueue::MainWorkerCount(processorCount, processorCount);
}

bool BackgroundObjectWorker::Start()
{
    MutexLock held(lock);
    if (started != 0)
        return false;
    const auto processors = static_cast<int32_t>(sysconf(_SC_NPROCESSORS_ONLN));
    queue = NewLabelled<JobQueue>(Label42, WorkerCountForProcessors(processors),
                                  WorkerTempAllocatorSize, WorkerThreadName);
    queue->SetThreadPriority(Thread::LowestPriority);
    started = 1;
    return true;
}

void BackgroundObjectWorker::Stop()
{
    JobQueue* stopping = nullptr;
    {
        MutexLock held(lock);
        if (started == 0)
            return;
        started = 0;
        stopping = std::exchange(queue, nullptr);
    }
    // Outside the lock: a job finishing now may still call Schedule or AddCompletion.
    stopping->Stop(JobQueue::StopMode::StopAtOnce);
    DeleteLabelled(stopping, Label42);
}

bool BackgroundObjectWorker::IsStarted() const
{
    MutexLock held(lock);
    return started != 0;
}

int32_t BackgroundObjectWorker::WorkerCount() const
{
    MutexLock held(lock);
    return queue != nullptr ? queue->WorkerCount() : 0;
}

void BackgroundObjectWorker::Schedule(JobFunction function, void* userData)
{
    // Under the lock, so that Stop cannot free the queue while the job is handed to it.
    MutexLock held(lock);
    if (started == 0)
        return;
    JobFence fence;
    queue->ScheduleJobWithoutDependency(fence, function, userData, 0);
}

void BackgroundObjectWorker::AddCompletion(JobFunction function, void* userData)
{
    MutexLock held(lock);
    if (started == 0)
        return;
    completions.PushBack(Completion{function, userData});
}

void BackgroundObjectWorker::RunCompletions()
{
    DynamicArray<Completion> taken(Label42);
    {
        MutexLock held(lock);
        if (started == 0)
            return;
        taken = std::move(completions);
        completions = DynamicArray<Completion>(Label42);
    }
    for (uint32_t index = 0; index < taken.Size(); ++index)
        taken[index].function(taken[index].userData);
}
