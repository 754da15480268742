// DeviceResourceIdMap::Set and lookups of 1M ids, against std::unordered_map<uint32_t,
// uint32_t> doing the same (the baseline). Target: at most the baseline's time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>

#include "graphics/device_resource_id_map.h"

namespace {

constexpr uint32_t IdCount = 1u << 20;

// Ids as back ends hand them out: increasing, spread by a constant stride.
uint32_t IdAt(uint32_t index) { return index * 2654435761u; }

void BM_DeviceResourceIdMapSetAndFind(benchmark::State& state)
{
    for (auto _ : state) {
        DeviceResourceIdMap map;
        for (uint32_t index = 0; index < IdCount; ++index)
            map.Set(IdAt(index), index);
        uint64_t sum = 0;
        uint32_t value = 0;
        for (uint32_t index = 0; index < IdCount; ++index)
            sum += map.Find(IdAt(index), value) ? value : 0;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * IdCount * 2);
}

void BM_UnorderedMapSetAndFindBaseline(benchmark::State& state)
{
    for (auto _ : state) {
        std::unordered_map<uint32_t, uint32_t> map;
        for (uint32_t index = 0; index < IdCount; ++index)
            map[IdAt(index)] = index;
        uint64_t sum = 0;
        for (uint32_t index = 0; index < IdCount; ++index) {
            const auto found = map.find(IdAt(index));
            sum += found != map.end() ? found->second : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * IdCount * 2);
}

BENCHMARK(BM_DeviceResourceIdMapSetAndFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapSetAndFindBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
