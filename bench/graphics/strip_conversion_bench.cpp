// StripToTriangles16 of a 1,000,000-index strip (a mesh-like strip with a degenerate join every
// 64 indices) beside the baseline MemcpyOfTheOutput: memcpy of the output's byte count. Target:
// at most 3 times the baseline.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics/mesh/mesh_indices.h"

namespace {

// Times strip-to-list conversion against a plain copy of equal size. Strip() builds the input
// once; CountStripTriangles gives the triangle count, from which both benchmarks derive the same
// output byte count. Buffers are allocated before the timed loops, so only the conversion or the
// copy is measured, and the two byte rates compare directly.
constexpr uint32_t StripLength = 1'000'000;

const std::vector<uint16_t>& Strip()
{
    static const std::vector<uint16_t> strip = [] {
        std::vector<uint16_t> values(StripLength);
        // Position 63 gets 62, the index just before it, so the triangles holding both collapse.
        // Values wrap at 16 bits: position 65536 gets 0.
        for (uint32_t i = 0; i < StripLength; ++i)
            values[i] = uint16_t((i % 64 == 63) ? (i - 1) & 0xFFFF : i & 0xFFFF);
        return values;
    }();
    return strip;
}

void BM_StripToTriangles16(benchmark::State& state)
{
    const std::vector<uint16_t>& strip = Strip();
    std::vector<uint16_t> out(size_t(CountStripTriangles(strip.data(), StripLength)) * 3);
    for (auto _ : state) {
        uint16_t* end = StripToTriangles16(strip.data(), StripLength, out.data());
        benchmark::DoNotOptimize(end);
        // Makes the compiler treat the written indices as observed, so the stores cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size() * sizeof(uint16_t)));
}
BENCHMARK(BM_StripToTriangles16)->Unit(benchmark::kMicrosecond);

void BM_MemcpyOfTheOutput(benchmark::State& state)
{
    const std::vector<uint16_t>& strip = Strip();
    const size_t bytes = size_t(CountStripTriangles(strip.data(), StripLength)) * 3 * sizeof(uint16_t);
    std::vector<uint8_t> source(bytes, 7);
    std::vector<uint8_t> target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpyOfTheOutput)->Unit(benchmark::kMicrosecond);

}  // namespace
