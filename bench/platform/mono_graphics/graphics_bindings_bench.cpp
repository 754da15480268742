// The graphics bindings' array copies on the installed Mono, each beside memcpy of the same
// bytes in the same binary:
// - 1,000 writes from C# of a managed array of 1,023 matrices (64 KiB) into a material property
//   block (PropertySheet::InsertArray through the block's call and the shared array routine),
//   beside 1,000 memcpy calls of 64 KiB. Target: at most 1.3 times.
// - 100 writes and 100 reads from C# of a mesh's 65,535 positions (768 KiB) through the mesh
//   channel routines, beside 100 memcpy calls of 768 KiB. Target: at most 1.5 times each way.
//   The read makes a new managed array each time, as the script's property does.
// - GetPixels32 and EncodeToPNG from C# of a 2048 x 2048 RGBA texture, beside a raw libpng loop
//   over the same pixels with the encoder's settings (compression level 1, default filters,
//   rows bottom up). Target: at most 1.1 times.
// The bytes per second of every case stand beside those of memcpy.
// Mono starts once, for the whole binary, on the null graphics device.
#include <benchmark/benchmark.h>

#include <png.h>

#include <csetjmp>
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

// ---- Pixel read and encode ------------------------------------------------------------------

constexpr int32_t TextureSide = 2048;
constexpr size_t PictureBytes = size_t(TextureSide) * TextureSide * 4;

void BM_PixelReadAndEncodePng2048(benchmark::State& state)
{
    GraphicsBindingScene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError(scene.failure);
        return;
    }
    for (auto _ : state) {
        if (scene.RunLoop("ReadAndEncode", 1) <= 0) {
            state.SkipWithError("the loop raised or encoded nothing");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PictureBytes));
}
BENCHMARK(BM_PixelReadAndEncodePng2048)->Unit(benchmark::kMillisecond);

// The script's picture, byte for byte.
std::vector<uint8_t> MakePicture()
{
    std::vector<uint8_t> pixels(PictureBytes);
    for (int32_t y = 0; y < TextureSide; ++y)
        for (int32_t x = 0; x < TextureSide; ++x)
            for (int32_t c = 0; c < 4; ++c)
                pixels[(size_t(y) * TextureSide + size_t(x)) * 4 + size_t(c)] =
                    uint8_t(x * (c + 1) + y * 3 + ((x ^ y) & 15));
    return pixels;
}

void AppendPng(png_structp png, png_bytep bytes, png_size_t count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + count);
}
void NoFlush(png_structp) {}

void EncodePngDirectly(const uint8_t* pixels, std::vector<uint8_t>& out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return;
    }
    png_set_write_fn(png, &out, &AppendPng, &NoFlush);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, TextureSide, TextureSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t row = TextureSide - 1; row >= 0; --row)
        png_write_row(png, pixels + size_t(row) * TextureSide * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
}

void BM_Baseline_LibpngEncode2048(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = MakePicture();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        out.clear();
        EncodePngDirectly(pixels.data(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PictureBytes));
}
BENCHMARK(BM_Baseline_LibpngEncode2048)->Unit(benchmark::kMillisecond);

}  // namespace
