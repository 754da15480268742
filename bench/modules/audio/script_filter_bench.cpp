// Ten script filters over one stereo block of 1024 frames, each handing its block to the
// script's audio-filter method through the shared filter array and back, beside the two
// copies of the same bytes per filter. The method is a no-op of the fake script runtime, so
// the ratio measures the marshalling: the lock, the array's length set in place, both copies
// and the invocation.

#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "modules/audio/script_filter_unit.h"
#include "modules/audio/script_sample_buffers.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/message_table.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"
#include "scripting/scripting_classes.h"

namespace {

// Measures what it costs to pass an audio block to a script method and back, using a fake script
// runtime whose method only counts its calls. World registers the classes, installs the fake
// runtime, declares the method and makes ten target objects, and both benchmarks share it. The
// first runs each target through ScriptFilterUnit::RunBlock under the filter lock; the second does
// only the two copies, on blocks of the same size. Both report the same number of bytes, so their
// throughputs compare directly.
constexpr uint32_t FilterCount = 10;
constexpr uint32_t Frames = 1024;
constexpr int32_t Channels = 2;
constexpr uint32_t Samples = Frames * uint32_t(Channels);

struct World {
    // Declared first and therefore destroyed last, after the buffers and handles that were made
    // with it.
    ScriptFakeRuntime fake;
    ScriptSampleBuffers buffers;
    std::vector<ScriptObjectPtr> targets;
    ScriptMethodHandle method{};
    std::vector<float> input = std::vector<float>(Samples, 0.25f);
    std::vector<float> output = std::vector<float>(Samples);
    // Raised by the script method's body, to prove that the invocation really reached it.
    int64_t calls = 0;

    // Types are registered and finalised before the message table is built, and the fake runtime
    // is installed before any script class or object is requested from it.
    World()
    {
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterScriptingClasses();
        TypeRegistry::Finalise();
        MessageTable& table = MessageTable::Get();
        table.Initialise(NativeObject::typeRecord);
        TypeRegistry::RunInitialise();
        TypeRegistry::RunPostInitialise();
        table.BuildMatrix();
        fake.Install();
        ScriptImagePtr user = fake.AddImage("User");
        auto* core = static_cast<ScriptCore*>(ProduceObject(&ScriptCore::typeRecord, 0, Label50, CreateMode::Normal));
        // Filled in before AllocateFilterArray is called at the end of this constructor.
        core->CommonClasses().ClassWordRef(22) = fake.CoreClass("Single");
        ScriptClassPtr klass = fake.AddClass(user, "Game", "Filter", fake.CoreClass("Object"));
        ScriptFakeMethodDeclaration declaration;
        // The method takes a float array and an integer, and the fake runtime needs both types
        // declared.
        declaration.parameters = {ScriptFakeRuntime::TypeOf(fake.CoreClass("Single[]")),
                                  ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"))};
        // The body captures this World by address, so the object must stay where it is; the static
        // in TheWorld ensures that.
        declaration.body = [this](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
            ++calls;
            return nullptr;
        };
        method = ScriptMethodHandles::FromMethod(fake.AddMethod(klass, "OnAudioFilterRead", declaration));
        // Ten separate objects of one class, all called through the same method handle.
        for (uint32_t index = 0; index < FilterCount; ++index)
            targets.push_back(fake.NewObject(klass));
        // Sized for the full block, 1024 frames of 2 channels or 2048 samples, the same count
        // RunBlock is given.
        buffers.AllocateFilterArray(Frames, uint32_t(Channels));
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

void BM_ScriptFilters_TenStereoBlocks(benchmark::State& state)
{
    World& world = TheWorld();
    bool ran = true;
    for (auto _ : state) {
        for (ScriptObjectPtr target : world.targets) {
            // Taken and released once per filter, so the cost of locking is part of the measured
            // time.
            std::lock_guard<std::mutex> guard(world.buffers.FilterLock());
            // The &= does not short-circuit, so later filters still run after a failure. Every
            // filter reads the same input and overwrites the same output; they are not chained.
            ran &= ScriptFilterUnit::RunBlock(world.buffers, target, world.method, 0, world.input.data(),
                                              world.output.data(), Samples, Channels);
        }
        benchmark::DoNotOptimize(world.output.data());
        benchmark::ClobberMemory();
    }
    // Two copies of 2048 floats for ten filters: 163840 bytes an iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * FilterCount * 2 * Samples * int64_t(sizeof(float)));
    // Turns a run whose calls failed into an error instead of an impressively short time.
    if (!ran || world.calls == 0)
        state.SkipWithError("the filter method did not run");
}
BENCHMARK(BM_ScriptFilters_TenStereoBlocks);

void BM_Baseline_TwoCopiesPerFilter(benchmark::State& state)
{
    World& world = TheWorld();
    std::vector<float> array(Samples);
    for (auto _ : state) {
        for (uint32_t index = 0; index < FilterCount; ++index) {
            std::memcpy(array.data(), world.input.data(), Samples * sizeof(float));
            // A compiler barrier between the copies, so that they are not folded into a single
            // one.
            benchmark::ClobberMemory();
            std::memcpy(world.output.data(), array.data(), Samples * sizeof(float));
        }
        benchmark::DoNotOptimize(world.output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * FilterCount * 2 * Samples * int64_t(sizeof(float)));
}
BENCHMARK(BM_Baseline_TwoCopiesPerFilter);

}  // namespace
