// The whole-map height read through the script binding against the native read it calls, on
// the installed Mono.
//
// Binding: 10 calls of TerrainData.GetHeights(0, 0, 513, 513) from a C# loop: the native call's
// boundary, the rectangle check, a new managed float[513, 513] and the heightmap's read into it.
// Baseline: 10 calls of Heightmap::GetHeights of the same rectangle into a C++ buffer. Target: at
// most 1.1 times. The same pair runs over a 257 x 257 map too. Beside them, the shares of a
// call: BM_NewFloatArraysInCSharp allocates the result arrays alone in the same C# loop (the
// runtime's own share: it takes each large array as a fresh mapping from the system and leaves
// its pages untouched), BM_FillNewFloatArraysInCSharp also writes every element from C#,
// BM_HeightmapGetHeightsIntoFreshMapping reads into a new mapping of the result's size per
// call (BM_HeightmapGetHeightsIntoPopulatedFreshMapping populates it first, as the binding
// does: its native work whole), and BM_TouchEveryPageOfAFreshMapping only writes one byte in
// each page of one: the system's cost of first-touched pages, with no copy.
// Mono starts once, for the whole binary.

#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "bench/mono_bench_scripts.h"
#include "core/memory/fresh_page_population.h"
#include "modules/terrain/bindings/terrain_bindings.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/terrain_module.h"
#include "objects/object_system.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"
#include "scripting/script_wrapper.h"

namespace {

constexpr int32_t LargeSide = 513;
constexpr int32_t SmallSide = 257;
constexpr int32_t CallsPerIteration = 10;

// A slope along x and a ridge along z, so that every sample differs from its neighbours.
TerrainData* MakeData(int32_t side)
{
    auto* data = static_cast<TerrainData*>(ProduceObject(&TerrainData::typeRecord, 0, Label50, CreateMode::Normal));
    if (data == nullptr)
        return nullptr;
    data->heightmap.SetResolution(side);
    if (data->heightmap.GetWidth() != side)
        return nullptr;
    std::vector<float> heights(size_t(side) * size_t(side));
    for (int32_t z = 0; z < side; ++z)
        for (int32_t x = 0; x < side; ++x)
            heights[size_t(z) * size_t(side) + size_t(x)] = float(x) / float(side) * 0.5f + float(z % 7) / 14.0f;
    data->heightmap.SetHeights(0, 0, side, side, heights.data(), false);
    return data;
}

struct TerrainBindingScene {
    ScriptClassPtr loops = nullptr;
    TerrainData* large = nullptr;
    TerrainData* small = nullptr;
    ScriptObjectPtr largeWrapper = nullptr;
    ScriptObjectPtr smallWrapper = nullptr;
    bool ready = false;
    const char* failure = "the script runtime did not start";

    TerrainBindingScene()
    {
        StartScriptingObjectSystem(&TerrainModule::RegisterClasses);
        ScriptImagePtr user = StartMonoWithBenchAssembly("engine-terrain-binding-bench", "EngineBenchTerrain.dll", failure);
        if (user == nullptr)
            return;
        ScriptCore::Get()->RebuildNativeClassIndex();
        TerrainBindings::RegisterAll();

        large = MakeData(LargeSide);
        small = MakeData(SmallSide);
        failure = "the terrain data was not made";
        if (large == nullptr || small == nullptr)
            return;
        largeWrapper = ScriptObject::GetOrCreateWrapper(large);
        smallWrapper = ScriptObject::GetOrCreateWrapper(small);
        loops = GetScriptRuntimeApi().FindClass(user, "EngineBench.Terrain", "Loops");
        failure = "the loops class or a wrapper is missing";
        ready = loops != nullptr && largeWrapper != nullptr && smallWrapper != nullptr;
    }

    // The loop's sum; NaN when it raised.
    float RunLoop(const char* method, int32_t side, int32_t count)
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(loops, method));
        if (std::strcmp(method, "ReadHeights") == 0)
            invocation.PushObject(side == LargeSide ? largeWrapper : smallWrapper);
        else
            invocation.PushInt(side);
        invocation.PushInt(count);
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr boxed = invocation.Invoke(&exception);
        if (exception != nullptr || boxed == nullptr)
            return __builtin_nanf("");
        float sum = 0.0f;
        std::memcpy(&sum, ScriptLayoutBoxedValue(GetScriptObjectLayout(), boxed), sizeof(sum));
        return sum;
    }
};

// An anonymous private mapping for one call, unmapped at the end of its scope; data is null
// when the system refused it.
struct FreshMapping {
    void* data = nullptr;
    size_t bytes = 0;

    explicit FreshMapping(size_t size) : bytes(size)
    {
        void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data = mapped == MAP_FAILED ? nullptr : mapped;
    }
    ~FreshMapping()
    {
        if (data != nullptr)
            munmap(data, bytes);
    }
    FreshMapping(const FreshMapping&) = delete;
    FreshMapping& operator=(const FreshMapping&) = delete;
};

TerrainBindingScene& TheScene()
{
    static TerrainBindingScene scene;
    return scene;
}

// The ready scene, or nullptr once the benchmark is marked failed with the reason it is not.
TerrainBindingScene* ReadyScene(benchmark::State& state)
{
    TerrainBindingScene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError(scene.failure);
        return nullptr;
    }
    return &scene;
}

