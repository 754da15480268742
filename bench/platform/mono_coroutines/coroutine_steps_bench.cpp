// One frame of 10k coroutines that yield null (the scheduler's update pass over 10k behaviours,
// one coroutine each: one scheduler call and two script invocations per step), beside one run
// of the update list over the same 10k behaviours, whose script update method is empty.
// Target: at most 2 times the update list. Mono starts once, for the whole binary.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/mono_bench_scripts.h"
#include "core/containers/common_string_set.h"
#include "core/startup/module_callbacks.h"
#include "objects/behaviour_update_list.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/delayed_call_scheduler.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/object_system.h"
#include "objects/time_source_slots.h"
#include "objects/type_registry.h"
#include "platform/mono/mono_script_runtime.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "runtime/runtime_classes.h"
#include "scripting/behaviour.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_core.h"
#include "scripting/script_coroutine.h"
#include "scripting/scripting_classes.h"
#include "tests/platform/mono/mono_test_runtime.h"

namespace {

constexpr int32_t BehaviourCount = 10000;

double clockNow = 0;
int32_t clockFrame = 0;

// The engine's classes and the script bridge over Mono, as the start-up leaves them, with 10k
// active behaviours of the Stepper script, each running its Loop coroutine.
struct CoroutineScene {
    DelayedCallScheduler* scheduler = nullptr;
    bool ready = false;

    CoroutineScene()
    {
        StartScriptingObjectSystem();

        TimeSourceSlots& slots = GetTimeSourceSlots();
        slots.FixedStepTime = [] { return clockNow; };
        slots.FrameTime = [] { return clockNow; };
        slots.ActiveTime = [] { return clockNow; };
        slots.FrameCount = [] { return clockFrame; };

        // The runtime starts as the Mono tests start it, with the compiled script folder as
        // the search path.
        if (!StartMonoForTests(ENGINE_BENCH_SCRIPT_DIR, "engine-coroutine-bench"))
            return;
        const ScriptRuntimeApi& api = GetScriptRuntimeApi();
        ScriptImagePtr core = LoadTestAssembly(std::string(ENGINE_BENCH_SCRIPT_DIR) + "/" + ScriptCore::CoreAssemblyName);
        ScriptImagePtr user = LoadTestAssembly(std::string(ENGINE_BENCH_SCRIPT_DIR) + "/EngineBenchCoroutines.dll");
        if (core == nullptr || user == nullptr)
            return;

        if (MakeScriptCoreOverCoreImage(core) == nullptr)
            return;
        ScriptClassPtr engineObject = CoreScriptClasses::Current()->EngineObjectBase();
        SetScriptWrapperNativePointerOffset(api.FieldOffset(api.FieldByName(engineObject, "nativePointer")));
        InstallScriptBridgeSlots();

        scheduler = static_cast<DelayedCallScheduler*>(
            ProduceObject(&DelayedCallScheduler::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        SetGlobalManager(DelayedCallScheduler::GlobalManagerSlot, scheduler);

        ScriptClassPtr stepper = api.FindClass(user, "EngineBench.Coroutines", "Stepper");
        if (stepper == nullptr)
            return;
        for (int32_t index = 0; index < BehaviourCount; ++index) {
            Entity* entity =
                static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
            Behaviour* behaviour =
                static_cast<Behaviour*>(ProduceObject(&Behaviour::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
            behaviour->SetScriptFromClass(stepper, nullptr);
            entity->AddComponentInternal(behaviour);
            entity->SetActive(true);
            if (behaviour->StartCoroutineByName("Loop", nullptr) == nullptr)
                return;
        }
        // The delayed starts run once, so that neither benchmark measures them.
        NextFrame();
        BehaviourUpdateList::GetUpdateList()->Run();
        ready = true;
    }

    void NextFrame()
    {
        clockNow += 1.0 / 60.0;
        ++clockFrame;
        scheduler->Run(DelayedCallFrame);
    }
};

CoroutineScene& TheScene()
{
    static CoroutineScene scene;
    return scene;
}

void BM_CoroutineFrameOf10kYieldNull(benchmark::State& state)
{
    CoroutineScene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("the script runtime or the scene did not start");
        return;
    }
    for (auto _ : state) {
        scene.NextFrame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BehaviourCount);
}
BENCHMARK(BM_CoroutineFrameOf10kYieldNull)->Unit(benchmark::kMicrosecond);

void BM_Baseline_UpdateListOf10kEmptyScriptUpdates(benchmark::State& state)
{
    CoroutineScene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("the script runtime or the scene did not start");
        return;
    }
    BehaviourUpdateList* list = BehaviourUpdateList::GetUpdateList();
    for (auto _ : state) {
        list->Run();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BehaviourCount);
}
BENCHMARK(BM_Baseline_UpdateListOf10kEmptyScriptUpdates)->Unit(benchmark::kMicrosecond);

}  // namespace
