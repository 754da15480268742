// LodClaim: registering 10,000 LOD groups of three levels with two renderers each (60,000
// renderer references resolved and linked, one manager record per group); the groups are
// unregistered again outside the timing. The renderers stand outside the scene, so the claim's
// entry writes are skipped as they are for renderers not yet drawable.
//
// Baseline ResolveThroughInstanceIdMap: the same 60,000 references looked up in the
// InstanceIdMap alone. Target: at most 2 times the baseline.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/render/nodes/node_bench_support.h"
#include "objects/instance_id_map.h"
#include "render/renderers/lod_group.h"

namespace {

constexpr uint32_t GroupCount = 10'000;
constexpr uint32_t LevelCount = 3;
constexpr uint32_t RenderersPerLevel = 2;

struct LodScene {
    std::vector<LodGroup*> groups;
    std::vector<int32_t> referenceIds;

    LodScene()
    {
        StartNodeBenchEngineOnce();
        for (uint32_t g = 0; g < GroupCount; ++g) {
            LodGroup* group = ProduceForBench<LodGroup>();
            group->Reset();
            LodEntry levels[LevelCount];
            for (uint32_t level = 0; level < LevelCount; ++level) {
                levels[level].screenRelativeHeight = 0.5f / float(level + 1);
                for (uint32_t r = 0; r < RenderersPerLevel; ++r) {
                    BenchRenderer* renderer = ProduceForBench<BenchRenderer>();
                    levels[level].renderers.push_back(LodRendererRef{ObjectRef{renderer->GetInstanceId()}});
                    referenceIds.push_back(renderer->GetInstanceId());
                }
            }
            group->SetLods(levels, LevelCount);
            groups.push_back(group);
        }
    }
};

LodScene& Scene()
{
    static LodScene scene;
    return scene;
}

void LodClaim(benchmark::State& state)
{
    LodScene& scene = Scene();
    for (auto _ : state) {
        for (LodGroup* group : scene.groups)
            group->Register();
        state.PauseTiming();
        for (LodGroup* group : scene.groups)
            group->Unregister();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.referenceIds.size()));
}

void ResolveThroughInstanceIdMap(benchmark::State& state)
{
    LodScene& scene = Scene();
    const InstanceIdMap* map = InstanceIdMap::Get();
    for (auto _ : state) {
        for (const int32_t id : scene.referenceIds)
            benchmark::DoNotOptimize(map->Find(id));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.referenceIds.size()));
}

}  // namespace

BENCHMARK(ResolveThroughInstanceIdMap)->Unit(benchmark::kMillisecond);
BENCHMARK(LodClaim)->Unit(benchmark::kMillisecond);
