// Declaration lookups on their hit paths: VertexFormatCache::GetFormat over 64 layouts and
// VertexFormat::GetDeclaration over 64 (format, mask) keys, 8 threads sharing 10^7 lookups, each
// against a std::shared_mutex over a std::map of the same keys (the baseline). Target: at most 0.5x
// the baseline's time.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <tuple>

#include "graphics/graphics_device_access.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/null_graphics_device_impl.h"

namespace {

// Compares two lookup paths, layout to format and format plus mask to declaration, with locked
// maps under the same thread count and access pattern. The fixture, shared by all threads, holds
// the layouts, their formats, the baseline maps and a null device. Building it asks the cache for
// every layout once, so the timed format lookups find existing entries. The declaration benchmark
// also needs the device set on each thread before its loop.
constexpr uint32_t LayoutCount = 64;
constexpr int64_t TotalLookups = 10'000'000;
constexpr int ThreadCount = 8;

// Makes layouts that differ only in the second channel's stream and offset. k = 0 gives stream 0,
// offset 12; k = 31 gives stream 0, offset 136; k = 32 starts again at stream 1, offset 12. The 64
// results are therefore distinct, and the offsets fit in a byte.
void MakeLayout(uint32_t k, ChannelInfo (&out)[VertexChannel::Count])
{
    // Resets the channels not set below, so they hold the same value in every layout.
    for (ChannelInfo& channel : out)
        channel = ChannelInfo{};
    out[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    out[VertexChannel::TexCoord0] = {uint8_t(k / 32), uint8_t(12 + k % 32 * 4), VertexChannelFormat::Float32, 2};
}

struct Fixture {
    Fixture()
    {
        for (uint32_t k = 0; k < LayoutCount; ++k) {
            MakeLayout(k, layouts[k]);
            formats[k] = GetVertexFormatCache().GetFormat(layouts[k]);
            // The map key is the raw bytes of the layout, so a layout must not exceed the 32 bytes
            // of the array.
            std::memcpy(keys[k].data(), layouts[k], sizeof(layouts[k]));
            baselineFormats[keys[k]] = formats[k];
        }
    }
    ChannelInfo layouts[LayoutCount][VertexChannel::Count];
    VertexFormat* formats[LayoutCount];
    std::array<uint8_t, 32> keys[LayoutCount];
    std::shared_mutex baselineLock;
    std::map<std::array<uint8_t, 32>, VertexFormat*> baselineFormats;
    // {second format id, mask, device serial} -> declaration.
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, VertexDeclaration*> baselineDeclarations;
    NullGraphicsDevice device;
};

Fixture& Shared()
{
    // Benchmark threads may arrive here together; the language lets one build the fixture while
    // the others wait.
    static Fixture fixture;
    return fixture;
}

// Splits the total between the threads: with 8, each does 1,250,000 lookups per iteration. The
// division rounds down.
int64_t LookupsPerThread(const benchmark::State& state) { return TotalLookups / state.threads(); }

void BM_VertexFormatCacheGetFormat(benchmark::State& state)
{
    Fixture& fixture = Shared();
    VertexFormatCache& cache = GetVertexFormatCache();
    for (auto _ : state) {
        uintptr_t sum = 0;
        // 7 and 64 share no factor, so any 64 successive steps visit every layout once. The thread
        // index shifts the start: thread 0 reads 0, 7, 14 and thread 1 reads 1, 8, 15.
        for (int64_t i = 0; i < LookupsPerThread(state); ++i)
            sum += uintptr_t(cache.GetFormat(fixture.layouts[(uint64_t(i) * 7 + uint64_t(state.thread_index())) % LayoutCount]));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * LookupsPerThread(state));
}

void BM_SharedMutexMapFormatBaseline(benchmark::State& state)
{
    Fixture& fixture = Shared();
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (int64_t i = 0; i < LookupsPerThread(state); ++i) {
            // Taken anew for each lookup, so the baseline pays for the lock every time and not
            // once per loop.
            std::shared_lock<std::shared_mutex> held(fixture.baselineLock);
            sum += uintptr_t(
                fixture.baselineFormats.find(fixture.keys[(uint64_t(i) * 7 + uint64_t(state.thread_index())) % LayoutCount])
                    ->second);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * LookupsPerThread(state));
}

void BM_VertexFormatGetDeclaration(benchmark::State& state)
{
    Fixture& fixture = Shared();
    // GetDeclaration receives only a mask, so the device has to be in place on this thread before
    // the first call.
    SetThreadGraphicsDevice(&fixture.device);
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (int64_t i = 0; i < LookupsPerThread(state); ++i) {
            const uint32_t k = uint32_t((uint64_t(i) * 7 + uint64_t(state.thread_index())) % LayoutCount);
            // The shift binds tighter than the or: even k gives 0x9, odd k adds the TexCoord1 bit.
            // Each k also selects its own format, which makes 64 different pairs.
            sum += uintptr_t(fixture.formats[k]->GetDeclaration(0x9u | (k & 1u) << VertexChannel::TexCoord1));
        }
        benchmark::DoNotOptimize(sum);
    }
    // Leaves no pointer to the fixture's device behind on this thread.
    SetThreadGraphicsDevice(nullptr);
    state.SetItemsProcessed(state.iterations() * LookupsPerThread(state));
}

void BM_SharedMutexMapDeclarationBaseline(benchmark::State& state)
{
    Fixture& fixture = Shared();
    // One thread fills the map. The library holds all threads at the start of the timed loop until
    // each has arrived, so no lookup runs before the entries exist. Repeated runs assign the same
    // 64 keys again and the map does not grow.
    if (state.thread_index() == 0) {
        std::unique_lock<std::shared_mutex> held(fixture.baselineLock);
        for (uint32_t k = 0; k < LayoutCount; ++k)
            fixture.baselineDeclarations[{0, 0x9u | (k & 1u) << VertexChannel::TexCoord1, k}] = nullptr;
    }
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (int64_t i = 0; i < LookupsPerThread(state); ++i) {
            const uint32_t k = uint32_t((uint64_t(i) * 7 + uint64_t(state.thread_index())) % LayoutCount);
            std::shared_lock<std::shared_mutex> held(fixture.baselineLock);
            const auto found = fixture.baselineDeclarations.find({0, 0x9u | (k & 1u) << VertexChannel::TexCoord1, k});
            // The stored pointers are null, so each hit adds 1 and a miss adds 0, which keeps the
            // result of the search in use.
            sum += found != fixture.baselineDeclarations.end() ? uintptr_t(found->second) + 1 : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Each thread reports its own share, and the library adds the shares up.
    state.SetItemsProcessed(state.iterations() * LookupsPerThread(state));
}

BENCHMARK(BM_VertexFormatCacheGetFormat)->Threads(ThreadCount)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedMutexMapFormatBaseline)->Threads(ThreadCount)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VertexFormatGetDeclaration)->Threads(ThreadCount)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedMutexMapDeclarationBaseline)->Threads(ThreadCount)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
