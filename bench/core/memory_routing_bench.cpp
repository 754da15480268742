// MemAlloc/MemFree with LabelNewDelete through the label table, beside calling that label's
// allocator directly. Target: routing adds at most 10%.
#include <benchmark/benchmark.h>

#include "bench/main_thread_memory.h"
#include "core/memory/memory_manager.h"

namespace {

// Times the same 64-byte allocate and free pair by two routes: MemAlloc and MemFree, which are
// given the label on each call, and the allocator found for that label beforehand. The difference
// between the two times is the cost of routing.
constexpr size_t BlockSize = 64;

void BM_MemAllocFreeLabel8(benchmark::State& state)
{
    EnsureMainThreadMemory();
    for (auto _ : state) {
        void* block = MemAlloc(BlockSize, 16, LabelNewDelete, 0);
        benchmark::DoNotOptimize(block);
        MemFree(block, LabelNewDelete);
    }
}
BENCHMARK(BM_MemAllocFreeLabel8)->Name("memory/MemAllocFreeLabel8");

void BM_BaselineLabel8AllocatorDirect(benchmark::State& state)
{
    EnsureMainThreadMemory();
    // Looked up once before the loop, so the timed part holds just the two allocator calls.
    AllocatorBase* allocator = MemoryManager::Get().AllocatorForLabel(LabelNewDelete);
    for (auto _ : state) {
        void* block = allocator->Allocate(BlockSize, 16);
        benchmark::DoNotOptimize(block);
        allocator->Deallocate(block);
    }
}
BENCHMARK(BM_BaselineLabel8AllocatorDirect)->Name("memory/BaselineLabel8AllocatorDirect");

}  // namespace
