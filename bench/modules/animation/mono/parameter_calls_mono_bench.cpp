// The controller's parameter calls on Mono, beside their baselines in the same binary: 1M
// SetFloat calls by name from a C# loop (the native call's boundary, the receiver check, the
// name's hash and the parameter's lookup), beside the same loop by id, and the by-id loop
// beside a C++ loop of AnimationController::SetFloat by id on the same controller; GetFloat
// the same three ways. Targets: by name at most 1.3 times by id, by id at most 2 times the C++
// loop, and no collection during a loop. Mono starts once, for the whole binary.
#include <benchmark/benchmark.h>

#include "bench/main_thread_memory.h"
#include "bench/mono_bench_scripts.h"
#include "core/hash/crc32.h"
#include "modules/animation/animation_module.h"
#include "modules/animation/bindings/animation_binding_tables.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/controller/controller_status.h"
#include "modules/animation/runtime/animation_controller_asset.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/render_classes.h"
#include "render/renderers/render_class_transfers.h"
#include "runtime/runtime_classes.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_api.h"
#include "scripting/script_invocation.h"
#include "scripting/script_object.h"
#include "serialize/class_transfer_registration.h"
#include "tools/spin_controller.h"

namespace {

constexpr int32_t CallCount = 1000000;
constexpr const char* ParameterName = "speed";
constexpr SpinController::Parameter Parameters[] = {{ParameterName, ValueType::Float}};

void RegisterAnimationClasses()
{
    RegisterRenderClasses();
    AnimationModule::RegisterClasses();
}

template <class T>
T* Produce()
{
    return static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}

struct ParameterScene {
    ScriptClassPtr loops = nullptr;
    AnimationController* controller = nullptr;
    uint32_t id = Crc32OfCString(ParameterName);
    bool ready = false;
    const char* failure = "the script runtime did not start";

    ParameterScene()
    {
        EnsureMainThreadMemory();
        StartScriptingObjectSystem(&RegisterAnimationClasses);
        RegisterClassTransfers();
        RegisterRuntimeClassTransfers();
        RegisterRenderClassTransfers();
        AnimationModule::Initialise();

        // The sample's turntable controller with one float parameter, bound and playing.
        failure = "the controller did not bind";
        auto* idle = Produce<AnimationClip>();
        auto* spin = Produce<AnimationClip>();
        auto* asset = Produce<AnimationControllerAsset>();
        if (!SpinController::PrepareClip(*idle, SpinController::IdleLength, 0.0f, 0.0f) ||
            !SpinController::PrepareClip(*spin, SpinController::SpinLength, 0.0f, SpinController::SpinDegreesPerSecond) ||
            !SpinController::FillAsset(*asset, *idle, *spin, Parameters))
            return;
        Entity* turntable =
            Entity::CreateWithComponents(SpinController::ControllerEntityName, {"Transform", "AnimationController"});
        Entity* cube = Entity::CreateWithComponents(SpinController::AnimatedPath, {"Transform"});
        Transform::SetParent(cube->GetTransform(), turntable->GetTransform(), 0);
        controller =
            static_cast<AnimationController*>(turntable->QueryComponentByTypeRange(AnimationController::typeRecord));
        controller->SetController(asset);
        if (!controller->EnsureBound() || controller->SetFloat(id, 0.0f) != ControllerStatus::Done)
            return;

        ScriptImagePtr user =
            StartMonoWithBenchAssembly("engine-animation-parameter-bench", "EngineBenchAnimationParameters.dll", failure);
        if (user == nullptr)
            return;
        ScriptCore::Get()->RebuildNativeClassIndex();
        for (CoreBindingRegistration registration : CoreBindingRegistrationTable())
            registration();
        AnimationBindingTables::RegisterAll();
        loops = GetScriptRuntimeApi().FindClass(user, "EngineBench.Animation", "Loops");
        failure = "the loops class is missing";
        if (loops == nullptr)
            return;
        ScriptInvocation set(ScriptClass::FindMethodAny(loops, "SetTarget"));
        set.PushObject(ScriptObject::GetOrCreateWrapper(controller));
        ScriptObjectPtr exception = nullptr;
        set.Invoke(&exception);
        failure = "the target could not be set";
        ready = exception == nullptr;
    }