// The C# loop of CallsPerIteration calls per iteration over the side of the benchmark's argument;
// a loop that raised or whose sum is not positive fails the benchmark with the given reason.
void RunScriptLoop(benchmark::State& state, const char* method, const char* failure)
{
    TerrainBindingScene* scene = ReadyScene(state);
    if (scene == nullptr)
        return;
    const int32_t side = int32_t(state.range(0));
    for (auto _ : state) {
        const float sum = scene->RunLoop(method, side, CallsPerIteration);
        if (!(sum > 0.0f)) {
            state.SkipWithError(failure);
            return;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CallsPerIteration);
}

void BM_GetHeightsThroughTheBinding(benchmark::State& state)
{
    RunScriptLoop(state, "ReadHeights", "the loop raised or read no heights");
}
BENCHMARK(BM_GetHeightsThroughTheBinding)->Arg(LargeSide)->Arg(SmallSide)->Unit(benchmark::kMicrosecond);

void BM_NewFloatArraysInCSharp(benchmark::State& state) { RunScriptLoop(state, "NewArrays", "the loop raised"); }
BENCHMARK(BM_NewFloatArraysInCSharp)->Arg(LargeSide)->Arg(SmallSide)->Unit(benchmark::kMicrosecond);

void BM_FillNewFloatArraysInCSharp(benchmark::State& state)
{
    RunScriptLoop(state, "FillNewArrays", "the loop raised");
}
BENCHMARK(BM_FillNewFloatArraysInCSharp)->Arg(LargeSide)->Arg(SmallSide)->Unit(benchmark::kMicrosecond);

void BM_Baseline_HeightmapGetHeightsIntoCppBuffer(benchmark::State& state)
{
    TerrainBindingScene* scene = ReadyScene(state);
    if (scene == nullptr)
        return;
    const int32_t side = int32_t(state.range(0));
    const Heightmap& heightmap = (side == LargeSide ? scene->large : scene->small)->heightmap;
    std::vector<float> buffer(size_t(side) * size_t(side));
    for (auto _ : state) {
        float sum = 0.0f;
        for (int32_t i = 0; i < CallsPerIteration; ++i) {
            heightmap.GetHeights(0, 0, side, side, buffer.data());
            benchmark::ClobberMemory();
            sum += buffer[size_t(side / 2) * size_t(side) + size_t(side / 2)];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CallsPerIteration);
}
BENCHMARK(BM_Baseline_HeightmapGetHeightsIntoCppBuffer)->Arg(LargeSide)->Arg(SmallSide)->Unit(benchmark::kMicrosecond);

// A fresh private mapping of the result's size per call, as the runtime gives a result this
// large, freed after the read: the baseline's copy plus the system's cost of first-touched
// pages, faulted one by one or populated first in one request as the binding does.
void ReadIntoFreshMappings(benchmark::State& state, bool populate)
{
    TerrainBindingScene* scene = ReadyScene(state);
    if (scene == nullptr)
        return;
    const int32_t side = int32_t(state.range(0));
    const Heightmap& heightmap = (side == LargeSide ? scene->large : scene->small)->heightmap;
    const size_t bytes = size_t(side) * size_t(side) * sizeof(float);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int32_t i = 0; i < CallsPerIteration; ++i) {
            FreshMapping mapping(bytes);
            if (mapping.data == nullptr) {
                state.SkipWithError("mmap failed");
                return;
            }
            if (populate)
                PopulateFreshPages(mapping.data, bytes);
            heightmap.GetHeights(0, 0, side, side, static_cast<float*>(mapping.data));
            benchmark::ClobberMemory();
            sum += static_cast<const float*>(mapping.data)[size_t(side / 2) * size_t(side) + size_t(side / 2)];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CallsPerIteration);
}

void BM_HeightmapGetHeightsIntoFreshMapping(benchmark::State& state) { ReadIntoFreshMappings(state, false); }
BENCHMARK(BM_HeightmapGetHeightsIntoFreshMapping)->Arg(LargeSide)->Arg(SmallSide)->Unit(benchmark::kMicrosecond);

void BM_HeightmapGetHeightsIntoPopulatedFreshMapping(benchmark::State& state) { ReadIntoFreshMappings(state, true); }
BENCHMARK(BM_HeightmapGetHeightsIntoPopulatedFreshMapping)
    ->Arg(LargeSide)
    ->Arg(SmallSide)
    ->Unit(benchmark::kMicrosecond);

// The same mappings with one store per page and no read: the system's share alone.
void BM_TouchEveryPageOfAFreshMapping(benchmark::State& state)
{
    const int32_t side = int32_t(state.range(0));
    const size_t bytes = size_t(side) * size_t(side) * sizeof(float);
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    for (auto _ : state) {
        for (int32_t i = 0; i < CallsPerIteration; ++i) {
            FreshMapping mapping(bytes);
            if (mapping.data == nullptr) {
                state.SkipWithError("mmap failed");
                return;
            }
            for (size_t offset = 0; offset < bytes; offset += page)
                static_cast<volatile char*>(mapping.data)[offset] = 1;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CallsPerIteration);
}
BENCHMARK(BM_TouchEveryPageOfAFreshMapping)->Arg(LargeSide)->Arg(SmallSide)->Unit(benchmark::kMicrosecond);

}  // namespace
