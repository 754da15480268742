// The navigation calls on Mono, beside their baseline in the same binary: 1M reads of an
// agent's remaining distance from C# (the native call's boundary, the receiver check and
// NavAgent::GetRemainingDistance), beside NavAgent::GetRemainingDistance called in a C++ loop
// on the same agent. Target: at most 1.2 times the C++ loop. Mono starts once, for the whole
// binary.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/main_thread_memory.h"
#include "bench/mono_bench_scripts.h"
#include "core/containers/common_string_set.h"
#include "core/startup/global_run_flag.h"
#include "core/startup/module_callbacks.h"
#include "fuzz/nav_tile_builder.h"
#include "modules/navigation/bindings/navigation_bindings.h"
#include "modules/navigation/nav_agent.h"
#include "modules/navigation/nav_mesh_data.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "modules/navigation/navigation_module.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/object_system.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "platform/mono/mono_script_runtime.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "runtime/runtime_classes.h"
#include "scripting/core_binding_registration.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"
#include "scripting/script_wrapper.h"
#include "scripting/scripting_classes.h"
#include "serialize/class_transfer_registration.h"
#include "tests/platform/mono/mono_test_runtime.h"

namespace {

// Both benchmarks share one scene, which TheScene builds on first use. Its constructor brings up
// the object system, loads a navigation mesh, sends an agent across it, then starts the script
// runtime and hands the agent to the script class. The scripted benchmark goes through RunLoop,
// while the baseline calls the same agent directly. Each checks the scene's ready flag first and
// skips with its failure text when setup stopped early.
constexpr int32_t ReadCount = 1000000;

struct NavigationScene {
    ScriptClassPtr loops = nullptr;
    NavAgent* agent = nullptr;
    bool ready = false;
    const char* failure = "the script runtime did not start";

    // The order matters: class registration comes before Finalise, and the transfers are
    // registered between RunInitialise and RunPostInitialise. Apart from the start of Mono,
    // failure is set ahead of the check it describes, so an early return leaves the matching text
    // behind.
    NavigationScene()
    {
        EnsureMainThreadMemory();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRuntimeClasses();
        RegisterScriptingClasses();
        NavigationModule::RegisterClasses();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        NavigationModule::RegisterTransfers();
        TypeRegistry::RunPostInitialise();
        MessageTable::Get().BuildMatrix();
        SetGlobalFlag(true);

        failure = "the navigation manager is missing";
        NavMeshManager* manager = GetNavMeshManager();
        if (manager == nullptr)
            return;
        auto* asset = static_cast<NavMeshData*>(
            ProduceObject(&NavMeshData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        asset->params = NavTileBuilder::Params();
        for (int32_t x = 0; x < 2; ++x) {
            // The built bytes live only for this pass of the loop, so they are copied into storage
            // the asset owns, sized first to hold them.
            const std::vector<uint8_t> bytes = NavTileBuilder::Build(NavTileBuilder::Grid(x, 0, 10.0f, 10));
            asset->tiles.emplace_back();
            asset->tiles.back().Resize(uint32_t(bytes.size()));
            std::memcpy(asset->tiles.back().Data(), bytes.data(), bytes.size());
        }
        manager->LoadData(*asset);
        Entity* entity = Entity::CreateWithComponents("agent", {"Transform"});
        entity->GetTransform()->SetPosition(Vector3f(2.0f, 0.0f, 5.0f));
        // The agent component is added only after the mesh is loaded and the transform placed, so
        // both are there when it is created.
        Entity::AddComponentsByName(entity, {"NavAgent"});
        agent = static_cast<NavAgent*>(entity->QueryComponentByTypeRange(NavAgent::typeRecord));
        failure = "the agent is not in the crowd";
        if (agent == nullptr || !agent->SetDestination(Vector3f(18.0f, 0.0f, 5.0f)))
            return;
        // Three steps of 1/30 s advance the crowd by 0.1 s after the destination is set. Neither
        // benchmark steps it again, so both read the agent as these updates left it.
        for (int frame = 0; frame < 3; ++frame)
            manager->UpdateAgents(1.0f / 30.0f);

        failure = "the script runtime did not start";
        ScriptImagePtr user = StartMonoWithBenchAssembly("engine-navigation-bench", "EngineBenchNavigation.dll", failure);
        if (user == nullptr)
            return;
        const ScriptRuntimeApi& api = GetScriptRuntimeApi();
        ScriptCore::Get()->RebuildNativeClassIndex();
        for (CoreBindingRegistration registration : CoreBindingRegistrationTable())
            registration();
        NavigationBindings::RegisterAll();

        loops = api.FindClass(user, "EngineBench.Navigation", "Loops");
        failure = "the loops class is missing";
        if (loops == nullptr)
            return;
        ScriptInvocation set(ScriptClass::FindMethodAny(loops, "SetTarget"));
        // The agent's wrapper is handed over once here, which is why RunLoop passes only a count.
        set.PushObject(ScriptObject::GetOrCreateWrapper(agent));
        ScriptObjectPtr exception = nullptr;
        set.Invoke(&exception);
        failure = "the target could not be set";
        // Becomes true only at this last step. The failure text stays set even on success, so
        // callers must test ready and not failure.
        ready = exception == nullptr;
    }

    // The loop's answer; -2 when it raised.
    int32_t RunLoop(const char* name, int32_t count)
    {
        // The method lookup falls inside the timed region, but happens once per call and so is
        // spread over all the reads of that call.
        ScriptInvocation invocation(ScriptClass::FindMethodAny(loops, name));
        invocation.PushInt(count);
        ScriptObjectPtr exception = nullptr;
        int32_t value = invocation.InvokeInt(&exception);
        return exception != nullptr ? -2 : value;
    }
};

NavigationScene& TheScene()
{
    // Built on the first call, before the caller's timed loop. A failed setup is kept too and not
    // tried again.
    static NavigationScene scene;
    return scene;
}

void BM_RemainingDistanceFromScripts1M(benchmark::State& state)
{
    NavigationScene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError(scene.failure);
        return;
    }
    for (auto _ : state) {
        // Only an answer equal to ReadCount passes, so both -2 and a short count end the benchmark
        // with an error.
        if (scene.RunLoop("ReadRemainingDistance", ReadCount) != ReadCount) {
            state.SkipWithError("the loop failed");
            return;
        }
    }
    // Widened before multiplying: 3,000 iterations would give 3,000,000,000 items, more than an
    // int32_t holds.
    state.SetItemsProcessed(int64_t(state.iterations()) * ReadCount);
}
BENCHMARK(BM_RemainingDistanceFromScripts1M)->Unit(benchmark::kMillisecond);

void BM_Baseline_RemainingDistanceInCpp1M(benchmark::State& state)
{
    // The baseline needs the whole scene as well, so it is also skipped when only the script side
    // failed to start.
    NavigationScene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError(scene.failure);
        return;
    }
    for (auto _ : state) {
        int32_t read = 0;
        for (int32_t i = 0; i < ReadCount; ++i) {
            const float distance = scene.agent->GetRemainingDistance();
            // Keeps the compiler from dropping the read or folding the loop away.
            benchmark::DoNotOptimize(distance);
            // Counts distances of zero or more; a negative or NaN distance adds nothing.
            read += distance >= 0.0f ? 1 : 0;
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ReadCount);
}
BENCHMARK(BM_Baseline_RemainingDistanceInCpp1M)->Unit(benchmark::kMillisecond);

}  // namespace
