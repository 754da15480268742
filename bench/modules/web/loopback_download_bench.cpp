// One 200 MB download with a content length from the loopback test server, from
// WebRequest::Create to the end of WebRequest::Wait, beside the curl command-line tool
// fetching the same URL to /dev/null as a child process. Target: at least 0.9x the tool's
// throughput.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include "bench/modules/web/web_bench_server.h"
#include "modules/web/web_request.h"

extern char** environ;

namespace {

void BM_WebRequest_LoopbackDownload(benchmark::State& state)
{
    const std::string url = WebBenchServer().Url("/length");
    for (auto _ : state) {
        WebRequest* request = WebRequest::Create(url.c_str(), nullptr, 0, {});
        request->Wait();
        if (request->Result() != 0 || request->Size() != WebBenchBodyBytes)
            state.SkipWithError("the download did not complete");
        request->Release();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * WebBenchBodyBytes));
}
BENCHMARK(BM_WebRequest_LoopbackDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_CurlTool(benchmark::State& state)
{
    std::string url = WebBenchServer().Url("/length");
    char tool[] = "curl";
    char quiet[] = "-s";
    char output[] = "-o";
    char devNull[] = "/dev/null";
    char* arguments[] = {tool, quiet, output, devNull, url.data(), nullptr};
    for (auto _ : state) {
        pid_t child = 0;
        int status = 0;
        if (posix_spawnp(&child, tool, nullptr, nullptr, arguments, environ) != 0 ||
            waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the curl tool failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * WebBenchBodyBytes));
}
BENCHMARK(BM_Baseline_CurlTool)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
