// AnimationCurve::Evaluate over a 64-key curve, 10^6 evaluations at small increasing times
// (sequential playback through every segment), beside AnimationCurve::EvaluateUncached at
// the same times in the same run. Target: Evaluate at most 0.5 times EvaluateUncached.

#include <benchmark/benchmark.h>

#include <cmath>

#include "math/curves/animation_curve.h"

namespace {

constexpr int KeyCount = 64;
constexpr int EvaluationCount = 1'000'000;
constexpr float TimeStep = float(KeyCount - 1) / float(EvaluationCount);

AnimationCurve PlaybackCurve()
{
    AnimationCurve curve;
    for (int key = 0; key < KeyCount; ++key)
        curve.AddKey(Keyframe(float(key), std::sin(float(key) * 0.7f) * 3.0f));
    for (int key = 0; key < KeyCount; ++key)
        curve.SmoothTangent(key, 0.0f);
    return curve;
}

void BM_AnimationCurve_Evaluate(benchmark::State& state)
{
    AnimationCurve curve = PlaybackCurve();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int step = 0; step < EvaluationCount; ++step)
            sum += curve.Evaluate(float(step) * TimeStep);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * EvaluationCount);
}
BENCHMARK(BM_AnimationCurve_Evaluate)->Unit(benchmark::kMillisecond);

void BM_Baseline_AnimationCurve_EvaluateUncached(benchmark::State& state)
{
    const AnimationCurve curve = PlaybackCurve();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int step = 0; step < EvaluationCount; ++step)
            sum += curve.EvaluateUncached(float(step) * TimeStep);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * EvaluationCount);
}
BENCHMARK(BM_Baseline_AnimationCurve_EvaluateUncached)->Unit(benchmark::kMillisecond);

}  // namespace
