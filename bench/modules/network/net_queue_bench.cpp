// NetQueue across two threads: 10^7 pointer payloads from a producer thread to a consumer
// thread. Baseline: boost::lockfree::spsc_queue of capacity 1024 doing the same. Target: at
// most 1.3 times its time.

#include <benchmark/benchmark.h>

#include <boost/lockfree/spsc_queue.hpp>
#include <thread>

#include "modules/network/transport/net_queue.h"

namespace {

// Times how fast pointer-sized values cross from a second thread to the benchmark thread. Each
// iteration builds a new queue, starts a producer, empties the queue on the calling thread and
// joins, so thread start and join are inside the measured time.
constexpr uintptr_t Payloads = 10000000;

void BM_NetQueueTwoThreads(benchmark::State& state)
{
    for (auto _ : state) {
        NetQueue queue(16);
        std::thread producer([&queue] {
            // Counting from 1 keeps null out of the queue; the values are plain numbers cast to
            // pointers and are not dereferenced.
            for (uintptr_t i = 1; i <= Payloads; ++i)
                queue.Push(reinterpret_cast<void*>(i));
        });
        uintptr_t sum = 0;
        // An unsuccessful Pop just spins, and only a successful one is counted, so the loop ends
        // after exactly Payloads values.
        for (uintptr_t taken = 0; taken < Payloads;) {
            void* payload = nullptr;
            if (queue.Pop(payload)) {
                sum += reinterpret_cast<uintptr_t>(payload);
                ++taken;
            }
        }
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * Payloads));
}
BENCHMARK(BM_NetQueueTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BoostSpscQueueTwoThreads(benchmark::State& state)
{
    for (auto _ : state) {
        boost::lockfree::spsc_queue<void*, boost::lockfree::capacity<1024>> queue;
        std::thread producer([&queue] {
            // push returns false while the ring is full, so the same value is retried; a dropped
            // one would leave the consumer looping for a payload that never comes.
            for (uintptr_t i = 1; i <= Payloads; ++i)
                while (!queue.push(reinterpret_cast<void*>(i))) {
                }
        });
        uintptr_t sum = 0;
        for (uintptr_t taken = 0; taken < Payloads;) {
            void* payload = nullptr;
            if (queue.pop(payload)) {
                sum += reinterpret_cast<uintptr_t>(payload);
                ++taken;
            }
        }
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * Payloads));
}
BENCHMARK(BM_BoostSpscQueueTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
