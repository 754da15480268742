// The sampling of a light probe volume: a 32 x 32 x 32 grid over a probe set of 12 x 12 x 12
// probes, its points grouped 64 to a job and run on a queue of 8 workers; the baseline is the
// same batches run one after another on the calling thread. Target: at most 0.2 times the
// baseline.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/render/lighting/light_bench_support.h"
#include "core/threads/job_queue.h"
#include "render/lighting/light_probe_data.h"
#include "render/lighting/light_probe_volume.h"
#include "tests/render/lighting/probe_mesh_builder.h"

namespace {

constexpr int32_t ProbeSide = 12;
constexpr int32_t GridSide = 32;
constexpr int32_t Workers = 8;

struct SamplingScene {
    LightProbeData* probes = nullptr;
    LightProbeVolume* volume = nullptr;
    SceneLightingContext context;
    std::vector<float> pixels;

    SamplingScene()
    {
        StartLightBench();
        probes = ProduceBenchObject<LightProbeData>();
        LightProbeMesh mesh = ProbeMeshBuilder::JitteredGrid(ProbeSide, 0.3f, 20261229u);
        DynamicArray<SphericalHarmonicsL2> coefficients(LabelTempThread);
        DynamicArray<ProbeOcclusionRecord> occlusion(LabelTempThread);
        for (int32_t probe = 0; probe < mesh.ProbeCount(); ++probe) {
            SphericalHarmonicsL2 sh{};
            for (int32_t k = 0; k < 27; ++k)
                sh.sh[k] = float((probe * 31 + k) % 17) / 17.0f;
            coefficients.PushBack(sh);
            occlusion.PushBack({-1, 1.0f});
        }
        probes->SetMesh(std::move(mesh), std::move(coefficients), std::move(occlusion));
        context = SceneLightingContext::Capture(SphericalHarmonicsL2{}, 0.0f, &probes->GetRenderView());

        // A world-space box inside the probe set, so that every point finds a cell.
        volume = ProduceBenchObject<LightProbeVolume>();
        volume->Reset();
        volume->boundingMode = ProbeVolumeMode::BoundsWorld;
        const float half = float(ProbeSide - 1) * 0.5f;
        volume->volumeBounds = AABB(Vector3f(half, half, half), Vector3f(half * 0.9f, half * 0.9f, half * 0.9f));
        for (int32_t& axis : volume->resolution)
            axis = GridSide;
        pixels.resize(size_t(4 * GridSide) * GridSide * GridSide * 4);
    }
    ~SamplingScene()
    {
        NativeObject::Destroy(volume);
        NativeObject::Destroy(probes);
    }

    void Sample(JobQueue* queue)
    {
        RunProbeVolumeSampleJobs(queue, volume->PlanSampling(context, -1, pixels.data()), true);
        benchmark::DoNotOptimize(pixels.data());
    }
};

SamplingScene& Scene()
{
    static SamplingScene scene;
    return scene;
}

void BM_ProbeVolumeSamplingEightWorkers(benchmark::State& state)
{
    SamplingScene& scene = Scene();
    JobQueue queue(Workers, 0, "probe volume bench");
    for (auto _ : state)
        scene.Sample(&queue);
    state.SetItemsProcessed(int64_t(state.iterations()) * GridSide * GridSide * GridSide);
}

void BM_ProbeVolumeSamplingOneThread(benchmark::State& state)
{
    SamplingScene& scene = Scene();
    for (auto _ : state)
        scene.Sample(nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * GridSide * GridSide * GridSide);
}

}  // namespace

BENCHMARK(BM_ProbeVolumeSamplingEightWorkers)->UseRealTime();
BENCHMARK(BM_ProbeVolumeSamplingOneThread)->UseRealTime();
