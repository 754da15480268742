// The graphics bindings' array copies on the installed Mono, each beside memcpy of the same
// bytes in the same binary:
// - 1,000 writes from C# of a managed array of 1,023 matrices (64 KiB) into a material property
//   block (PropertySheet::InsertArray through the block's call and the shared array routine),
//   beside 1,000 memcpy calls of 64 KiB. Target: at most 1.3 times.
// - 100 writes and 100 reads from C# of a mesh's 65,535 positions (768 KiB) through the mesh
//   channel routines, beside 100 memcpy calls of 768 KiB. Target: at most 1.5 times each way.
//   The read makes a new managed array each time, as the script's property does.
// The bytes per second of every case stand beside those of memcpy.
// Mono starts once, for the whole binary, on the null graphics device.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/mono_bench_scripts.h"
#include "core/containers/common_string_set.h"
#include "core/startup/module_callbacks.h"
#include "graphics/bindings/graphics_bindings.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/texture_classes.h"
#include "math/matrix4x4.h"
#include "math/vector3.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "runtime/runtime_classes.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"
#include "scripting/scripting_classes.h"
#include "serialize/class_transfer_registration.h"

namespace {

constexpr int32_t MatrixCount = 1023;
constexpr int32_t MatrixWrites = 1000;
constexpr int32_t PositionCount = 65535;
constexpr int32_t PositionCopies = 100;
constexpr size_t MatrixBytes = size_t(MatrixCount) * sizeof(Matrix4x4f);
constexpr size_t PositionBytes = size_t(PositionCount) * sizeof(Vector3f);

struct GraphicsBindingScene {
    ScriptClassPtr loops = nullptr;
    bool ready = false;
    const char* failure = "the script runtime did not start";

    GraphicsBindingScene()
    {
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRuntimeClasses();
        RegisterScriptingClasses();
        RegisterGraphicsClasses();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        ModuleCallbacks::RunStaticInitialisersOnce(ModuleCallbacks::Get());
        TypeRegistry::RunInitialise();
        TypeRegistry::RunPostInitialise();
        RegisterClassTransfers();
        RegisterRuntimeClassTransfers();
        RegisterGraphicsClassTransfers();
        MessageTable::Get().BuildMatrix();
        InitShaderPropertyIds();
        GraphicsDevice* device = CreateNullGraphicsDevice();
        SetRealGraphicsDevice(device);
        SetThreadGraphicsDevice(device);

        ScriptImagePtr user =
            StartMonoWithBenchAssembly("engine-graphics-binding-bench", "EngineBenchGraphics.dll", failure);
        if (user == nullptr)
            return;
        ScriptCore::Get()->RebuildNativeClassIndex();
        for (CoreBindingRegistration registration : CoreBindingRegistrationTable())
            registration();
        GraphicsBindings::RegisterAll();
        loops = GetScriptRuntimeApi().FindClass(user, "EngineBench.Graphics", "Loops");
        failure = "the loops class is missing";
        ready = loops != nullptr;
    }

    // The loop's answer; -1 when it raised.
    int32_t RunLoop(const char* name, int32_t count)
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(loops, name));
        invocation.PushInt(count);
        ScriptObjectPtr exception = nullptr;
        const int32_t value = invocation.InvokeInt(&exception);
        return exception != nullptr ? -1 : value;
    }
};

GraphicsBindingScene& TheScene()
{
    static GraphicsBindingScene scene;
    return scene;
}

void RunScriptLoop(benchmark::State& state, const char* loop, int32_t count, int32_t expected, size_t bytesPerCall)
{
    GraphicsBindingScene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError(scene.failure);
        return;
    }
    for (auto _ : state) {
        if (scene.RunLoop(loop, count) != expected) {
            state.SkipWithError("the loop raised or copied another count");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * count * int64_t(bytesPerCall));
}

void RunMemcpyLoop(benchmark::State& state, int32_t count, size_t bytes)
{
    std::vector<uint8_t> source(bytes, 1);
    std::vector<uint8_t> target(bytes);
    for (auto _ : state) {
        for (int32_t i = 0; i < count; ++i) {
            std::memcpy(target.data(), source.data(), bytes);
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * count * int64_t(bytes));
}

void BM_BlockMatrixArrayWrites1000(benchmark::State& state)
{
    RunScriptLoop(state, "SetMatrixArrays", MatrixWrites, MatrixCount, MatrixBytes);
}
BENCHMARK(BM_BlockMatrixArrayWrites1000)->Unit(benchmark::kMillisecond);

void BM_Baseline_Memcpy64KiB1000(benchmark::State& state) { RunMemcpyLoop(state, MatrixWrites, MatrixBytes); }
BENCHMARK(BM_Baseline_Memcpy64KiB1000)->Unit(benchmark::kMillisecond);

void BM_MeshPositionWrites100(benchmark::State& state)
{
    RunScriptLoop(state, "SetPositions", PositionCopies, PositionCount, PositionBytes);
}
BENCHMARK(BM_MeshPositionWrites100)->Unit(benchmark::kMillisecond);

void BM_MeshPositionReads100(benchmark::State& state)
{
    RunScriptLoop(state, "ReadPositions", PositionCopies, PositionCount * PositionCopies, PositionBytes);
}
BENCHMARK(BM_MeshPositionReads100)->Unit(benchmark::kMillisecond);

void BM_Baseline_Memcpy768KiB100(benchmark::State& state) { RunMemcpyLoop(state, PositionCopies, PositionBytes); }
BENCHMARK(BM_Baseline_Memcpy768KiB100)->Unit(benchmark::kMillisecond);

}  // namespace