    // The loop's answer; -3 when it raised.
    int32_t RunLoop(const char* name)
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(loops, name));
        invocation.PushInt(CallCount);
        ScriptObjectPtr exception = nullptr;
        const int32_t value = invocation.InvokeInt(&exception);
        return exception != nullptr ? -3 : value;
    }

    // The float the loops leave behind, read in C++.
    float Value()
    {
        float value = -1.0f;
        controller->GetFloat(id, value);
        return value;
    }
};

ParameterScene& TheScene()
{
    static ParameterScene scene;
    return scene;
}

// The scene, or null with the benchmark skipped naming why it could not be made.
ParameterScene* ReadySceneOrSkip(benchmark::State& state)
{
    ParameterScene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError(scene.failure);
        return nullptr;
    }
    return &scene;
}

// A set loop leaves its last value; a get loop finds the value a C++ set left (0).
void RunScriptLoop(benchmark::State& state, const char* loop, float leftValue)
{
    ParameterScene* ready = ReadySceneOrSkip(state);
    if (ready == nullptr)
        return;
    ParameterScene& scene = *ready;
    scene.controller->SetFloat(scene.id, 0.0f);
    for (auto _ : state) {
        const int32_t made = scene.RunLoop(loop);
        if (made != CallCount) {
            state.SkipWithError(made == -1 ? "a collection ran during the loop" : "the loop failed");
            return;
        }
    }
    if (scene.Value() != leftValue)
        state.SkipWithError("the parameter does not hold the loop's value");
    state.SetItemsProcessed(int64_t(state.iterations()) * CallCount);
}

void BM_SetFloatByNameFromScripts1M(benchmark::State& state) { RunScriptLoop(state, "SetFloatByName", CallCount - 1); }
BENCHMARK(BM_SetFloatByNameFromScripts1M)->Unit(benchmark::kMillisecond);

void BM_Baseline_SetFloatByIdFromScripts1M(benchmark::State& state)
{
    RunScriptLoop(state, "SetFloatById", CallCount - 1);
}
BENCHMARK(BM_Baseline_SetFloatByIdFromScripts1M)->Unit(benchmark::kMillisecond);

void BM_Baseline_SetFloatByIdInCpp1M(benchmark::State& state)
{
    ParameterScene* ready = ReadySceneOrSkip(state);
    if (ready == nullptr)
        return;
    ParameterScene& scene = *ready;
    AnimationController& controller = *scene.controller;
    for (auto _ : state) {
        uint32_t done = 0;
        for (int32_t i = 0; i < CallCount; ++i)
            done += controller.SetFloat(scene.id, float(i)) == ControllerStatus::Done ? 1 : 0;
        benchmark::DoNotOptimize(done);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CallCount);
}
BENCHMARK(BM_Baseline_SetFloatByIdInCpp1M)->Unit(benchmark::kMillisecond);

void BM_GetFloatByNameFromScripts1M(benchmark::State& state) { RunScriptLoop(state, "GetFloatByName", 0.0f); }
BENCHMARK(BM_GetFloatByNameFromScripts1M)->Unit(benchmark::kMillisecond);

void BM_Baseline_GetFloatByIdFromScripts1M(benchmark::State& state) { RunScriptLoop(state, "GetFloatById", 0.0f); }
BENCHMARK(BM_Baseline_GetFloatByIdFromScripts1M)->Unit(benchmark::kMillisecond);

void BM_Baseline_GetFloatByIdInCpp1M(benchmark::State& state)
{
    ParameterScene* ready = ReadySceneOrSkip(state);
    if (ready == nullptr)
        return;
    ParameterScene& scene = *ready;
    AnimationController& controller = *scene.controller;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int32_t i = 0; i < CallCount; ++i) {
            float value = 0.0f;
            controller.GetFloat(scene.id, value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CallCount);
}
BENCHMARK(BM_Baseline_GetFloatByIdInCpp1M)->Unit(benchmark::kMillisecond);

}  // namespace
