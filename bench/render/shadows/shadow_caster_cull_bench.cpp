// The directional caster-cull jobs of one shadowed light over 1,000,000 renderers against the
// light's caster volume (its plane count is reported), as one slice (no worker thread) and on
// job queues of 4 and 8 workers: ScheduleDirectionalCasterCulling and the wait for the record's
// fence, including the caster list's allocation. Baseline PlaneLoop: a single-threaded loop of
// IntersectAABBPlanesSoA over the same bounds and planes writing the kept indices. Targets: one
// slice at most 1.15 times the loop; with W workers (W >= 4) at most 1.4 / W of the loop.

#include <benchmark/benchmark.h>

#include <deque>
#include <new>
#include <random>
#include <vector>

#include "bench/render/lighting/light_bench_support.h"
#include "core/memory/memory_manager.h"
#include "core/threads/job_queue.h"
#include "math/plane_blocks.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/frustum_planes.h"
#include "render/renderers/mesh_renderer.h"
#include "render/renderers/renderer_node.h"
#include "render/shadows/shadow_caster_culling.h"
#include "render/shadows/shadow_culling_context.h"

namespace {

constexpr int32_t RendererCount = 1'000'000;
// Entries share a small pool of nodes: the caster test reads only a node's flags words.
constexpr int32_t NodePoolSize = 1024;

// Scene() builds this once, and both benchmarks cull the same arrays, so their times and kept
// counts can be set side by side. Each entry is paired by index with the bounds at the same place.
struct CasterScene {
    // A deque builds its elements in place and never moves them when it grows at the end, so the
    // entries can hold plain pointers into it.
    std::deque<RendererNode> nodes;
    std::vector<RendererSceneEntry> entries;
    std::vector<AABB> bounds;
    ShadowCullingContext context;
    LightSharedData* light = nullptr;

    CasterScene()
    {
        StartLightBench();
        MeshRenderer* owner = ProduceBenchObject<MeshRenderer>();
        for (int32_t i = 0; i < NodePoolSize; ++i)
            nodes.emplace_back(*owner, 1u);
        // No view matrix is applied: the camera stands at the origin and the projection alone
        // serves as world-to-clip.
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 150.0f);
        context.cameraWorldToClip = context.shadowWorldToClip = context.cullingMatrix = projection;
        Matrix4x4f::InvertFull(projection, context.shadowClipToWorld);
        ExtractFrustumPlanes(projection, context.planesAtShadowDistance);
        context.cullingMask = ~0u;
        // The shadow distance equals the far plane, which is why the ratio set below is 150 / 150
        // = 1.
        context.shadowDistance = context.projectionFar = context.farClip = 150.0f;
        context.projectionNear = context.nearClip = 0.3f;
        context.fieldOfView = 60.0f;
        context.shadowDistanceOverProjectionFar = 1.0f;

        light = CreateRefCounted<LightSharedData>(Label52);
        light->type = int32_t(LightType::Directional);
        light->shadows.shadowType = 1;
        const Vector3f forward = Normalize(Vector3f(0.4f, -1.0f, -0.3f));
        // The cross product is proportional to (1, 0.4, 0) here. It would be zero for a light
        // pointing along z, so a changed direction must stay clear of that axis. The second column
        // needs no Normalize, as forward and right are perpendicular unit vectors.
        const Vector3f right = Normalize(Cross(Vector3f(0, 0, 1), forward));
        light->lightToWorld.SetColumns3x3(right, Cross(forward, right), forward);

        // The fixed seed gives one build the same bounds in every run.
        std::mt19937 random(20261229u);
        std::uniform_real_distribution<float> across(-200.0f, 200.0f);
        std::uniform_real_distribution<float> depth(-250.0f, 50.0f);
        std::uniform_real_distribution<float> size(0.2f, 3.0f);
        entries.resize(RendererCount);
        bounds.resize(RendererCount);
        for (int32_t i = 0; i < RendererCount; ++i) {
            // Entry 1025 shares node 1 with entry 1, since 1025 % 1024 = 1.
            entries[size_t(i)].node = &nodes[size_t(i % NodePoolSize)];
            bounds[size_t(i)] = AABB(Vector3f(across(random), across(random) * 0.25f, depth(random)),
                                     Vector3f(size(random), size(random), size(random)));
        }
    }

