// Evaluating a three-key curve over one million particle ages, beside its baseline in the
// same run:
// - MinMaxCurve::Eval4 of the curve in curve mode, optimised into its two-segment caches,
//   four ages per call (what a particle kernel runs);
// - baseline: the keyed curve's own evaluation of each age, with its segment cache.
// Target: at most 0.25x the baseline.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "math/curves/animation_curve.h"
#include "modules/particles/min_max_curve.h"

namespace {

constexpr uint32_t AgeCount = 1u << 20;

AnimationCurve ThreeKeyCurve()
{
    const Keyframe keys[3] = {Keyframe(0.0f, 0.0f, 0.0f, 3.0f), Keyframe(0.4f, 1.0f, 0.5f, -0.5f),
                              Keyframe(1.0f, 0.2f, -1.0f, 0.0f)};
    AnimationCurve curve;
    curve.Assign(keys, keys + 3);
    return curve;
}

// Ages in particle order: unsorted, as live particles are after compaction.
std::vector<float> Ages()
{
    std::vector<float> ages(AgeCount);
    uint32_t state = 12345u;
    for (float& age : ages) {
        state = state * 1664525u + 1013904223u;
        age = float(state >> 8) / 16777216.0f;
    }
    return ages;
}

void BM_MinMaxCurveEval4(benchmark::State& state)
{
    MinMaxCurve curve;
    curve.mode = MinMaxCurve::Curve;
    curve.maxCurve = ThreeKeyCurve();
    curve.SetScalar(1.0f);
    if (!curve.isOptimized)
        state.SkipWithError("the three-key curve was not optimised");
    const __m128 randoms = _mm_set1_ps(0.5f);
    const std::vector<float> ages = Ages();
    std::vector<float> out(AgeCount);
    for (auto _ : state) {
        for (uint32_t i = 0; i < AgeCount; i += 4)
            _mm_storeu_ps(out.data() + i, curve.Eval4(_mm_loadu_ps(ages.data() + i), randoms));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * AgeCount);
}
BENCHMARK(BM_MinMaxCurveEval4)->Unit(benchmark::kMillisecond);

void BM_AnimationCurveEvaluateBaseline(benchmark::State& state)
{
    AnimationCurve curve = ThreeKeyCurve();
    const std::vector<float> ages = Ages();
    std::vector<float> out(AgeCount);
    for (auto _ : state) {
        for (uint32_t i = 0; i < AgeCount; ++i)
            out[i] = curve.Evaluate(ages[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * AgeCount);
}
BENCHMARK(BM_AnimationCurveEvaluateBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
