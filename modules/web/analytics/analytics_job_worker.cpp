#include "modules/web/analytics/analytics_job_worker.h"

#include "core/base/cpu_relax.h"
#include "core/memory/labelled_new.h"
#include "core/threads/brief_spin.h"
#include "core/threads/job_queue.h"
#include "core/threads/performance_counter.h"

namespace {
// A longer burst's list is freed once it ran (4096 tasks: 96 KB).
constexpr size_t KeptTaskCapacity = 4096;
// 20 microseconds between the drain's looks: a steady stream of an event a microsecond is
// then taken twenty at a time, while a task waits at most that long for the worker.
constexpr int64_t GatherTicks = PerformanceCounterFrequency / 50000;
}  // namespace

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
    while (RunWaiting() || StillBusy()) {
    }
}

bool AnalyticsJobWorker::Post(TaskFunction function, void* target, void* argument)
{
    if (queue == nullptr)
        return false;
    bool schedule = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        tasks.push_back({function, target, argument});
        hasTasks.store(true, std::memory_order_release);
        ++pending;
        schedule = !draining;
        draining = true;
    }
    // One job drains every task posted until the list runs dry, so a burst of posts costs
    // one wake-up of the worker rather than one each.
    if (schedule) {
        JobFence fence;
        queue->ScheduleJobWithoutDependency(fence, &AnalyticsJobWorker::Drain, this, 0);
    }
    return true;
}

void AnalyticsJobWorker::WaitIdle()
{
    std::unique_lock<std::mutex> guard(lock);
    idle.wait(guard, [this] { return pending == 0; });
}

void AnalyticsJobWorker::Drain(void* worker)
{
    auto& self = *static_cast<AnalyticsJobWorker*>(worker);
    do {
        self.RunWaiting();
    } while (self.GatherTasks() || self.StillBusy());
}

// Takes every waiting task at once (one lock for a whole burst) and runs them oldest first.
// The two lists trade places, each keeping its storage up to KeptTaskCapacity: posting then
// allocates nothing once both have grown to a burst's length.
bool AnalyticsJobWorker::RunWaiting()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (tasks.empty())
            return false;
        running.swap(tasks);
        hasTasks.store(false, std::memory_order_relaxed);
    }
    for (const Task& task : running)
        task.function(task.target, task.argument);
    const auto count = static_cast<uint32_t>(running.size());
    running.clear();
    if (running.capacity() > KeptTaskCapacity)
        Tasks().swap(running);
    bool nowIdle = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        pending -= count;
        nowIdle = pending == 0;
    }
    if (nowIdle)
        idle.notify_all();
    return true;
}

// The posts of a burst then find the drain still running. Between looks the worker reads
// only the clock, never the posts' cache lines; it gives up after the brief spin's time.
bool AnalyticsJobWorker::GatherTasks() const
{
    const int64_t start = ReadPerformanceCounter();
    int64_t look = start + GatherTicks;
    while (true) {
        CpuRelax();
        const int64_t now = ReadPerformanceCounter();
        if (now < look)
            continue;
        if (hasTasks.load(std::memory_order_acquire))
            return true;
        if (now - start >= BriefSpinTicks)
            return false;
        look = now + GatherTicks;
    }
}

bool AnalyticsJobWorker::StillBusy()
{
    std::lock_guard<std::mutex> guard(lock);
    if (!tasks.empty())
        return true;
    draining = false;
    return false;
}
