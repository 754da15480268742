// The per-frame update call of script behaviours on the installed Mono: one run of the update
// list over 10,000 behaviours whose class defines an empty virtual update, each behaviour on
// its own entity, as the engine holds them. Items are behaviours: the time per item is the
// cost of one behaviour's update.
//
// Baselines in the same run:
// - the native loop: the same empty method called on the same 10,000 managed instances
//   through the same direct entry (the method's unmanaged thunk), the floor of a
//   native-to-managed call;
// - the managed loop: one call of a C# method that makes the same 10,000 calls itself.
// Targets: at most 1.5 times the native loop, and at most 30 ns per behaviour.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/containers/common_string_set.h"
#include "core/startup/global_run_flag.h"
#include "core/startup/module_callbacks.h"
#include "files/file_system.h"
#include "objects/behaviour_update_list.h"
#include "objects/component_adding.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/native_object.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "platform/mono/mono_script_runtime.h"
#include "runtime/runtime_classes.h"
#include "scripting/behaviour.h"
#include "scripting/script_api.h"
#include "scripting/script_asset.h"
#include "scripting/script_assembly_loading.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"
#include "scripting/script_runtime_start.h"
#include "scripting/scripting_classes.h"
#include "serialize/class_transfer_registration.h"
#include "tests/platform/mono/mono_test_runtime.h"

