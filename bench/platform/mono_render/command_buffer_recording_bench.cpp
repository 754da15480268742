// Command buffer recording on the installed Mono, in one binary:
// - 100k DrawMesh commands with a matrix and a property block recorded from C# through the
//   command buffer's script calls;
// - beside it, the same 100k commands appended from C++ through CommandBuffer::DrawMesh with the
//   same mesh and sheet (the baseline), and memcpy of the recorded bytes.
// Target: the script recording at most 1.3 times the C++ recording. Commands per second and
// bytes per second stand beside each other. Mono starts once, on the null graphics device.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/mono_bench_scripts.h"
#include "graphics/bindings/graphics_bindings.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/null_graphics_device.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/texture_classes.h"
#include "math/matrix4x4.h"
#include "render/bindings/render_bindings.h"
#include "render/command_buffer.h"
#include "render/render_classes.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"
#include "serialize/class_transfer_registration.h"

namespace {

constexpr int32_t CommandCount = 100'000;

void RegisterGraphicsAndRenderClasses()
{
    RegisterGraphicsClasses();
    RegisterRenderClasses();
}

struct RecordingScene {
    ScriptClassPtr loops = nullptr;
    bool ready = false;
    const char* failure = "the script runtime did not start";

    RecordingScene()
    {
        StartScriptingObjectSystem(&RegisterGraphicsAndRenderClasses);
        RegisterClassTransfers();
        RegisterGraphicsClassTransfers();
        InitShaderPropertyIds();
        GraphicsDevice* device = CreateNullGraphicsDevice();
        SetRealGraphicsDevice(device);
        SetThreadGraphicsDevice(device);
        ScriptImagePtr user = StartMonoWithBenchAssembly("engine-render-recording-bench", "EngineBenchRender.dll", failure);
        if (user == nullptr)
            return;
        ScriptCore::Get()->RebuildNativeClassIndex();
        for (CoreBindingRegistration registration : CoreBindingRegistrationTable())
            registration();
        GraphicsBindings::RegisterAll();
        RenderBindings::RegisterAll();
        loops = GetScriptRuntimeApi().FindClass(user, "EngineBench.Render", "Loops");
        failure = "the loops class is missing";
        ready = loops != nullptr;
    }

    // The recorded size; -1 when the loop raised.
    int32_t Record(int32_t count)
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(loops, "RecordDrawMeshes"));
        invocation.PushInt(count);
        ScriptObjectPtr exception = nullptr;
        const int32_t value = invocation.InvokeInt(&exception);
        return exception != nullptr ? -1 : value;
    }
};

RecordingScene& TheScene()
{
    static RecordingScene scene;
    return scene;
}

// The bytes the C++ recording of CommandCount commands takes, for the memcpy baseline.
uint32_t RecordFromCpp(CommandBuffer& buffer, const Mesh& mesh, const PropertySheet& sheet)
{
    buffer.Clear();
    Matrix4x4f matrix;
    for (int32_t index = 0; index < CommandCount; ++index) {
        matrix.Get(0, 3) = float(index);
        buffer.DrawMesh(matrix, &mesh, nullptr, 0, -1, &sheet);
    }
    return buffer.GetSizeInBytes();
}

void BM_ScriptDrawMeshRecording100k(benchmark::State& state)
{
    RecordingScene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError(scene.failure);
        return;
    }
    int32_t bytes = 0;
    for (auto _ : state) {
        bytes = scene.Record(CommandCount);
        if (bytes <= 0) {
            state.SkipWithError("the loop raised or recorded nothing");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CommandCount);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_ScriptDrawMeshRecording100k)->Unit(benchmark::kMillisecond);

// What the C++ side records from: a mesh, a sheet with the script's value and a buffer, released
// when the benchmark ends.
struct CppRecording {
    CppRecording() { sheet.SetFloat(ShaderPropertyNameToID("_BenchValue"), 1.0f); }
    ~CppRecording()
    {
        buffer->Release();
        NativeObject::Destroy(mesh);
    }
    CppRecording(const CppRecording&) = delete;
    CppRecording& operator=(const CppRecording&) = delete;

    uint32_t Record() { return RecordFromCpp(*buffer, *mesh, sheet); }

    Mesh* mesh = Mesh::CreateRuntime();
    PropertySheet sheet;
    CommandBuffer* buffer = CommandBuffer::Create(Label52);
};

void BM_Baseline_CppDrawMeshRecording100k(benchmark::State& state)
{
    if (!TheScene().ready) {
        state.SkipWithError(TheScene().failure);
        return;
    }
    CppRecording recording;
    uint32_t bytes = 0;
    for (auto _ : state) {
        bytes = recording.Record();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CommandCount);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_Baseline_CppDrawMeshRecording100k)->Unit(benchmark::kMillisecond);

void BM_Baseline_MemcpyRecordedBytes(benchmark::State& state)
{
    if (!TheScene().ready) {
        state.SkipWithError(TheScene().failure);
        return;
    }
    CppRecording recording;
    const uint32_t bytes = recording.Record();
    std::vector<uint8_t> target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), recording.buffer->GetStream().Data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CommandCount);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_Baseline_MemcpyRecordedBytes)->Unit(benchmark::kMillisecond);

}  // namespace
