// 100M unit floats drawn from one xorshift128 state with Random::NextFloat, beside the same
// number from std::mt19937 through std::uniform_real_distribution<float> in the same run.
// Target: NextFloat at least 3 times faster.

#include <benchmark/benchmark.h>

#include <random>

#include "math/random.h"

namespace {

constexpr int64_t DrawCount = 100'000'000;

void BM_Random_NextFloat100M(benchmark::State& state)
{
    RandomState random{};
    Random::InitState(random, 1234);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int64_t i = 0; i < DrawCount; ++i)
            sum += Random::NextFloat(random);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * DrawCount);
}
BENCHMARK(BM_Random_NextFloat100M)->Unit(benchmark::kMillisecond);

void BM_Baseline_Mt19937UniformFloat100M(benchmark::State& state)
{
    std::mt19937 engine(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int64_t i = 0; i < DrawCount; ++i)
            sum += unit(engine);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * DrawCount);
}
BENCHMARK(BM_Baseline_Mt19937UniformFloat100M)->Unit(benchmark::kMillisecond);

}  // namespace