    // Prepares a fresh results object for one cull with a single visible light and a single
    // shadowed-light record. The Dynamic list gets pointers to the scene's arrays, so filling it
    // costs the same for any renderer count.
    void Fill(CameraCullingResults& results) const
    {
        CullingParameters& parameters = results.parameters;
        parameters.lists[CullingList::Dynamic] = {bounds.data(), entries.data(), RendererCount};
        parameters.layerMask = ~0u;
        parameters.renderingPath = 1;
        parameters.valid = 1;
        void* storage = MemAlloc(sizeof(ShadowCullingContext), alignof(ShadowCullingContext), LabelTempShared, 0);
        // Each results object gets its own copy of the context, leaving the scene's one unchanged
        // for the next call.
        results.shadowCullingContext = new (storage) ShadowCullingContext(context);
        ActiveLight* record = results.visibleLights.Push();
        *record = ActiveLight();
        // Adds a reference for the new record beside the one the scene holds from creation.
        light->Retain();
        record->sharedData = light;
        record->cullingMask = ~0u;
        ShadowedLightCullRecord shadowed;
        results.shadowedLights.Reserve(1);
        results.shadowedLights.PushBack(shadowed);
    }
};

CasterScene& Scene()
{
    static CasterScene scene;
    return scene;
}

// The light's volume, as the jobs build it.
const CullingParameters& Volume()
{
    static CullingParameters volume = [] {
        CameraCullingResults results;
        Scene().Fill(results);
        ScheduleDirectionalCasterCulling(1, results.parameters, results);
        // The jobs write the record that is read next, so the wait has to come first. The
        // parameters are then copied out before results is destroyed.
        results.SyncJobs();
        return results.shadowedLights[0].parameters;
    }();
    return volume;
}

void BM_PlaneLoop(benchmark::State& state)
{
    CasterScene& scene = Scene();
    const CullingParameters& volume = Volume();
    // Sized for the case where every renderer passes, so the loop can store by index without a
    // bounds check or growth. If only renderers 0 and 3 pass, kept starts with 0, 3 and count is
    // 2.
    std::vector<int32_t> kept(RendererCount);
    int32_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (int32_t i = 0; i < RendererCount; ++i)
            if (IntersectAABBPlanesSoA(scene.bounds[size_t(i)], volume.planeBlocks, volume.planeCount))
                kept[size_t(count++)] = i;
        benchmark::DoNotOptimize(kept.data());
    }
    state.counters["planes"] = double(volume.planeCount);
    state.counters["kept"] = double(count);
    state.SetItemsProcessed(state.iterations() * RendererCount);
}

void BM_DirectionalCasterCullJobs(benchmark::State& state)
{
    const int32_t workers = int32_t(state.range(0));
    CasterScene& scene = Scene();
    // Fetched before the queue is created and before timing starts, so the first call's set-up is
    // not measured.
    const CullingParameters& volume = Volume();
    if (workers > 0)
        JobQueue::CreateMain("Bench.Casters", workers);
    int32_t kept = 0;
    for (auto _ : state) {
        // Construction, Fill and destruction of the results fall inside the timing, since a cull
        // needs an unused record each time.
        CameraCullingResults results;
        scene.Fill(results);
        ScheduleDirectionalCasterCulling(1, results.parameters, results);
        results.SyncJobs();
        kept = results.shadowedLights[0].casterLists[CullingList::Dynamic].size;
    }
    if (workers > 0)
        DestroyMainJobQueue();
    state.counters["planes"] = double(volume.planeCount);
    state.counters["kept"] = double(kept);
    state.SetItemsProcessed(state.iterations() * RendererCount);
}

// Wall time is used because the main thread's CPU time would leave out the work done on worker
// threads.
BENCHMARK(BM_PlaneLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
// Argument 0 creates no queue. By the target, 4 workers may take 1.4 / 4 = 0.35 of the loop's time
// and 8 workers 0.175.
BENCHMARK(BM_DirectionalCasterCullJobs)->Arg(0)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
