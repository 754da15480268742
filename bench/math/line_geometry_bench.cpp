// Line building: BuildLineGeometry of one camera-facing line of 10^6 points without corners
// or caps, beside a memcpy of the same output size (2 x 10^6 vertices of 24 bytes) in the
// same run. Target: the build at most 15 times the copy.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "math/curves/line_geometry.h"

namespace {

constexpr int32_t PointCount = 1'000'000;

struct LineScene {
    LineParameters parameters{LabelTempArray};
    std::vector<Vector3f> points;
    Matrix4x4f view;
    Matrix4x4f inverseView;
    std::vector<LineVertex> output;
    std::vector<LineVertex> source;

    LineScene()
    {
        // A wandering line in front of the camera, with a width curve and a gradient.
        points.reserve(PointCount);
        for (int32_t i = 0; i < PointCount; ++i) {
            const float t = float(i) * 0.001f;
            points.emplace_back(std::sin(t) * 10.0f, std::cos(t * 1.3f) * 5.0f, -20.0f - std::sin(t * 0.7f) * 5.0f);
        }
        parameters.widthCurve.AddKey(Keyframe(1.0f, 0.2f));
        const GradientColorKey colors[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
        const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.5f, 1.0f}};
        parameters.colorGradient.SetKeys(colors, 2, alphas, 2);
        view.SetTranslate(Vector3f(0.5f, -1.0f, -2.0f));
        Matrix4x4f::InvertAffine(view, inverseView);
        output.resize(LineVertexCount(PointCount, parameters));
        source.resize(output.size());
    }
};

LineScene& Scene()
{
    static LineScene scene;
    return scene;
}

void BM_BuildLineGeometry(benchmark::State& state)
{
    LineScene& scene = Scene();
    for (auto _ : state) {
        LineVertex* cursor = scene.output.data();
        BuildLineGeometry(cursor, scene.parameters, scene.view, scene.inverseView, scene.points.data(), PointCount,
                          false);
        benchmark::DoNotOptimize(cursor);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(scene.output.size() * sizeof(LineVertex)));
}
BENCHMARK(BM_BuildLineGeometry)->Unit(benchmark::kMillisecond);

void BM_Baseline_MemcpyOfTheOutput(benchmark::State& state)
{
    LineScene& scene = Scene();
    for (auto _ : state) {
        std::memcpy(static_cast<void*>(scene.output.data()), scene.source.data(), scene.output.size() * sizeof(LineVertex));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(scene.output.size() * sizeof(LineVertex)));
}
BENCHMARK(BM_Baseline_MemcpyOfTheOutput)->Unit(benchmark::kMillisecond);

}  // namespace
