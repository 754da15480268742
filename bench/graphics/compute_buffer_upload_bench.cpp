// A 16 MiB upload into a compute buffer on the OpenGL device (headless Mesa), from a managed
// float array through the script binding against the device call it ends in.
//
// Binding: the registered Engine.Core.ComputeBuffer::SetData entry (through its native-call
// boundary, on the fake script runtime) with a float array of 4,194,304 elements: the array's
// layout is checked and its bytes handed to the buffer. Baseline: glNamedBufferSubData of the
// same bytes into the same GL buffer. Target: at most 1.1 times.

#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <cstdlib>

#include "bench/main_thread_memory.h"
#include "graphics/bindings/graphics_bindings.h"
#include "graphics/compute/compute_buffer.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"

namespace {

constexpr uint32_t FloatCount = 4u * 1024u * 1024u;
constexpr uint64_t ByteCount = uint64_t(FloatCount) * sizeof(float);

using SetDataEntry = void (*)(ScriptObjectPtr, ScriptArrayPtr, int32_t);

// The device, the fake runtime with the graphics calls, one buffer wrapper and one managed
// array, made once per process; null members when something could not be made.
struct World {
    GraphicsDevice* device = nullptr;
    ScriptFakeRuntime fake;
    SetDataEntry setData = nullptr;
    ScriptObjectPtr buffer = nullptr;
    ScriptArrayPtr floats = nullptr;
    uint32_t glName = 0;
};

World& WorldOnce()
{
    static World world;
    static const bool made = [] {
        EnsureMainThreadMemory();
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        world.device = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        if (world.device == nullptr || !world.fake.Install())
            return false;
        SetRealGraphicsDevice(world.device);
        const ScriptClassPtr bufferClass = world.fake.AddClass(world.fake.AddImage("EngineCore"), "Engine.Core",
                                                               "ComputeBuffer", world.fake.CoreClass("Object"));
        const ScriptFieldPtr field = world.fake.AddField(bufferClass, "nativePointer",
                                                         ScriptFakeRuntime::TypeOf(world.fake.CoreClass("IntPtr")));
        SetScriptWrapperNativePointerOffset(GetScriptRuntimeApi().FieldOffset(field));
        GraphicsBindings::RegisterAll();
        using ConstructEntry = void (*)(ScriptObjectPtr, int32_t, int32_t, int32_t);
        const auto construct = reinterpret_cast<ConstructEntry>(
            const_cast<void*>(world.fake.FindInternalCall("Engine.Core.ComputeBuffer::Construct")));
        world.setData = reinterpret_cast<SetDataEntry>(
            const_cast<void*>(world.fake.FindInternalCall("Engine.Core.ComputeBuffer::SetData")));
        if (construct == nullptr || world.setData == nullptr)
            return false;
        world.buffer = world.fake.NewObject(bufferClass);
        construct(world.buffer, int32_t(FloatCount), int32_t(sizeof(float)), 0);
        const auto* native = static_cast<ComputeBuffer*>(HandleStyle::RecordWord(world.buffer));
        if (native == nullptr || native->GetHandle() == 0)
            return false;
        world.glName = uint32_t(reinterpret_cast<uintptr_t>(world.device->GetNativeComputeBuffer(native->GetHandle())));
        world.floats = ScriptArray::New(world.fake.CoreClass("Single"), sizeof(float), FloatCount);
        auto* values = reinterpret_cast<float*>(ScriptArray::ElementAddress(world.floats, 0, sizeof(float)));
        for (uint32_t i = 0; i < FloatCount; ++i)
            values[i] = float(i);
        return world.glName != 0;
    }();
    static World none;
    return made ? world : none;
}

void Uploads(benchmark::State& state, bool throughBinding)
{
    World& world = WorldOnce();
    if (world.setData == nullptr || world.glName == 0) {
        state.SkipWithError("no OpenGL context or no registered binding");
        return;
    }
    const void* bytes = ScriptArray::ElementAddress(world.floats, 0, sizeof(float));
    for (auto _ : state) {
        if (throughBinding)
            world.setData(world.buffer, world.floats, int32_t(sizeof(float)));
        else
            glNamedBufferSubData(world.glName, 0, GLsizeiptr(ByteCount), bytes);
        // The upload is complete before the next one starts, on both sides.
        glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ByteCount));
}

void BM_BindingSetData16MiB(benchmark::State& state) { Uploads(state, true); }
void BM_RawBufferSubData16MiB(benchmark::State& state) { Uploads(state, false); }

}  // namespace

BENCHMARK(BM_BindingSetData16MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawBufferSubData16MiB)->Unit(benchmark::kMillisecond);
