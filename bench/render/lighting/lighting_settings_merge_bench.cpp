// An additive scene load and its unload in the lighting settings: MergeLoadedScene of a scene
// with 1,000 renderers and 64 lightmaps into active settings whose scene has 10,000 renderers
// and 64 lightmaps, then UnloadScene of the added scene. The baseline is one memcpy of the
// index words of all 11,000 renderers. Target: at most 3 times the baseline.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/render/lighting/light_bench_support.h"
#include "render/lighting/lighting_settings.h"
#include "render/renderers/mesh_renderer.h"

namespace {

constexpr int32_t ActiveRenderers = 10000;
constexpr int32_t AddedRenderers = 1000;
constexpr int32_t LightmapsPerScene = 64;
constexpr int32_t ActiveScene = 1;
constexpr int32_t AddedScene = 2;

struct MergeScene {
    LightingSettings* active = nullptr;
    LightingSettings* added = nullptr;
    std::vector<int32_t> objectIds;
    DynamicArray<NativeObject*> addedRenderers{LabelTempThread};
    std::vector<MeshRenderer*> all;

    MergeScene()
    {
        StartLightBench();
        active = ProduceBenchObject<LightingSettings>();
        active->Reset();
        added = ProduceBenchObject<LightingSettings>();
        added->Reset();
        objectIds = {active->GetInstanceId(), added->GetInstanceId()};
        std::vector<LightmapPair> pairs(LightmapsPerScene);
        active->SetLightmaps(pairs.data(), uint32_t(pairs.size()));
        active->SetSingleLightmapRange(ActiveScene);
        added->SetLightmaps(pairs.data(), uint32_t(pairs.size()));
        for (int32_t i = 0; i < ActiveRenderers + AddedRenderers; ++i) {
            MeshRenderer* renderer = ProduceBenchObject<MeshRenderer>();
            renderer->GetNode().lightmapIndices[0] = uint16_t(i % LightmapsPerScene);
            renderer->GetNode().lightmapIndices[1] = 0xFFFF;
            objectIds.push_back(renderer->GetInstanceId());
            all.push_back(renderer);
            if (i >= ActiveRenderers)
                addedRenderers.PushBack(renderer);
        }
    }
    ~MergeScene()
    {
        for (const int32_t id : objectIds)
            DestroyObjectById(id);
    }

    // The added scene's renderers back at the indices they were stored with.
    void ResetAddedIndices()
    {
        for (int32_t i = ActiveRenderers; i < ActiveRenderers + AddedRenderers; ++i)
            all[size_t(i)]->GetNode().lightmapIndices[0] = uint16_t(i % LightmapsPerScene);
    }
};

// Manual time around the merge and the unload: the store of the added renderers' first indices
// for the next round walks a thousand objects and is left out, and pausing the clock for it
// would cost as much as what is measured.
void BM_MergeAndUnloadScene(benchmark::State& state)
{
    MergeScene scene;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        scene.active->MergeLoadedScene(AddedScene, *scene.added, scene.addedRenderers);
        scene.active->UnloadScene(AddedScene);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (scene.active->GetLightmaps().Size() != uint32_t(LightmapsPerScene)) {
            state.SkipWithError("the unload left the added lightmaps");
            break;
        }
        scene.ResetAddedIndices();
    }
}

void BM_MemcpyRendererIndexWords(benchmark::State& state)
{
    std::vector<uint16_t> source(size_t(ActiveRenderers + AddedRenderers) * 2, 7);
    std::vector<uint16_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_MergeAndUnloadScene)->UseManualTime();
BENCHMARK(BM_MemcpyRendererIndexWords);
