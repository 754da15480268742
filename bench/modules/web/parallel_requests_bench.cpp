// Sixteen script requests of 20 MB each from the loopback test server, with buffer handlers,
// run at once on the module's job queue, from the first Send to the last completion; beside
// sixteen threads that each run a minimal libcurl transfer into a fresh buffer of the body's
// size (the same first-touch cost). Target: within 1.1x the baseline's time.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/main_thread_memory.h"
#include "modules/web/buffer_download_handler.h"
#include "modules/web/http_request.h"
#include "modules/web/http_request_operation.h"
#include "modules/web/web_module.h"
#include "tests/modules/web/http_test_server.h"

namespace {

constexpr size_t BodyBytes = size_t(20) * 1000 * 1000;
constexpr int RequestCount = 16;

// Started by the first call and shared by both benchmarks. It is never deleted, so it serves until
// the process ends. Both callers ask for the URL before their loops, which keeps the start and the
// making of the body out of the timing.
HttpTest::Server& Server()
{
    static HttpTest::Server* server = [] {
        HttpTest::ClearProxyVariables();
        auto* made = new HttpTest::Server();
        HttpTest::Route route;
        route.body = std::make_shared<const std::string>(BodyBytes, 'p');
        made->SetRoute("/twenty", route);
        return made;
    }();
    return *server;
}

void BM_HttpRequest_SixteenParallelDownloads(benchmark::State& state)
{
    EnsureMainThreadMemory();
    // Google Benchmark may call this function several times while it settles on an iteration
    // count.
    if (!WebModule::IsInitialised())
        WebModule::Initialise();
    WebModule::CreateJobQueue();
    const std::string url = Server().Url("/twenty");
    for (auto _ : state) {
        HttpRequest* requests[RequestCount];
        BufferDownloadHandler* handlers[RequestCount];
        HttpRequestOperation* operations[RequestCount];
        for (int i = 0; i < RequestCount; ++i) {
            requests[i] = HttpRequest::Create();
            requests[i]->SetUrl(url.c_str());
            handlers[i] = BufferDownloadHandler::Create();
            requests[i]->SetDownloadHandler(handlers[i]);
            // The URL and handler are set before this, as the transfer may start at once, while
            // later requests are still being made.
            operations[i] = requests[i]->Send();
        }
        // Waiting in order still ends with the slowest request, since operations that finished
        // earlier pass straight through. The polling can notice the end about one sleep late,
        // which is little beside 320 MB of transfers.
        for (HttpRequestOperation* operation : operations)
            while (!operation->IsDone())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.PauseTiming();
        // Results and sizes are read before the references are dropped, and both happen off the
        // clock.
        for (int i = 0; i < RequestCount; ++i) {
            if (requests[i]->Result() != 0 || handlers[i]->DataSize() != BodyBytes)
                state.SkipWithError("a download did not complete");
            operations[i]->Release();
            requests[i]->Release();
            handlers[i]->Release();
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BodyBytes) * RequestCount);
}
BENCHMARK(BM_HttpRequest_SixteenParallelDownloads)->Unit(benchmark::kMillisecond)->UseRealTime();

struct FreshBuffer {
    char* data = nullptr;
    size_t size = 0;
};

size_t WriteFresh(char* data, size_t size, size_t count, void* userData)
{
    auto* buffer = static_cast<FreshBuffer*>(userData);
    const size_t n = size * count;
    // Returning fewer bytes than were offered makes libcurl end the transfer with a write error.
    // With 19,990,000 bytes stored, 10,000 fit, so a piece of 16,384 is refused whole. The size
    // never passes BodyBytes, so the subtraction cannot wrap.
    if (n > BodyBytes - buffer->size)
        return 0;
    std::memcpy(buffer->data + buffer->size, data, n);
    buffer->size += n;
    return n;
}

void BM_Baseline_SixteenCurlThreads(benchmark::State& state)
{
    const std::string url = Server().Url("/twenty");
    for (auto _ : state) {
        std::vector<std::thread> threads;
        // Sized before any thread starts and not resized, so the pointers given to libcurl stay
        // valid. Each thread writes only its own element, which needs no lock.
        std::vector<FreshBuffer> buffers(RequestCount);
        for (int i = 0; i < RequestCount; ++i)
            threads.emplace_back([&, i] {
                // Allocated without being filled, so the first touch of its pages falls to
                // WriteFresh, inside the timed part.
                buffers[i].data = static_cast<char*>(std::malloc(BodyBytes));
                CURL* handle = curl_easy_init();
                curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
                curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
                curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteFresh);
                curl_easy_setopt(handle, CURLOPT_WRITEDATA, &buffers[i]);
                // The result is not looked at here; a failed or short transfer shows as a wrong
                // size after the join.
                curl_easy_perform(handle);
                curl_easy_cleanup(handle);
            });
        // The joins must come before the sizes are read and the buffers freed, and they end the
        // timed part.
        for (std::thread& thread : threads)
            thread.join();
        state.PauseTiming();
        for (FreshBuffer& buffer : buffers) {
            if (buffer.size != BodyBytes)
                state.SkipWithError("a baseline download did not complete");
            std::free(buffer.data);
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BodyBytes) * RequestCount);
}
BENCHMARK(BM_Baseline_SixteenCurlThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
