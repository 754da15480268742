// LabelTempThread allocate/free pairs on one thread, beside a raw bump pointer over a static
// buffer and glibc malloc/free. Target: at most 2x the bump pointer, no slower than malloc.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "bench/main_thread_memory.h"
#include "core/memory/memory_manager.h"

namespace {

// Times allocate and free pairs for the sizes 16, 32, 64, 128 and 256 by three routes: MemAlloc
// with the thread's temporary label, an offset moved over a static buffer, and malloc. A block is
// freed before the next is allocated, so no more than one is live at a time.
void BM_Label1AllocFreePair(benchmark::State& state)
{
    EnsureMainThreadMemory();
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* block = MemAlloc(size, 16, LabelTempThread, 0);
        benchmark::DoNotOptimize(block);
        MemFree(block, LabelTempThread);
    }
}
BENCHMARK(BM_Label1AllocFreePair)->Name("memory/Label1AllocFreePair")->RangeMultiplier(2)->Range(16, 256);

alignas(16) unsigned char bumpBuffer[1 << 16];
size_t bumpOffset = 0;

void BM_BaselineBumpPointerPair(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        const size_t start = bumpOffset;
        void* block = bumpBuffer + start;
        // Rounds the size up to a multiple of 16 to keep the next block aligned: 16 stays 16, and
        // 20 would become 32.
        bumpOffset = start + ((size + 15) & ~size_t(15));
        benchmark::DoNotOptimize(block);
        // Putting the offset back frees the block. Each iteration thus starts at the same place,
        // and the buffer can't run out however many iterations there are.
        bumpOffset = start;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BaselineBumpPointerPair)->Name("memory/BaselineBumpPointerPair")->RangeMultiplier(2)->Range(16, 256);

void BM_BaselineMallocFreePair(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* block = std::malloc(size);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(BM_BaselineMallocFreePair)->Name("memory/BaselineMallocFreePair")->RangeMultiplier(2)->Range(16, 256);

}  // namespace
