// The particle script calls on Mono, beside their baselines in the same binary.
//
// Particle copies: 100,000 particles (12 MB) copied out of a system into a C# array and back
// in, one call each way, beside a memcpy of the same 12 MB. Target: at most 2 times the copy
// each way; the transposition between the store's streams and the records bounds it.
// Property thunk: 1M writes of a float module setting from a C# loop while no particle job is
// pending, beside 1M calls of an empty native call with the same arguments through the same
// boundary. Target: at most 1.5 times. Mono starts once, for the whole binary.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/main_thread_memory.h"
#include "bench/mono_bench_scripts.h"
#include "core/startup/global_run_flag.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/particles_module.h"
#include "modules/particles/scripting/particle_binding_table.h"
#include "objects/entity.h"
#include "render/render_classes.h"
#include "render/renderers/render_class_transfers.h"
#include "runtime/time_manager.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_api.h"
#include "scripting/script_invocation.h"
#include "scripting/script_object.h"
#include "serialize/class_transfer_registration.h"

namespace {

constexpr int32_t ParticleCount = 100000;
constexpr int32_t CallCount = 1000000;

void RegisterParticleClasses()
{
    RegisterRenderClasses();
    ParticlesModule::RegisterClasses();
}

void Empty(ScriptObjectPtr, float) {}
const NativeCallBinding EmptyCall[] = {BindNativeCall<&Empty>("EngineBench.Particles.Loops::Empty")};

struct ParticleScene {
    ScriptClassPtr loops = nullptr;
    ParticleSystem* system = nullptr;
    bool ready = false;
    const char* failure = "the script runtime did not start";

    ParticleScene()
    {
        EnsureMainThreadMemory();
        StartScriptingObjectSystem(&RegisterParticleClasses);
        RegisterClassTransfers();
        RegisterRuntimeClassTransfers();
        RegisterRenderClassTransfers();
        ParticlesModule::RegisterTransfers();
        auto* time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);

        SetGlobalFlag(false);
        Entity* entity = Entity::CreateWithComponents("particles", {"Transform", "ParticleSystem"});
        system = static_cast<ParticleSystem*>(entity->QueryComponentByTypeRange(ParticleSystem::typeRecord));
        system->SetMaxParticles(ParticleCount);

        ScriptImagePtr user = StartMonoWithBenchAssembly("engine-particle-bench", "EngineBenchParticles.dll", failure);
        if (user == nullptr)
            return;
        ScriptCore::Get()->RebuildNativeClassIndex();
        for (CoreBindingRegistration registration : CoreBindingRegistrationTable())
            registration();
        ParticleBindingTable::RegisterAll();
        RegisterNativeCallTable(EmptyCall);
        loops = GetScriptRuntimeApi().FindClass(user, "EngineBench.Particles", "Loops");
        failure = "the loops class is missing";
        if (loops == nullptr)
            return;
        ScriptInvocation set(ScriptClass::FindMethodAny(loops, "SetTarget"));
        set.PushObject(ScriptObject::GetOrCreateWrapper(system));
        set.PushInt(ParticleCount);
        ScriptObjectPtr exception = nullptr;
        set.Invoke(&exception);
        failure = "the target could not be set";
        ready = exception == nullptr && Run("SetParticles", -1) == ParticleCount;
    }

    // The loop's answer; -3 when it raised. A negative count runs a loop without a count.
    int32_t Run(const char* name, int32_t count)
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(loops, name));
        if (count >= 0)
            invocation.PushInt(count);
        ScriptObjectPtr exception = nullptr;
        const int32_t value = invocation.InvokeInt(&exception);
        return exception != nullptr ? -3 : value;
    }
};

ParticleScene* ReadySceneOrSkip(benchmark::State& state)
{
    static ParticleScene scene;
    if (!scene.ready) {
        state.SkipWithError(scene.failure);
        return nullptr;
    }
    return &scene;
}

constexpr int64_t CopyBytes = int64_t(ParticleCount) * int64_t(sizeof(ParticleRecord));

void RunCopy(benchmark::State& state, const char* loop)
{
    ParticleScene* scene = ReadySceneOrSkip(state);
    if (scene == nullptr)
        return;
    for (auto _ : state) {
        if (scene->Run(loop, -1) != ParticleCount) {
            state.SkipWithError("the copy did not move every particle");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * CopyBytes);
}

void BM_GetParticlesFromScript100k(benchmark::State& state) { RunCopy(state, "GetParticles"); }
BENCHMARK(BM_GetParticlesFromScript100k)->Unit(benchmark::kMillisecond);

void BM_SetParticlesFromScript100k(benchmark::State& state) { RunCopy(state, "SetParticles"); }
BENCHMARK(BM_SetParticlesFromScript100k)->Unit(benchmark::kMillisecond);

void BM_Baseline_MemcpyParticles100k(benchmark::State& state)
{
    std::vector<uint8_t> source(static_cast<size_t>(CopyBytes), 1);
    std::vector<uint8_t> target(static_cast<size_t>(CopyBytes));
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * CopyBytes);
}
BENCHMARK(BM_Baseline_MemcpyParticles100k)->Unit(benchmark::kMillisecond);

void RunCalls(benchmark::State& state, const char* loop)
{
    ParticleScene* scene = ReadySceneOrSkip(state);
    if (scene == nullptr)
        return;
    for (auto _ : state) {
        const int32_t made = scene->Run(loop, CallCount);
        if (made != CallCount) {
            state.SkipWithError(made == -1 ? "a collection ran during the loop" : "the loop failed");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CallCount);
}

void BM_FloatPropertySetterFromScript1M(benchmark::State& state) { RunCalls(state, "SetDampen"); }
BENCHMARK(BM_FloatPropertySetterFromScript1M)->Unit(benchmark::kMillisecond);

void BM_Baseline_EmptyNativeCallFromScript1M(benchmark::State& state) { RunCalls(state, "EmptyCalls"); }
BENCHMARK(BM_Baseline_EmptyNativeCallFromScript1M)->Unit(benchmark::kMillisecond);

}  // namespace
