// The job system beside its baselines, in the same run:
// - a parallel-for of 1M trivial items in 16 ranges on the main job queue, beside oneTBB's
//   parallel_for over the same 16 ranges with the same number of threads (the workers plus
//   the calling thread, which helps in both). Target: at most 1.2 times the baseline.
// - a fence round trip, one empty job scheduled and JobFence::Sync'ed, beside handing one
//   task to a waiting thread through a std::condition_variable and waiting for it to be
//   done. Target: at most 1.0 times the baseline.
// - the floor under a canvas's record building (BM_CanvasRecordJobFloor): an empty fan-out with
//   a combination, as the record step schedules it.

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/main_job_queue.h"
#include "bench/main_thread_memory.h"
#include "core/threads/job_queue.h"
#include "core/threads/job_ranges.h"

namespace {

constexpr int32_t ItemCount = 1 << 20;
constexpr int32_t RangeCount = 16;

// The items and their split, shared by the engine's parallel-for and the baseline's.
struct Work {
    std::vector<float> items = std::vector<float>(ItemCount, 1.0f);
    JobRange ranges[RangeCount];
    int32_t rangeCount = ComputeJobRanges(ranges, ItemCount, RangeCount);

    void RunRange(int32_t index)
    {
        const JobRange& range = ranges[index];
        float* item = items.data() + range.startIndex;
        for (int32_t left = range.count; left > 0; --left, ++item)
            *item = *item * 0.5f + 1.0f;
    }
};

class MainJobQueueFixture : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override
    {
        EnsureMainThreadMemory();
        CreateMainJobQueue();
    }
    void TearDown(const benchmark::State&) override { DestroyMainJobQueue(); }
};

BENCHMARK_DEFINE_F(MainJobQueueFixture, BM_JobQueue_ParallelFor1MItemsIn16Ranges)(benchmark::State& state)
{
    Work work;
    JobQueue* queue = JobQueue::Get();
    for (auto _ : state) {
        JobFence fence;
        queue->ScheduleJobForEach(
            fence, [](void* data, uint32_t index) { static_cast<Work*>(data)->RunRange(int32_t(index)); }, &work,
            work.rangeCount, nullptr, 0);
        fence.Sync();
        benchmark::DoNotOptimize(work.items.data());
    }
    state.counters["threads"] = double(JobQueue::GetWorkerCount() + 1);
}
BENCHMARK_REGISTER_F(MainJobQueueFixture, BM_JobQueue_ParallelFor1MItemsIn16Ranges)->UseRealTime();

void BM_Baseline_TbbParallelFor1MItemsIn16Ranges(benchmark::State& state)
{
    // As many threads as the main queue: its workers (processors minus one) and the caller.
    const int32_t workers = JobQueue::MainWorkerCount(-1, int32_t(sysconf(_SC_NPROCESSORS_ONLN)));
    tbb::task_arena arena(workers + 1);
    Work work;
    for (auto _ : state) {
        arena.execute([&] {
            tbb::parallel_for(
                tbb::blocked_range<int32_t>(0, work.rangeCount, 1),
                [&](const tbb::blocked_range<int32_t>& ranges) {
                    for (int32_t index = ranges.begin(); index != ranges.end(); ++index)
                        work.RunRange(index);
                },
                tbb::simple_partitioner());
        });
        benchmark::DoNotOptimize(work.items.data());
    }
    state.counters["threads"] = double(workers + 1);
}
BENCHMARK(BM_Baseline_TbbParallelFor1MItemsIn16Ranges)->UseRealTime();

void EmptyJob(void*) {}

BENCHMARK_DEFINE_F(MainJobQueueFixture, BM_JobFence_ScheduleOneEmptyJobAndSync)(benchmark::State& state)
{
    JobQueue* queue = JobQueue::Get();
    for (auto _ : state) {
        JobFence fence;
        queue->ScheduleJobWithoutDependency(fence, &EmptyJob, nullptr, 0);
        fence.Sync();
    }
}
BENCHMARK_REGISTER_F(MainJobQueueFixture, BM_JobFence_ScheduleOneEmptyJobAndSync)->UseRealTime();

// One waiting thread; each iteration hands it a task under the lock, wakes it, and waits
// until it reports the task done.
void BM_Baseline_ConditionVariableHandOffOfOneTask(benchmark::State& state)
{
    struct HandOff {
        std::mutex lock;
        std::condition_variable changed;
        void (*task)(void*) = nullptr;
        bool done = false;
        bool quit = false;
    } handOff;
    std::thread waiter([&] {
        std::unique_lock<std::mutex> held(handOff.lock);
        for (;;) {
            handOff.changed.wait(held, [&] { return handOff.task != nullptr || handOff.quit; });
            if (handOff.quit)
                return;
            handOff.task(nullptr);
            handOff.task = nullptr;
            handOff.done = true;
            handOff.changed.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> held(handOff.lock);
        handOff.done = false;
        handOff.task = &EmptyJob;
        handOff.changed.notify_all();
        handOff.changed.wait(held, [&] { return handOff.done; });
    }
    {
        std::lock_guard<std::mutex> held(handOff.lock);
        handOff.quit = true;
    }
    handOff.changed.notify_all();
    waiter.join();
}
BENCHMARK(BM_Baseline_ConditionVariableHandOffOfOneTask)->UseRealTime();

// The job system's floor under a canvas's record building: an empty fan-out of a number of jobs
// with a combination, scheduled and waited for through the calls the record step uses (wake-up,
// dispatch, join), published by a worker (queued) or at once (immediate, as the record step
// does). With idle 0 the next fan-out follows at once, and the workers are still looking for
// work; with idle 200 the workers have blocked (after 50 microseconds of looking) when it comes,
// as they have at the start of a frame's chain, and are woken.
void EmptyRangeJob(void*, uint32_t) {}
void NoCombination(void*) {}

constexpr int64_t Queued = int64_t(JobGroupMode::Queued);
constexpr int64_t Immediate = int64_t(JobGroupMode::Immediate);

void BM_CanvasRecordJobFloor(benchmark::State& state)
{
    EnsureMainThreadMemory();
    UseMainJobQueueWorkers(int(state.range(0)), "canvas records");
    const int32_t jobs = int32_t(state.range(1));
    const auto mode = static_cast<JobGroupMode>(state.range(2));
    const auto idle = std::chrono::microseconds(state.range(3));
    int32_t data = 0;
    for (auto _ : state) {
        if (idle.count() > 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(idle);
            state.ResumeTiming();
        }
        JobFence fence;
        JobQueue::Get()->ScheduleJobForEach(fence, &EmptyRangeJob, &data, jobs, &NoCombination, uint32_t(mode));
        fence.Sync();
    }
    // The fixtures above make the main queue themselves.
    DestroyMainJobQueue();
}
BENCHMARK(BM_CanvasRecordJobFloor)
    ->ArgNames({"workers", "jobs", "mode", "idle"})
    ->Args({1, 2, Queued, 0})
    ->Args({1, 2, Immediate, 0})
    ->Args({8, 2, Queued, 0})
    ->Args({8, 8, Queued, 0})
    ->Args({8, 9, Queued, 0})
    ->Args({8, 9, Immediate, 0})
    ->Args({8, 16, Queued, 0})
    ->Args({8, 16, Immediate, 0})
    ->Args({1, 2, Immediate, 200})
    ->Args({8, 9, Immediate, 200})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
