// Probe selection: SelectNodeReflectionProbes for 100,000 renderer bounds against a snapshot of
// 64 box probes, beside a brute-force loop that only computes ProbeOverlapVolume of every node
// against every probe (the floor of any selection that looks at every probe). Target: at most
// 1.3 times the baseline, so that ordering and blending cost little next to the overlaps.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/main_thread_memory.h"
#include "render/probes/reflection_probe_selection.h"

namespace {

constexpr int32_t NodeCount = 100000;
constexpr int32_t ProbeCount = 64;
constexpr float WorldSize = 200.0f;

struct Scene {
    ReflectionProbeSnapshot snapshot{LabelCoreRecords};
    std::vector<AABB> nodes;
};

// Probes as a grid of overlapping boxes over the world; nodes of random sizes anywhere in it.
Scene& TheScene()
{
    static Scene* scene = [] {
        EnsureMainThreadMemory();
        auto* made = new Scene;
        std::mt19937 random(86);
        std::uniform_real_distribution<float> place(0.0f, WorldSize);
        std::uniform_real_distribution<float> probeSize(15.0f, 40.0f);
        std::uniform_real_distribution<float> nodeSize(0.5f, 4.0f);
        for (int32_t i = 0; i < ProbeCount; ++i) {
            const float s = probeSize(random);
            made->snapshot.boxBounds.PushBack(AABB{Vector3f{place(random), place(random) * 0.1f, place(random)},
                                                   Vector3f{s, s * 0.5f, s}});
            ProbeSlot slot;
            slot.textureId = i + 1;
            slot.importance = int32_t(i % 3);
            slot.boxProjection = (i & 1) != 0 ? 1.0f : 0.0f;
            made->snapshot.boxSlots.PushBack(slot);
        }
        made->nodes.reserve(NodeCount);
        for (int32_t i = 0; i < NodeCount; ++i) {
            const float s = nodeSize(random);
            made->nodes.push_back(
                AABB{Vector3f{place(random), place(random) * 0.1f, place(random)}, Vector3f{s, s, s}});
        }
        return made;
    }();
    return *scene;
}

void BM_SelectNodeReflectionProbes(benchmark::State& state)
{
    Scene& scene = TheScene();
    ReflectionProbeData data;
    for (auto _ : state) {
        float sum = 0.0f;
        for (const AABB& node : scene.nodes) {
            SelectNodeReflectionProbes(scene.snapshot, node, -1, -1, ReflectionProbeSelection::Mode::BlendProbesAndSkybox,
                                       data);
            sum += data.blendFactor;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * NodeCount);
}
BENCHMARK(BM_SelectNodeReflectionProbes)->Unit(benchmark::kMillisecond);

// Baseline: the overlap volume of every node against every probe, nothing else.
void BM_OverlapVolumesOnly(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const AABB& node : scene.nodes)
            for (const AABB& probe : scene.snapshot.boxBounds)
                sum += ProbeOverlapVolume(probe, node);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * NodeCount);
}
BENCHMARK(BM_OverlapVolumesOnly)->Unit(benchmark::kMillisecond);

}  // namespace
