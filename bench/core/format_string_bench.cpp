#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

#include "core/format_string.h"

static void BM_FormatString(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatString("%s %d %d %d", "Texture could not be loaded", 12, 345, 6789));
}
BENCHMARK(BM_FormatString);

static void BM_BaselineSnprintfToStdString(benchmark::State& state)
{
    for (auto _ : state) {
        char buffer[256];
        std::snprintf(buffer, sizeof(buffer), "%s %d %d %d", "Texture could not be loaded", 12, 345, 6789);
        std::string text(buffer);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_BaselineSnprintfToStdString);
