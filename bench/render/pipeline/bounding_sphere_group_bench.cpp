// SphereGroups: one camera's UpdateBoundingSphereGroups over 1,000,000 spheres in one group
// with 4 distance thresholds, visibility and bands, on 0 and 4 workers, beside the baseline
// ScalarSphereLoop: a single-threaded loop doing the same plane and distance tests per sphere.
// Target: at least 8 times faster than the baseline on 4 workers. SphereArrayCopy is the memcpy
// of the sphere array the bytes per second are set against.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/main_thread_memory.h"
#include "core/containers/common_string_set.h"
#include "core/threads/job_fence.h"
#include "core/threads/job_queue.h"
#include "math/plane_blocks.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/message_table.h"
#include "objects/native_object_internal.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "render/camera/camera.h"
#include "render/camera/culling_parameters.h"
#include "render/pipeline/bounding_sphere_group.h"
#include "render/render_classes.h"

namespace {

constexpr int32_t SphereCount = 1'000'000;
constexpr float Thresholds[4] = {10, 30, 60, 120};

struct SphereScene {
    SphereScene()
    {
        std::mt19937 random(20261230);
        std::uniform_real_distribution<float> place(-150.0f, 150.0f);
        std::uniform_real_distribution<float> radius(0.1f, 3.0f);
        spheres.resize(SphereCount);
        for (Vector4f& s : spheres)
            s = Vector4f(place(random), place(random), place(random), radius(random));
        // A frustum-like box of six planes around the origin's front half.
        const Plane planes[6] = {Plane(Vector3f(1, 0, 0), 100), Plane(Vector3f(-1, 0, 0), 100),
                                 Plane(Vector3f(0, 1, 0), 100), Plane(Vector3f(0, -1, 0), 100),
                                 Plane(Vector3f(0, 0, 1), 0),   Plane(Vector3f(0, 0, -1), 140)};
        parameters.SetPlanes(CullingViewDescription(), 0xFFFFFFFFu, planes, 6);
        for (float d : Thresholds)
            bands.emplace_back(d * d, d * d, d * d, d * d);
    }
    std::vector<Vector4f> spheres;
    std::vector<Vector4f> bands;
    CullingParameters parameters;
};

// The camera the group is bound to (groups know their camera by instance id): the object
// system with the render classes, started once per process unless another benchmark of this
// program did.
Camera* BenchCamera()
{
    static Camera* camera = [] {
        if (!ObjectSystem::IsStarted()) {
            CommonStringSet::Create();
            ObjectSystem::Startup();
            RegisterCoreClasses();
            RegisterRenderClasses();
            TypeRegistry::Finalise();
            MessageTable::Get().Initialise(NativeObject::typeRecord);
            TypeRegistry::RunInitialise();
            TypeRegistry::RunPostInitialise();
            MessageTable::Get().BuildMatrix();
        }
        return static_cast<Camera*>(ProduceObject(&Camera::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }();
    return camera;
}

SphereScene& Scene()
{
    EnsureMainThreadMemory();
    static SphereScene scene;
    return scene;
}

void BM_ScalarSphereLoop(benchmark::State& state)
{
    SphereScene& scene = Scene();
    std::vector<uint8_t> states(SphereCount);
    for (auto _ : state) {
        for (int32_t i = 0; i < SphereCount; ++i) {
            const Vector4f& s = scene.spheres[size_t(i)];
            uint8_t band = 0;
            const float v = s.x * s.x + s.y * s.y + s.z * s.z - s.w * s.w;
            for (const Vector4f& b : scene.bands)
                band = uint8_t(band + (b.x < v ? 1 : 0));
            const bool inside = IntersectSpherePlanesSoA(Sphere(Vector3f(s.x, s.y, s.z), s.w),
                                                         scene.parameters.planeBlocks, 6);
            states[size_t(i)] = uint8_t(band | (inside && band < 4 ? 0x80 : 0));
        }
        benchmark::DoNotOptimize(states.data());
    }
    state.SetItemsProcessed(state.iterations() * SphereCount);
    state.SetBytesProcessed(state.iterations() * int64_t(SphereCount) * int64_t(sizeof(Vector4f)));
}

void BM_SphereGroups(benchmark::State& state)
{
    const int32_t workers = int32_t(state.range(0));
    SphereScene& scene = Scene();
    if (workers > 0)
        JobQueue::CreateMain("Bench.Spheres", workers);
    BoundingSphereGroupRegistry::Create();
    {
        BoundingSphereGroup* group = BoundingSphereGroup::Create();
        group->SetSphereStorage(scene.spheres.data(), SphereCount);
        group->SetBands(Thresholds, 4);
        Camera* camera = BenchCamera();
        group->SetTargetCamera(camera);
        for (auto _ : state)
            UpdateBoundingSphereGroups(scene.parameters, camera, nullptr, JobFence{});
        BoundingSphereGroup::Destroy(group);
    }
    BoundingSphereGroupRegistry::Destroy();
    if (workers > 0)
        DestroyMainJobQueue();
    state.SetItemsProcessed(state.iterations() * SphereCount);
    state.SetBytesProcessed(state.iterations() * int64_t(SphereCount) * int64_t(sizeof(Vector4f)));
}

void BM_SphereArrayCopy(benchmark::State& state)
{
    SphereScene& scene = Scene();
    std::vector<Vector4f> target(SphereCount);
    for (auto _ : state) {
        std::memcpy(target.data(), scene.spheres.data(), size_t(SphereCount) * sizeof(Vector4f));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(SphereCount) * int64_t(sizeof(Vector4f)));
}

BENCHMARK(BM_ScalarSphereLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SphereGroups)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SphereArrayCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
