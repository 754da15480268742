// Light culling of one camera: ScheduleLightCulling and the sync of its fence over 16, 256 and
// 4,096 seeded spot and point lights against the camera's six planes, screen rectangles of the
// visible ones included, inline and on job queues of 1, 4 and 8 workers. The baseline is the
// single-threaded loop of PointPlanesOutsideDistance and ComputeLightScreenRects over the same
// spheres. Targets: at most 1.1 times the loop at 16 lights (one slice), and at most 0.3 times
// the loop with 4 workers at 4,096 lights.

#include <benchmark/benchmark.h>

#include <random>

#include "bench/render/lighting/light_bench_support.h"
#include "core/threads/job_fence.h"
#include "core/threads/job_queue.h"
#include "math/plane_culling.h"
#include "render/lighting/light_culling.h"

namespace {

// The lights of a case, seeded: about half of them reach into the view, a few lie just outside.
struct CullingScene {
    CameraCullingState camera = BenchCamera();
    BenchLights lights;
    CameraLightWork work;

    explicit CullingScene(int32_t count)
    {
        StartLightBench();
        std::mt19937 random(20261228u + uint32_t(count));
        std::uniform_real_distribution<float> across(-50.0f, 50.0f);
        std::uniform_real_distribution<float> depth(-95.0f, 5.0f);
        std::uniform_real_distribution<float> range(1.0f, 8.0f);
        for (int32_t i = 0; i < count; ++i) {
            Light* light = lights.Add(i % 2 == 0 ? LightType::Point : LightType::Spot,
                                      Vector3f(across(random), across(random), depth(random)), range(random));
            if (i % 2 != 0)
                light->SetSpotAngle(40.0f);
        }
        CollectSceneLights(work.directionalLights, work.localLights, work.spheres, work.shadowFlags, camera);
    }
};

void BM_LightCulling(benchmark::State& state)
{
    const int32_t count = int32_t(state.range(0));
    const int32_t workers = int32_t(state.range(1));
    CullingScene scene(count);
    if (int32_t(scene.work.spheres.Size()) != count) {
        state.SkipWithError("the scene's lights were not all collected");
        return;
    }
    if (workers > 0)
        JobQueue::CreateMain("Bench.Lights", workers);
    int64_t visible = 0;
    for (auto _ : state) {
        JobFence fence;
        if (!ScheduleLightCulling(fence, JobFence(), scene.camera, scene.work, scene.camera)) {
            state.SkipWithError("the culling job could not be scheduled");
            break;
        }
        fence.Sync();
        visible = scene.work.visibleList.Size();
        benchmark::DoNotOptimize(scene.work.rects.Data());
    }
    if (workers > 0)
        DestroyMainJobQueue();
    state.counters["visible"] = double(visible);
    state.SetItemsProcessed(state.iterations() * count);
}
// Workers 0: no job queue, the slices run on the calling thread.
BENCHMARK(BM_LightCulling)
    ->ArgNames({"lights", "workers"})
    ->ArgsProduct({{16, 256, 4096}, {0, 1, 4, 8}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_LightCullingLoopBaseline(benchmark::State& state)
{
    const int32_t count = int32_t(state.range(0));
    CullingScene scene(count);
    std::vector<Rectf> rects(size_t(count) * 2);
    std::vector<uint8_t> eyeBits(static_cast<size_t>(count));
    int64_t visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (int32_t i = 0; i < count; ++i) {
            const Vector4f& sphere = scene.work.spheres[uint32_t(i)];
            const float distance = PointPlanesOutsideDistance(Vector3f(sphere.x, sphere.y, sphere.z),
                                                              scene.camera.planes, scene.camera.planeCount);
            if (sphere.w > distance) {
                ++visible;
                ComputeLightScreenRects(scene.camera, *scene.work.localLights[uint32_t(i)]->GetSharedData(),
                                        &rects[size_t(i) * 2], eyeBits[size_t(i)]);
            }
        }
        benchmark::DoNotOptimize(rects.data());
    }
    state.counters["visible"] = double(visible);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_LightCullingLoopBaseline)
    ->ArgNames({"lights"})
    ->Arg(16)
    ->Arg(256)
    ->Arg(4096)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
