// FormatString of a typical report line (a text and three integers) beside the plain way of
// doing the same: snprintf into a stack buffer, then a std::string of the result.
// Target: FormatString at most 1.5 times the baseline.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/main_thread_memory.h"
#include "core/text/format_string.h"

namespace {

constexpr const char* ReportLineFormat = "Texture '%s' could not be loaded: %d x %d, %d mip levels";
constexpr const char* ReportLineName = "Assets/Textures/Ground.png";

void BM_FormatString_ReportLine(benchmark::State& state)
{
    // The strings come from the memory manager as start-up leaves it, not from the bootstrap
    // heap that serves before it.
    EnsureMainThreadMemory();
    int width = 1024;
    for (auto _ : state) {
        CoreString line = FormatString(ReportLineFormat, ReportLineName, width, 512, 11);
        benchmark::DoNotOptimize(line.data());
        benchmark::DoNotOptimize(width);
    }
}
BENCHMARK(BM_FormatString_ReportLine);

void BM_Baseline_SnprintfStackBufferToStdString(benchmark::State& state)
{
    int width = 1024;
    for (auto _ : state) {
        char buffer[256];
        const int length = std::snprintf(buffer, sizeof(buffer), ReportLineFormat, ReportLineName, width, 512, 11);
        std::string line(buffer, static_cast<size_t>(length));
        benchmark::DoNotOptimize(line.data());
        benchmark::DoNotOptimize(width);
    }
}
BENCHMARK(BM_Baseline_SnprintfStackBufferToStdString);

}  // namespace
