// Per-object light assignment: AssignObjectLights for 1,024 objects a pass, each with the same
// 8 sorted point lights, close enough in importance that both fades apply: 2 go per pixel, 4 per
// vertex (the last pixel light repeated first), and 2 into the spherical harmonics. The baseline
// writes the same record by hand, copies the same 6 pointers and folds 2 lights into the
// harmonics with SphericalHarmonicsL2::AddDirectionalLight. Target: at most 1.3 times the
// baseline, and no allocation per object once the buffer has grown (the buffer's bytes are
// counted: they stay the same from the first pass on). dropOuter 1 filters the pairs first, into
// the temporary copy the assignment makes for that (every light is on screen, so the record is
// the same).

#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/render/lighting/light_bench_support.h"
#include "render/lighting/object_light_assignment.h"

namespace {

constexpr int32_t ObjectCount = 1024;
constexpr int32_t LightCount = 8;

struct AssignmentScene {
    BenchLights lights;
    ActiveLightList records;
    SortedLight sorted[LightCount];
    ObjectLightTarget target;
    ObjectLightSettings settings;

    AssignmentScene()
    {
        StartLightBench();
        const CameraCullingState camera = BenchCamera();
        const CameraLightParams params = CameraLightParams::FromCullingState(camera);
        const Rectf screen[2] = {Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1)};
        for (int32_t i = 0; i < LightCount; ++i) {
            Light* light = lights.Add(LightType::Point, Vector3f(float(i) - 3.5f, 1.0f, -6.0f), 4.0f + float(i));
            const Vector3f p = light->GetSharedData()->GetPosition();
            InitLocalLight(params, camera, *light, Vector4f(p.x, p.y, p.z, light->GetEffectiveRange()), screen, false,
                           true, 1.0f, *records.Push());
            // Steps below the fade gap: the last pixel and the last vertex light fade.
            sorted[i] = SortedLight{i, 2.0f - 0.1f * float(i)};
        }
        target.bounds = AABB(Vector3f(0.0f, 0.0f, -6.0f), Vector3f(0.5f, 0.5f, 0.5f));
        settings.maxPixelLights = 2;
    }
};

void BM_AssignObjectLights(benchmark::State& state)
{
    const bool dropOuterLights = state.range(0) != 0;
    AssignmentScene scene;
    ObjectLightBuffer buffer(LabelTempThread);
    uint32_t firstPassBytes = 0;
    for (auto _ : state) {
        buffer.Clear();
        for (int32_t object = 0; object < ObjectCount; ++object)
            AssignObjectLights(buffer, scene.sorted, LightCount, scene.records, scene.target, dropOuterLights,
                               scene.settings);
        if (firstPassBytes == 0)
            firstPassBytes = buffer.Size();
        benchmark::DoNotOptimize(buffer.At(0));
    }
    const ObjectLightData& record = buffer.RecordAt(0);
    if (record.pixelLightCount != 2 || record.vertexLightCount != 4 || record.pixelFade >= 1.0f ||
        record.vertexFade >= 1.0f)
        state.SkipWithError("the assignment is not 2 pixel and 4 vertex lights with both fades");
    state.counters["buffer_bytes"] = double(buffer.Size());
    state.counters["grew_after_first_pass"] = buffer.Size() != firstPassBytes ? 1.0 : 0.0;
    state.SetItemsProcessed(state.iterations() * ObjectCount);
    scene.records.Clear();
}
BENCHMARK(BM_AssignObjectLights)->ArgName("dropOuter")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same record written by hand: the fields, the ambient harmonics, the 6 pointers the
// assignment keeps, and the 2 lights folded in along their directions.
void BM_AssignObjectLightsRawBaseline(benchmark::State& state)
{
    AssignmentScene scene;
    ObjectLightBuffer buffer(LabelTempThread);
    const ActiveLight* chosen[6] = {&scene.records[0], &scene.records[1], &scene.records[1],
                                    &scene.records[2], &scene.records[3], &scene.records[4]};
    Vector3f directions[2];
    Vector3f colors[2];
    for (int32_t k = 0; k < 2; ++k) {
        const LightSharedData& data = *scene.records[uint32_t(6 + k)].sharedData;
        directions[k] = Normalize(data.GetPosition() - scene.target.bounds.center);
        colors[k] = LightColorAtBounds(data, scene.target.bounds);
    }
    const uint32_t recordBytes = uint32_t(ObjectLightData::LightsOffset + sizeof(chosen));
    for (auto _ : state) {
        buffer.Clear();
        for (int32_t object = 0; object < ObjectCount; ++object) {
            const uint32_t offset = buffer.Size();
            if (buffer.Append(recordBytes) == nullptr)
                break;
            ObjectLightData& record = buffer.RecordAt(offset);
            record.objectSH = scene.settings.ambientSH;
            record.mainLight = nullptr;
            record.pixelLightCount = 2;
            record.vertexLightCount = 4;
            record.pixelFade = 0.5f;
            record.vertexFade = 0.5f;
            record.mainLightScale = 1.0f;
            std::memcpy(static_cast<void*>(record.Lights()), chosen, sizeof(chosen));
            for (int32_t k = 0; k < 2; ++k)
                record.objectSH.AddDirectionalLight(directions[k], colors[k]);
        }
        benchmark::DoNotOptimize(buffer.At(0));
    }
    state.SetItemsProcessed(state.iterations() * ObjectCount);
    scene.records.Clear();
}
BENCHMARK(BM_AssignObjectLightsRawBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
