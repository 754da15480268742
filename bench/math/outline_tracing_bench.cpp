// Outline tracing: CornerGrid::FromAlpha of both grids plus OutlineTracer::NextContour until
// the work grid is exhausted, with no simplification, on a 1024 x 1024 sprite holding a
// filled disc; beside one linear pass that counts the pixels above the threshold, in the
// same run. Target: tracing at most 8 times the baseline.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "math/polygons/corner_grid.h"
#include "math/polygons/outline_tracer.h"

namespace {

constexpr int32_t Size = 1024;
constexpr uint8_t Threshold = 0;

const std::vector<uint8_t>& DiscPixels()
{
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> rgba(size_t(Size) * Size * 4, 0);
        const int32_t centre = Size / 2;
        const int32_t radius = Size * 2 / 5;
        for (int32_t y = 0; y < Size; ++y)
            for (int32_t x = 0; x < Size; ++x)
                if ((x - centre) * (x - centre) + (y - centre) * (y - centre) < radius * radius)
                    rgba[(size_t(y) * Size + size_t(x)) * 4 + 3] = 255;
        return rgba;
    }();
    return pixels;
}

void BM_OutlineTracing(benchmark::State& state)
{
    const std::vector<uint8_t>& pixels = DiscPixels();
    int contours = 0;
    for (auto _ : state) {
        CornerGrid solid;
        CornerGrid work;
        solid.FromAlpha(pixels.data(), Size, Size, Threshold, 0);
        work.FromAlpha(pixels.data(), Size, Size, Threshold, 0);
        OutlinePath points(LabelCoreRecords);
        uint32_t scanFrom = 0;
        int32_t sign = 0;
        float area = 0.0f;
        contours = 0;
        while (OutlineTracer::NextContour(solid, work, scanFrom, points, sign, area))
            ++contours;
        benchmark::DoNotOptimize(area);
    }
    state.counters["contours"] = double(contours);
}
BENCHMARK(BM_OutlineTracing)->Unit(benchmark::kMillisecond);

void BM_Baseline_CountPixelsAboveThreshold(benchmark::State& state)
{
    const std::vector<uint8_t>& pixels = DiscPixels();
    for (auto _ : state) {
        uint32_t count = 0;
        for (size_t p = 0; p < size_t(Size) * Size; ++p)
            count += pixels[p * 4 + 3] > Threshold ? 1u : 0u;
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_Baseline_CountPixelsAboveThreshold)->Unit(benchmark::kMillisecond);

}  // namespace
