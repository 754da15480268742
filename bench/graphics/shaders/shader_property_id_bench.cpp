// ShaderPropertyNameToID of 64 known names on 1 and 8 threads, against the baseline of a
// std::shared_mutex over a std::unordered_map<std::string, int> doing the same lookups. The
// figures that count are the ratios: at most 1.0x the baseline's time on one thread, and at
// least 6x the one-thread rate on eight.

#include <benchmark/benchmark.h>

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "graphics/shaders/shader_property_id.h"

namespace {

constexpr int32_t KnownNameCount = 64;

const std::vector<std::string>& KnownNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (int32_t index = 0; index < KnownNameCount; ++index)
            made.push_back("_BenchProperty" + std::to_string(index));
        for (const std::string& name : made)
            ShaderPropertyNameToID(name);
        return made;
    }();
    return names;
}

void KnownNameToId(benchmark::State& state)
{
    const std::vector<std::string>& names = KnownNames();
    int64_t converted = 0;
    for (auto _ : state) {
        for (const std::string& name : names)
            benchmark::DoNotOptimize(ShaderPropertyNameToID(name));
        converted += KnownNameCount;
    }
    state.SetItemsProcessed(converted);
}
BENCHMARK(KnownNameToId)->Threads(1)->Threads(8)->UseRealTime();

struct BaselineTable {
    std::shared_mutex lock;
    std::unordered_map<std::string, int> ids;
};

BaselineTable& Baseline()
{
    static BaselineTable* table = [] {
        auto* made = new BaselineTable();
        int next = 0;
        for (const std::string& name : KnownNames())
            made->ids.emplace(name, next++);
        return made;
    }();
    return *table;
}

void SharedMutexMapBaseline(benchmark::State& state)
{
    const std::vector<std::string>& names = KnownNames();
    BaselineTable& table = Baseline();
    int64_t converted = 0;
    for (auto _ : state) {
        for (const std::string& name : names) {
            std::shared_lock<std::shared_mutex> held(table.lock);
            benchmark::DoNotOptimize(table.ids.find(name)->second);
        }
        converted += KnownNameCount;
    }
    state.SetItemsProcessed(converted);
}
BENCHMARK(SharedMutexMapBaseline)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
