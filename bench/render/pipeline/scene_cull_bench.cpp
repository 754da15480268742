// The scene-cull jobs of one camera over 1,000,000 renderers against six frustum planes, with a
// layer mask (one layer of eight hidden) and no LOD: ScheduleSceneCullJobs and the wait for its
// fence, as one slice (no worker thread) and on job queues of 4 and 8 workers. Baseline
// PlaneLoop: a single-threaded loop of IntersectAABBPlanesSoA over the same bounds writing the
// visible indices. Targets: one slice at most 1.15 times the loop; with W workers (W >= 4) at
// most 1.4 / W of the loop.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/main_thread_memory.h"
#include "core/threads/job_queue.h"
#include "math/matrix4x4.h"
#include "math/plane_blocks.h"
#include "render/camera/camera_culling_results.h"
#include "render/pipeline/scene_cull_jobs.h"

namespace {

constexpr int32_t RendererCount = 1'000'000;
constexpr int32_t LayerCount = 8;
constexpr uint32_t HiddenLayer = 7;

// Boxes scattered around a frustum seen from inside, so that about half pass the planes.
struct CullScene {
    std::vector<RendererSceneEntry> entries;
    std::vector<AABB> bounds;
    Plane planes[6];
    PlaneBlock blocks[2];

    CullScene()
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 200.0f);
        int32_t index = 0;
        for (int32_t row = 0; row < 3; ++row)
            for (float sign : {1.0f, -1.0f}) {
                float p[4];
                for (int32_t column = 0; column < 4; ++column)
                    p[column] = projection.Get(3, column) + sign * projection.Get(row, column);
                const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                planes[index++] = Plane(p[0] / length, p[1] / length, p[2] / length, p[3] / length);
            }
        PlanesToSoA(planes, 6, blocks);
        std::mt19937 random(20261228u);
        std::uniform_real_distribution<float> across(-150.0f, 150.0f);
        std::uniform_real_distribution<float> depth(-220.0f, 20.0f);
        std::uniform_real_distribution<float> size(0.2f, 3.0f);
        // Culling reads the node word only for null: any non-null address stands for a node.
        RendererNode* node = reinterpret_cast<RendererNode*>(&entries);
        entries.resize(RendererCount);
        bounds.resize(RendererCount);
        for (int32_t i = 0; i < RendererCount; ++i) {
            entries[size_t(i)].node = node;
            entries[size_t(i)].layer = i % LayerCount;
            bounds[size_t(i)] = AABB(Vector3f(across(random), across(random), depth(random)),
                                     Vector3f(size(random), size(random), size(random)));
        }
    }
};

CullScene& Scene()
{
    EnsureMainThreadMemory();
    static CullScene scene;
    return scene;
}

void BM_PlaneLoop(benchmark::State& state)
{
    CullScene& scene = Scene();
    std::vector<int32_t> visible(RendererCount);
    int64_t kept = 0;
    for (auto _ : state) {
        int32_t count = 0;
        for (int32_t i = 0; i < RendererCount; ++i)
            if (IntersectAABBPlanesSoA(scene.bounds[size_t(i)], scene.blocks, 6))
                visible[size_t(count++)] = i;
        kept = count;
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["visible"] = double(kept);
    state.SetItemsProcessed(state.iterations() * RendererCount);
}

void BM_SceneCullJobs(benchmark::State& state)
{
    const int32_t workers = int32_t(state.range(0));
    CullScene& scene = Scene();
    if (workers > 0)
        JobQueue::CreateMain("Bench.Cull", workers);
    {
        CameraCullingResults results;
        results.parameters.SetPlanes(CullingViewDescription(), ~(1u << HiddenLayer), scene.planes, 6);
        results.parameters.lists[CullingList::Dynamic] = {scene.bounds.data(), scene.entries.data(), RendererCount};
        if (!results.AllocateVisibleLists())
            state.SkipWithError("the visible lists could not be allocated");
        for (auto _ : state) {
            ScheduleSceneCullJobs(results);
            WaitForSceneCull(results);
        }
        state.counters["visible"] = double(results.visibleLists[CullingList::Dynamic].size);
    }
    if (workers > 0)
        DestroyMainJobQueue();
    state.SetItemsProcessed(state.iterations() * RendererCount);
}

BENCHMARK(BM_PlaneLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneCullJobs)->Arg(0)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
