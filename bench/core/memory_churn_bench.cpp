// Eight threads churning small blocks (16 to 128 bytes): each keeps a ring of live blocks
// and replaces the oldest one per iteration. MemAlloc/MemFree under Label0 (served by the
// lock-free bucket allocator) beside glibc malloc/free. Target: at most 1.0x glibc.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "core/memory/memory_manager.h"
#include "memory_bench_support.h"

namespace {

constexpr int ThreadCount = 8;
constexpr uint32_t RingSize = 64;
constexpr uint32_t SizeCount = 256;

// Sizes 16 to 128 in a fixed pseudo-random order, the same for both allocators.
const std::array<uint32_t, SizeCount> churnSizes = [] {
    std::array<uint32_t, SizeCount> sizes{};
    uint32_t state = 2463534242u;
    for (uint32_t& size : sizes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        size = 16 + state % 113;
    }
    return sizes;
}();

template <class Allocate, class Free>
void Churn(benchmark::State& state, Allocate allocate, Free free)
{
    void* ring[RingSize];
    uint32_t next = static_cast<uint32_t>(state.thread_index()) * 37;
    for (void*& block : ring)
        block = allocate(churnSizes[next++ % SizeCount]);
    uint32_t slot = 0;
    for (auto _ : state) {
        free(ring[slot]);
        ring[slot] = allocate(churnSizes[next++ % SizeCount]);
        benchmark::DoNotOptimize(ring[slot]);
        slot = (slot + 1) % RingSize;
    }
    for (void* block : ring)
        free(block);
    state.SetItemsProcessed(state.iterations());
}

void SetUpMemory(const benchmark::State&) { EnsureMainThreadMemory(); }

void BM_MemAllocChurnLabel0(benchmark::State& state)
{
    Churn(
        state, [](uint32_t size) { return MemAlloc(size, 16, Label0, 0); },
        [](void* block) { MemFree(block, Label0); });
}
BENCHMARK(BM_MemAllocChurnLabel0)
    ->Name("memory/MemAllocChurnLabel0")
    ->Setup(SetUpMemory)
    ->Threads(ThreadCount)
    ->UseRealTime();

void BM_BaselineGlibcMallocChurn(benchmark::State& state)
{
    Churn(
        state, [](uint32_t size) { return std::malloc(size); }, [](void* block) { std::free(block); });
}
BENCHMARK(BM_BaselineGlibcMallocChurn)
    ->Name("memory/BaselineGlibcMallocChurn")
    ->Setup(SetUpMemory)
    ->Threads(ThreadCount)
    ->UseRealTime();

}  // namespace
