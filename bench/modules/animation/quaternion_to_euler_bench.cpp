// QuaternionToEuler over 10^6 unit quaternions in all six rotation orders, beside the
// transform's Quaternionf::ToEulerOrdered (library trigonometry) on the same inputs in the
// same run. Target: at most 0.5x the baseline.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "math/quaternion.h"
#include "modules/animation/binding/quaternion_to_euler.h"

namespace {

// Both benchmarks walk one shared input list with the same loops, six orders outside and the
// quaternions inside, so they differ only in the conversion called. Summing the y results gives
// the compiler a value it must produce, which keeps the conversions from being dropped.
constexpr int QuaternionCount = 1'000'000;

// Filled once from a fixed seed on the first call, before the timed loop, so both benchmarks see
// identical quaternions.
const std::vector<BlobFields::Float4Slot>& Inputs()
{
    static const std::vector<BlobFields::Float4Slot> inputs = [] {
        std::vector<BlobFields::Float4Slot> made(QuaternionCount);
        uint32_t state = 12345;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return float(state >> 8) / float(1 << 24) * 2.0f - 1.0f;
        };
        for (BlobFields::Float4Slot& q : made) {
            q = {next(), next(), next(), next()};
            // The small term keeps the division defined if all four draws are zero. At ordinary
            // lengths it is lost in float rounding and the result is still of unit length.
            const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) + 1e-12f;
            q = {q.x / length, q.y / length, q.z / length, q.w / length};
        }
        return made;
    }();
    return inputs;
}

void BM_QuaternionToEuler(benchmark::State& state)
{
    const std::vector<BlobFields::Float4Slot>& inputs = Inputs();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int order = 0; order < 6; ++order)
            for (const BlobFields::Float4Slot& q : inputs)
                sum += QuaternionToEuler(order, q).y;
        benchmark::DoNotOptimize(sum);
    }
    // One iteration counts 6,000,000 conversions, one per quaternion and order.
    state.SetItemsProcessed(state.iterations() * int64_t(QuaternionCount) * 6);
}
BENCHMARK(BM_QuaternionToEuler)->Unit(benchmark::kMillisecond);

void BM_Baseline_ToEulerOrdered(benchmark::State& state)
{
    const std::vector<BlobFields::Float4Slot>& inputs = Inputs();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int order = 0; order < 6; ++order)
            for (const BlobFields::Float4Slot& q : inputs)
                sum += Quaternionf::ToEulerOrdered(Quaternionf(q.x, q.y, q.z, q.w), static_cast<RotationOrder>(order)).y;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(QuaternionCount) * 6);
}
BENCHMARK(BM_Baseline_ToEulerOrdered)->Unit(benchmark::kMillisecond);

}  // namespace
