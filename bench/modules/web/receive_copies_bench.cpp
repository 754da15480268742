// Copies per body byte of the receive buffer: the bytes written into it plus the bytes its
// growths moved (whenever a growth returned a new address), over the body size, for the
// 200 MB body with a length and chunked without one. Baseline: the physical minimum, one
// memcpy of each byte into a buffer of the final size. Targets: exactly 1 with a length,
// at most 2 without.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/modules/web/web_bench_server.h"
#include "modules/web/web_request.h"

namespace {

void Download(benchmark::State& state, const char* path)
{
    const std::string url = WebBenchServer().Url(path);
    double copies = 0;
    for (auto _ : state) {
        WebRequest* request = WebRequest::Create(url.c_str(), nullptr, 0, {});
        request->Wait();
        if (request->Result() != 0 || request->Size() != WebBenchBodyBytes)
            state.SkipWithError("the download did not complete");
        copies = double(request->BytesWritten() + request->BytesMovedByGrowth()) / double(WebBenchBodyBytes);
        request->Release();
    }
    state.counters["copies_per_byte"] = copies;
    state.SetBytesProcessed(int64_t(state.iterations() * WebBenchBodyBytes));
}

void BM_WebRequest_CopiesWithLength(benchmark::State& state) { Download(state, "/length"); }
BENCHMARK(BM_WebRequest_CopiesWithLength)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WebRequest_CopiesChunked(benchmark::State& state) { Download(state, "/chunked"); }
BENCHMARK(BM_WebRequest_CopiesChunked)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_OneCopyPerByte(benchmark::State& state)
{
    const std::vector<char> source(WebBenchBodyBytes, 'w');
    std::vector<char> destination(WebBenchBodyBytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
    }
    state.counters["copies_per_byte"] = 1.0;
    state.SetBytesProcessed(int64_t(state.iterations() * WebBenchBodyBytes));
}
BENCHMARK(BM_Baseline_OneCopyPerByte)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
