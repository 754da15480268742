// The mean frame period of TimeManager::LimitFrameRate(100) over 200 frames, beside an
// absolute-deadline clock_nanosleep loop at the same period (the baseline). Target: the two
// means within 2% of each other (ratio 0.98 to 1.02). Each reports mean_period_ms.
//
// Every frame of both loops does 1 ms of work first: a frame that returns to the pacing within
// a microsecond of its start reads as "no time passed", which an interactive run does not pace.

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>

#include "bench/runtime/time_bench_support.h"
#include "runtime/real_time_clock.h"

namespace {

constexpr int32_t Frames = 200;
constexpr float Rate = 100.0f;                 // frames per second
constexpr int64_t PeriodNanoseconds = 10000000;  // 1 / Rate

constexpr double FrameWorkSeconds = 0.001;

void DoFrameWork()
{
    const double until = RealTimeSeconds() + FrameWorkSeconds;
    while (RealTimeSeconds() < until) {
    }
}

void ReportMeanPeriod(benchmark::State& state, double seconds)
{
    state.counters["mean_period_ms"] = seconds * 1000.0 / Frames;
}

void BM_LimitFrameRate(benchmark::State& state)
{
    TimeManager& time = BenchTimeManager();
    for (auto _ : state) {
        time.LimitFrameRate(Rate);  // sets the cadence
        const double start = RealTimeSeconds();
        for (int32_t frame = 0; frame < Frames; ++frame) {
            DoFrameWork();
            time.LimitFrameRate(Rate);
        }
        ReportMeanPeriod(state, RealTimeSeconds() - start);
    }
}
BENCHMARK(BM_LimitFrameRate)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AbsoluteDeadlineSleepBaseline(benchmark::State& state)
{
    for (auto _ : state) {
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        const double start = RealTimeSeconds();
        for (int32_t frame = 0; frame < Frames; ++frame) {
            DoFrameWork();
            deadline.tv_nsec += PeriodNanoseconds;
            if (deadline.tv_nsec >= 1000000000) {
                deadline.tv_nsec -= 1000000000;
                ++deadline.tv_sec;
            }
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
            }
        }
        ReportMeanPeriod(state, RealTimeSeconds() - start);
    }
}
BENCHMARK(BM_AbsoluteDeadlineSleepBaseline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