namespace {

constexpr int32_t BehaviourCount = 10000;
constexpr const char* Assembly = "EngineBenchBehaviours.dll";
constexpr const char* Namespace = "EngineBench";

using DirectEntry = void (*)(void* target, void** exception);

struct World {
    std::vector<ScriptObjectPtr> instances;
    DirectEntry update = nullptr;
    ScriptMethodHandle managedLoop;
    ScriptObjectPtr instanceArray = nullptr;
    bool ready = false;
};

// The engine's start-up steps that behaviours need, in the engine's order; never undone.
void StartObjectModel()
{
    CommonStringSet::Create();
    ObjectSystem::Startup();
    RegisterCoreClasses();
    RegisterRuntimeClasses();
    RegisterScriptingClasses();
    TypeRegistry::Finalise();
    MessageTable::Get().Initialise(NativeObject::typeRecord);
    GlobalManagerTable::InitialiseSlotTypes();
    ModuleCallbacks::RunStaticInitialisersOnce(ModuleCallbacks::Get());
    ModuleCallbacks::Get()->Invoke<ModuleList::ModuleInitialise>();
    TypeRegistry::RunInitialise();
    RegisterClassTransfers();
    RegisterRuntimeClassTransfers();
    RegisterScriptingClassTransfers();
    TypeRegistry::RunPostInitialise();
    MessageTable::Get().BuildMatrix();
}

// A data folder whose assembly folder holds the core and the benchmark's assembly.
bool PrepareDataFolder(std::string& scripts)
{
    const std::string data = MakeScriptDataFolder(ENGINE_BENCH_SCRIPT_DIR, {ScriptCore::CoreAssemblyName, Assembly});
    if (data.empty())
        return false;
    scripts = data + "/" + ScriptAssemblyLoading::AssemblyFolder;
    FileSystem::Create();
    FileSystem::SetDataFolder(data.c_str());
    FileSystem::Get().SetCurrentDirectory(data.c_str());
    return true;
}

World Build()
{
    World world;
    std::string scripts;
    if (!PrepareDataFolder(scripts))
        return world;
    StartObjectModel();
    if (!MonoScriptRuntimeInstall())
        return world;
    const char* folders[] = {"/usr/lib", scripts.c_str()};
    const char* options[] = {"-O=-aot"};
    if (!ScriptRuntimeStart(folders, "/etc", 1, options))
        return world;
    auto* core = static_cast<ScriptCore*>(ProduceObject(&ScriptCore::typeRecord, 0, Label50, CreateMode::Normal));
    ScriptCore::AssemblyNames names;
    for (const char* name : {ScriptCore::CoreAssemblyName, "", Assembly})
        names.emplace_back(name);
    core->SetAssemblyNames(std::move(names));
    const bool loaded = core->LoadAssemblies() == ScriptAssemblyLoading::Loaded;
    // The runtime keeps the assemblies it read: the folder is not needed past the load.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(scripts).parent_path(), ignored);
    if (!loaded)
        return world;
    SetGlobalFlag(true);

    const ScriptClassPtr ticking = ScriptCore::FindClass(Assembly, Namespace, "Ticking");
    if (ticking == nullptr || ScriptAsset::CreateForClass(ticking) == nullptr)
        return world;
    world.instances.reserve(BehaviourCount);
    for (int32_t index = 0; index < BehaviourCount; ++index) {
        Entity* entity = Entity::CreateWithComponentsAndFlags("ticking", true, 0, {"Transform"});
        Behaviour* behaviour = Behaviour::Cast(AddComponentByName(entity, "Ticking", nullptr));
        if (behaviour == nullptr || behaviour->Instance() == nullptr || !behaviour->UpdateNode().IsLinked())
            return world;
        world.instances.push_back(behaviour->Instance());
    }

    void* library = ::dlopen(MonoRuntimeLibraryName, RTLD_NOW | RTLD_NOLOAD);
    const auto thunkOf = reinterpret_cast<void* (*)(void*)>(::dlsym(library, "mono_method_get_unmanaged_thunk"));
    const ScriptMethodHandle update = ScriptClass::FindMethod(ticking, "Update", 0, ScriptMethodFilter::InstanceOnly);
    if (thunkOf == nullptr || update.IsEmpty())
        return world;
    world.update = reinterpret_cast<DirectEntry>(thunkOf(update.method));

    world.managedLoop = ScriptCore::FindMethod(Assembly, Namespace, "Ticks", "UpdateAll");
    ScriptArrayPtr array = ScriptArray::New(ticking, sizeof(void*), BehaviourCount);
    for (int32_t index = 0; index < BehaviourCount; ++index)
        ScriptArray::SetRef(array, static_cast<uintptr_t>(index), world.instances[static_cast<size_t>(index)]);
    // Pinned for the process: the managed loop's argument outlives every collection.
    ScriptGCHandles::NewPinned(array);
    world.instanceArray = array;
    world.ready = world.update != nullptr && !world.managedLoop.IsEmpty();
    return world;
}

World* Started(benchmark::State& state)
{
    static World world = Build();
    if (world.ready)
        return &world;
    state.SkipWithError("the behaviours did not start on Mono");
    return nullptr;
}

void BM_UpdateListRunOnMono(benchmark::State& state)
{
    if (Started(state) == nullptr)
        return;
    BehaviourUpdateList* list = BehaviourUpdateList::GetUpdateList();
    for (auto _ : state) {
        list->Run();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BehaviourCount);
}
BENCHMARK(BM_UpdateListRunOnMono)->Unit(benchmark::kMicrosecond);

void BM_Baseline_NativeLoopThroughTheDirectEntry(benchmark::State& state)
{
    World* world = Started(state);
    if (world == nullptr)
        return;
    for (auto _ : state) {
        for (ScriptObjectPtr instance : world->instances) {
            void* exception = nullptr;
            world->update(instance, &exception);
            benchmark::DoNotOptimize(exception);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BehaviourCount);
}
BENCHMARK(BM_Baseline_NativeLoopThroughTheDirectEntry)->Unit(benchmark::kMicrosecond);

void BM_Baseline_ManagedLoop(benchmark::State& state)
{
    World* world = Started(state);
    if (world == nullptr)
        return;
    for (auto _ : state) {
        ScriptInvocation invocation(world->managedLoop);
        invocation.PushObject(world->instanceArray);
        ScriptObjectPtr exception = nullptr;
        invocation.Invoke(&exception);
        benchmark::DoNotOptimize(exception);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BehaviourCount);
}
BENCHMARK(BM_Baseline_ManagedLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
