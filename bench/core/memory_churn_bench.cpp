// Eight threads churning small blocks (16 to 128 bytes): each keeps a ring of live blocks
// and replaces the oldest one per iteration. MemAlloc/MemFree under Label0 (served by the
// bucket allocator's per-thread lists) beside glibc malloc/free and mimalloc. Targets: at
// most 1.0x glibc's time (aim 0.67x) and at most 1.1x mimalloc's.
//
// mimalloc's shared library replaces malloc wherever it is linked, which would turn the
// glibc baseline into a second mimalloc run; it is opened privately instead and reached
// through its own entry points.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>

#include "bench/main_thread_memory.h"
#include "core/memory/memory_manager.h"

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

struct Mimalloc {
    void* (*allocate)(size_t) = nullptr;
    void (*free)(void*) = nullptr;
};

const Mimalloc& PrivateMimalloc()
{
    static const Mimalloc entries = [] {
        Mimalloc found;
        if (void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL)) {
            found.allocate = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_malloc"));
            found.free = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
        }
        return found;
    }();
    return entries;
}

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

void BM_BaselineMimallocChurn(benchmark::State& state)
{
    const Mimalloc& mimalloc = PrivateMimalloc();
    if (mimalloc.allocate == nullptr || mimalloc.free == nullptr) {
        state.SkipWithError("libmimalloc.so.2 (package libmimalloc2.0) is missing");
        return;
    }
    Churn(
        state, [&](uint32_t size) { return mimalloc.allocate(size); }, [&](void* block) { mimalloc.free(block); });
}
BENCHMARK(BM_BaselineMimallocChurn)
    ->Name("memory/BaselineMimallocChurn")
    ->Setup(SetUpMemory)
    ->Threads(ThreadCount)
    ->UseRealTime();

}  // namespace
