// InstanceIdRemapper::InstanceIdFor for 1M new (file, local id) pairs, beside the baseline:
// inserting the same pairs, with ids, into a std::map with the default allocator.
// Target: at most 1 times the baseline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "serialize/instance_id_remapper.h"

namespace {

constexpr uint32_t PairCount = 1u << 20;

// 1M distinct locations over 64 files, made once for both benchmarks: argument 0 in file
// order (as a file's objects are asked for while it loads), 1 shuffled.
const std::vector<ObjectLocation>& Locations(int64_t order)
{
    static const std::vector<ObjectLocation> inFileOrder = [] {
        std::vector<ObjectLocation> made;
        made.reserve(PairCount);
        for (uint32_t index = 0; index < PairCount; ++index)
            made.push_back(ObjectLocation{static_cast<int32_t>(index / (PairCount / 64)), int64_t(index % (PairCount / 64)) * 7 + 1});
        return made;
    }();
    static const std::vector<ObjectLocation> shuffled = [] {
        std::vector<ObjectLocation> made = inFileOrder;
        std::shuffle(made.begin(), made.end(), std::mt19937(12345));
        return made;
    }();
    return order == 0 ? inFileOrder : shuffled;
}

void BM_InstanceIdRemapper_InstanceIdFor(benchmark::State& state)
{
    const std::vector<ObjectLocation>& locations = Locations(state.range(0));
    for (auto _ : state) {
        std::optional<InstanceIdRemapper> remapper;
        remapper.emplace();
        int64_t sum = 0;
        for (const ObjectLocation& location : locations)
            sum += remapper->InstanceIdFor(location);
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();  // the teardown is not part of the mapping, here or in the baseline
        remapper.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * PairCount);
}
BENCHMARK(BM_InstanceIdRemapper_InstanceIdFor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Baseline_StdMapInsert(benchmark::State& state)
{
    const std::vector<ObjectLocation>& locations = Locations(state.range(0));
    for (auto _ : state) {
        std::map<ObjectLocation, int32_t> byLocation;
        int32_t lastId = 0;
        int64_t sum = 0;
        for (const ObjectLocation& location : locations) {
            const auto inserted = byLocation.emplace(location, lastId + 2);
            if (inserted.second)
                lastId += 2;
            sum += inserted.first->second;
        }
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        byLocation.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * PairCount);
}
BENCHMARK(BM_Baseline_StdMapInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
