// 1 GB through a script download handler's ring with a 64 KB chunk limit, a producer thread
// writing and the consumer pumping in a tight loop; beside two memcpy passes over the same
// bytes (the producer's copy and the consumer's). Target: within 1.5x. Also: the producer's
// CPU time while the consumer sleeps for one second with the ring full (limit: under 1% of
// one core), reported as the counter ProducerCpuShare.

#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "modules/web/script_download_handler.h"
#include "modules/web/web_module.h"

namespace {

constexpr size_t TotalBytes = size_t(1) << 30;
constexpr size_t PieceBytes = size_t(16) << 10;  // what libcurl hands a write callback
constexpr uint32_t ChunkBytes = 64u << 10;

struct Sink {
    std::vector<uint8_t> chunk = std::vector<uint8_t>(ChunkBytes);
    uint64_t total = 0;
};

ScriptDownloadHandler::Delivery CopyingDelivery(Sink& sink)
{
    ScriptDownloadHandler::Delivery delivery;
    delivery.target = &sink;
    delivery.receiveData = [](void* target, const uint8_t* data, uint32_t count) {
        auto* self = static_cast<Sink*>(target);
        // The script glue's copy into the chunk array.
        std::memcpy(self->chunk.data(), data, count);
        self->total += count;
        return true;
    };
    return delivery;
}

void BM_ScriptRing_OneGigabyte(benchmark::State& state)
{
    const std::vector<uint8_t> piece(PieceBytes, 0x5A);
    for (auto _ : state) {
        ScriptDownloadHandler* handler = ScriptDownloadHandler::Create();
        Sink sink;
        handler->AttachDelivery(CopyingDelivery(sink));
        handler->SetChunkLength(ChunkBytes);
        std::thread producer([&] {
            for (size_t sent = 0; sent < TotalBytes; sent += PieceBytes)
                handler->ReceiveData(piece.data(), PieceBytes);
        });
        while (sink.total < TotalBytes)
            handler->Pump();
        producer.join();
        handler->Detach();
        handler->Release();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * TotalBytes));
}
BENCHMARK(BM_ScriptRing_OneGigabyte)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_TwoMemcpyPasses(benchmark::State& state)
{
    const std::vector<uint8_t> piece(PieceBytes, 0x5A);
    std::vector<uint8_t> ring(ScriptDownloadHandler::RequestedRingSize);
    std::vector<uint8_t> chunk(ChunkBytes);
    for (auto _ : state) {
        for (size_t sent = 0; sent < TotalBytes; sent += PieceBytes) {
            const size_t position = sent & (ring.size() - 1);
            std::memcpy(ring.data() + position, piece.data(), PieceBytes);
            std::memcpy(chunk.data(), ring.data() + position, PieceBytes);
        }
        benchmark::DoNotOptimize(chunk.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * TotalBytes));
}
BENCHMARK(BM_Baseline_TwoMemcpyPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

double ThreadCpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void BM_ScriptRing_ProducerWhileTheRingIsFull(benchmark::State& state)
{
    const std::vector<uint8_t> piece(ScriptDownloadHandler::RequestedRingSize * 2, 0x5A);
    double share = 0;
    for (auto _ : state) {
        ScriptDownloadHandler* handler = ScriptDownloadHandler::Create();
        Sink sink;
        handler->AttachDelivery(CopyingDelivery(sink));
        std::atomic<double> producerCpu{0};
        std::thread producer([&] {
            clockid_t clock{};
            pthread_getcpuclockid(pthread_self(), &clock);
            const double start = ThreadCpuSeconds(clock);
            handler->ReceiveData(piece.data(), piece.size());  // fills the ring, then waits
            producerCpu.store(ThreadCpuSeconds(clock) - start);
        });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Detaching stops the handler: the waiting producer returns.
        handler->Detach();
        producer.join();
        share = producerCpu.load() / 1.0;
        handler->Release();
    }
    state.counters["ProducerCpuShare"] = share;
}
BENCHMARK(BM_ScriptRing_ProducerWhileTheRingIsFull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
