// Matrix4x4f::Multiply over 10M products of pairs held in cache (64 pairs, 8 KB), beside
// Eigen's Matrix4f product of the same pairs in the same run, and a plain scalar column
// product. Target: Multiply at most 1.1 times Eigen's product.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "math/matrix4x4.h"

#if defined(ENGINE_BENCH_WITH_EIGEN)
#include <Eigen/Core>
#endif

namespace {

constexpr int PairCount = 64;
constexpr int64_t ProductCount = 10'000'000;

// Deterministic, well-conditioned values (no denormals, no infinities after many products:
// each product only reads the fixed inputs).
float SampleValue(int pair, int element) { return std::sin(float(pair * 16 + element) * 0.37f) * 1.5f; }

struct EnginePairs {
    std::vector<Matrix4x4f> a = std::vector<Matrix4x4f>(PairCount);
    std::vector<Matrix4x4f> b = std::vector<Matrix4x4f>(PairCount);
    std::vector<Matrix4x4f> out = std::vector<Matrix4x4f>(PairCount);

    EnginePairs()
    {
        for (int pair = 0; pair < PairCount; ++pair)
            for (int element = 0; element < 16; ++element) {
                a[pair].data[element] = SampleValue(pair, element);
                b[pair].data[element] = SampleValue(pair + PairCount, element);
            }
    }
};

void BM_Matrix4x4f_Multiply(benchmark::State& state)
{
    EnginePairs pairs;
    int pair = 0;
    for (auto _ : state) {
        Matrix4x4f::Multiply(pairs.a[pair], pairs.b[pair], pairs.out[pair]);
        benchmark::DoNotOptimize(pairs.out[pair]);
        pair = (pair + 1) & (PairCount - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Matrix4x4f_Multiply)->Iterations(ProductCount);

void BM_Baseline_ScalarColumnProduct(benchmark::State& state)
{
    EnginePairs pairs;
    int pair = 0;
    for (auto _ : state) {
        const float* a = pairs.a[pair].data;
        const float* b = pairs.b[pair].data;
        float* out = pairs.out[pair].data;
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row)
                out[column * 4 + row] = a[row] * b[column * 4] + a[4 + row] * b[column * 4 + 1] +
                                        a[8 + row] * b[column * 4 + 2] + a[12 + row] * b[column * 4 + 3];
        benchmark::DoNotOptimize(pairs.out[pair]);
        pair = (pair + 1) & (PairCount - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_ScalarColumnProduct)->Iterations(ProductCount);

#if defined(ENGINE_BENCH_WITH_EIGEN)
void BM_Baseline_EigenMatrix4fProduct(benchmark::State& state)
{
    // Eigen's default storage is column-major too, so the pairs hold the same numbers.
    std::vector<Eigen::Matrix4f> a(PairCount), b(PairCount), out(PairCount);
    for (int pair = 0; pair < PairCount; ++pair)
        for (int element = 0; element < 16; ++element) {
            a[pair].data()[element] = SampleValue(pair, element);
            b[pair].data()[element] = SampleValue(pair + PairCount, element);
        }
    int pair = 0;
    for (auto _ : state) {
        out[pair].noalias() = a[pair] * b[pair];
        benchmark::DoNotOptimize(out[pair]);
        pair = (pair + 1) & (PairCount - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_EigenMatrix4fProduct)->Iterations(ProductCount);
#endif

}  // namespace
