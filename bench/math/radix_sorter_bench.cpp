// Radix sort: RadixSorter::Sort of 10^6 random signed 32-bit keys, beside std::stable_sort
// of the same keys paired with their ranks in the same run. Target: the radix sort at most
// 0.5 times the baseline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "math/radix_sorter.h"

namespace {

constexpr uint32_t KeyCount = 1'000'000;

const std::vector<uint32_t>& Keys()
{
    static const std::vector<uint32_t> keys = [] {
        std::vector<uint32_t> values(KeyCount);
        uint32_t state = 2463534242u;
        for (uint32_t& value : values) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            value = state;
        }
        return values;
    }();
    return keys;
}

void BM_RadixSorterSort(benchmark::State& state)
{
    const std::vector<uint32_t>& keys = Keys();
    for (auto _ : state) {
        RadixSorter sorter;  // a fresh order each time: no chaining from the last run
        benchmark::DoNotOptimize(sorter.Sort(keys.data(), KeyCount, true));
        benchmark::DoNotOptimize(sorter.Ranks()[0]);
    }
    state.SetItemsProcessed(state.iterations() * KeyCount);
}
BENCHMARK(BM_RadixSorterSort)->Unit(benchmark::kMillisecond);

void BM_Baseline_StableSortWithRanks(benchmark::State& state)
{
    const std::vector<uint32_t>& keys = Keys();
    std::vector<std::pair<int32_t, uint32_t>> ranked(KeyCount);
    for (auto _ : state) {
        for (uint32_t i = 0; i < KeyCount; ++i)
            ranked[i] = {int32_t(keys[i]), i};
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(ranked[0].second);
    }
    state.SetItemsProcessed(state.iterations() * KeyCount);
}
BENCHMARK(BM_Baseline_StableSortWithRanks)->Unit(benchmark::kMillisecond);

}  // namespace
