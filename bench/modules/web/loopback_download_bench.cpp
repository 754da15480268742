// One 200 MB download with a content length from the loopback test server, from
// WebRequest::Create to the end of WebRequest::Wait, beside the curl command-line tool
// fetching the same URL to /dev/null as a child process. Target: at least 0.9x the tool's
// throughput. The tool writes to /dev/null: it neither copies the body nor touches 200 MB of
// new memory. Two more baselines run libcurl with the same receive buffer, copying into a
// fresh buffer of the body's size and into one touched beforehand, to tell those costs apart.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <vector>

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
        // Unmapping the 200 MB buffer comes after Wait, outside what is measured.
        state.PauseTiming();
        request->Release();
        state.ResumeTiming();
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

struct ReceiveBuffer {
    char* data = nullptr;
    size_t size = 0;
    size_t capacity = WebBenchBodyBytes;
};

size_t WriteIntoBuffer(char* data, size_t size, size_t count, void* userData)
{
    auto* buffer = static_cast<ReceiveBuffer*>(userData);
    const size_t n = size * count;
    if (n > buffer->capacity - buffer->size)
        return 0;
    std::memcpy(buffer->data + buffer->size, data, n);
    buffer->size += n;
    return n;
}

// One libcurl download of the body into buffer, with the tool's receive buffer size.
bool DownloadInto(const std::string& url, ReceiveBuffer& buffer)
{
    CURL* handle = curl_easy_init();
    if (handle == nullptr)
        return false;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, WebRequest::ReceiveBufferSize);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &buffer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteIntoBuffer);
    const bool complete = curl_easy_perform(handle) == CURLE_OK && buffer.size == WebBenchBodyBytes;
    curl_easy_cleanup(handle);
    return complete;
}

// The least a client that keeps the body pays: one copy into 200 MB of new memory, whose
// first touch faults every page in.
void BM_Baseline_LibcurlIntoFreshBuffer(benchmark::State& state)
{
    const std::string url = WebBenchServer().Url("/length");
    for (auto _ : state) {
        ReceiveBuffer buffer;
        buffer.data = static_cast<char*>(std::malloc(buffer.capacity));
        if (buffer.data == nullptr || !DownloadInto(url, buffer))
            state.SkipWithError("the download did not complete");
        state.PauseTiming();
        std::free(buffer.data);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * WebBenchBodyBytes));
}
BENCHMARK(BM_Baseline_LibcurlIntoFreshBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same copy into one buffer touched before the loop: the difference to the fresh
// buffer is the cost of faulting the pages in.
void BM_Baseline_LibcurlIntoTouchedBuffer(benchmark::State& state)
{
    const std::string url = WebBenchServer().Url("/length");
    std::vector<char> storage(WebBenchBodyBytes, 0);
    for (auto _ : state) {
        ReceiveBuffer buffer;
        buffer.data = storage.data();
        if (!DownloadInto(url, buffer))
            state.SkipWithError("the download did not complete");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * WebBenchBodyBytes));
}
BENCHMARK(BM_Baseline_LibcurlIntoTouchedBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
