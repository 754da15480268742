// The native maths calls on Mono, beside their baseline in the same binary: 1M matrix inverses
// from C# through Engine.Core.Maths.Inverse (the native call's boundary and a copy of each
// matrix both ways), beside Matrix4x4f::InvertFull called in a C++ loop over the same 64
// matrices. Target: at most 1.2 times the C++ loop. Mono starts once, for the whole binary.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/mono_bench_scripts.h"
#include "core/containers/common_string_set.h"
#include "core/startup/module_callbacks.h"
#include "math/matrix4x4.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "runtime/runtime_classes.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_api.h"
#include "scripting/script_invocation.h"
#include "scripting/scripting_classes.h"

namespace {

constexpr int32_t InverseCount = 1000000;
constexpr int MatrixCount = 64;

// The script loop's formula (MathsBench.cs), element by element in storage order.
std::vector<Matrix4x4f> MakeMatrices()
{
    std::vector<Matrix4x4f> matrices(MatrixCount);
    for (int i = 0; i < MatrixCount; ++i)
        for (int k = 0; k < 16; ++k)
            matrices[i].data[k] = float(std::sin((i * 16 + k) * 0.37) * 1.5) + (k % 5 == 0 ? 4.0f : 0.0f);
    return matrices;
}

struct MathsScene {
    ScriptClassPtr loops = nullptr;
    bool ready = false;
    const char* failure = "the script runtime did not start";

    MathsScene()
    {
        StartScriptingObjectSystem();

        ScriptImagePtr user = StartMonoWithBenchAssembly("engine-maths-bench", "EngineBenchMaths.dll", failure);
        if (user == nullptr)
            return;
        for (CoreBindingRegistration registration : CoreBindingRegistrationTable())
            registration();
        loops = GetScriptRuntimeApi().FindClass(user, "EngineBench.Maths", "Loops");
        failure = "the loops class is missing or its matrices could not be made";
        if (loops == nullptr)
            return;
        ScriptInvocation make(ScriptClass::FindMethodAny(loops, "MakeMatrices"));
        ScriptObjectPtr exception = nullptr;
        make.Invoke(&exception);
        ready = exception == nullptr;
    }

    bool RunLoop(int32_t count)
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(loops, "InvertLoop"));
        invocation.PushInt(count);
        ScriptObjectPtr exception = nullptr;
        invocation.Invoke(&exception);
        return exception == nullptr;
    }
};

MathsScene& TheScene()
{
    static MathsScene scene;
    return scene;
}

void BM_MatrixInverseFromScripts1M(benchmark::State& state)
{
    MathsScene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError(scene.failure);
        return;
    }
    for (auto _ : state) {
        if (!scene.RunLoop(InverseCount)) {
            state.SkipWithError("the loop raised");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * InverseCount);
}
BENCHMARK(BM_MatrixInverseFromScripts1M)->Unit(benchmark::kMillisecond);

void BM_Baseline_InvertFullInCpp1M(benchmark::State& state)
{
    const std::vector<Matrix4x4f> matrices = MakeMatrices();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int32_t i = 0; i < InverseCount; ++i) {
            // A copy in and the result out, as the script's call passes them.
            const Matrix4x4f in = matrices[size_t(i & (MatrixCount - 1))];
            Matrix4x4f out;
            Matrix4x4f::InvertFull(in, out);
            sum += out.data[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * InverseCount);
}
BENCHMARK(BM_Baseline_InvertFullInCpp1M)->Unit(benchmark::kMillisecond);

}  // namespace
