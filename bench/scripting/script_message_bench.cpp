// ScriptMessage::Send of one message by name to 1000 entities with 5 script behaviours each,
// beside direct ScriptInvocation calls of the same 5000 methods (found once, before the timed
// loop). The figure that counts is the ratio; the script runtime is the fake one in both, so
// the ratio measures the engine's own work per delivered message (activity test, component
// walk, method cache hit, the liveness check after each call).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/message_table.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/behaviour.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"
#include "scripting/script_message.h"
#include "scripting/script_method_cache.h"
#include "scripting/script_wrapper.h"
#include "scripting/scripting_classes.h"

namespace {

// Compares delivering a message by name with calling the same handlers directly. The World
// constructor starts the engine's object and script systems on a fake runtime, declares the
// handler classes and fills the entities; TheWorld builds it once, before the first timed loop,
// and both benchmarks share it. One pass of either loop reaches 5000 handlers, and both report
// items on that count, so the time per item can be compared as it stands.
constexpr uint32_t EntityCount = 1000;
constexpr uint32_t BehavioursPerEntity = 5;
constexpr const char* MessageName = "OnPing";

struct World {
    ScriptFakeRuntime fake;
    std::vector<Entity*> entities;
    std::vector<Behaviour*> behaviours;
    // Behaviour and method share an index, entity * 5 + class: entity 2 with class Pinged3 is at
    // 13. The direct baseline relies on the two vectors staying in step.
    std::vector<ScriptMethodHandle> methods;  // one per behaviour, in the same order
    int64_t received = 0;

    World()
    {
        // The order matters: all classes are registered before TypeRegistry::Finalise, the message
        // table is initialised from the root type after it, and BuildMatrix comes once both
        // initialise passes have run. A class added to this benchmark has to be registered above
        // Finalise.
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterScriptingClasses();
        TypeRegistry::Finalise();
        MessageTable& table = MessageTable::Get();
        table.Initialise(NativeObject::typeRecord);
        TypeRegistry::RunInitialise();
        TypeRegistry::RunPostInitialise();
        table.BuildMatrix();
        fake.Install();

        // The engine assembly's classes that behaviours need, as the core class record names them.
        ScriptClassPtr root = fake.CoreClass("Object");
        ScriptImagePtr engine = fake.AddImage("EngineCore");
        ScriptImagePtr user = fake.AddImage("User");
        const char* engineNamespace = CoreScriptNamespaces::Engine;
        ScriptClassPtr engineObject =
            fake.AddClass(engine, engineNamespace, CoreScriptClasses::EngineObjectBaseName, root);
        ScriptClassPtr component = fake.AddClass(engine, engineNamespace, "Component", engineObject);
        ScriptClassPtr behaviour = fake.AddClass(engine, engineNamespace, "Behaviour", component);
        ScriptClassPtr behaviourBase = fake.AddClass(engine, engineNamespace, "ScriptBehaviour", behaviour);
        ScriptFieldPtr pointer =
            fake.AddField(engineObject, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        // The offset is asked of the script runtime, so this has to follow both the installing of
        // the fake and the adding of the field.
        SetScriptWrapperNativePointerOffset(GetScriptRuntimeApi().FieldOffset(pointer));

        auto* core = static_cast<ScriptCore*>(ProduceObject(&ScriptCore::typeRecord, 0, Label50, CreateMode::Normal));
        core->SetAssemblyNames({"EngineCore.dll", "", "User.dll"});
        // Images stand at the same positions as the assembly names above: the engine first, the
        // user assembly third, and null in the second place. They are set before the class lookup
        // and index rebuild below, which come after the engine classes are declared too.
        core->Images() = {engine, nullptr, user};
        ScriptCore::CoreClasses();
        core->RebuildNativeClassIndex();
        InstallScriptBridgeSlots();
        ScriptMethodCache::Create();

        std::vector<ScriptClassPtr> classes;
        for (uint32_t index = 0; index < BehavioursPerEntity; ++index) {
            const std::string name = "Pinged" + std::to_string(index);
            // Five separate classes, Pinged0 to Pinged4, each with its own handler, so an entity
            // never carries the same class twice while all 1000 entities share the same five.
            ScriptClassPtr klass = fake.AddClass(user, "Game", name.c_str(), behaviourBase);
            ScriptFakeMethodDeclaration declaration;
            // The body only counts, which keeps the handler's own cost small beside the dispatch
            // being measured. It captures this, so the World must stay at one address, as the
            // static in TheWorld does.
            declaration.body = [this](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
                ++received;
                return nullptr;
            };
            fake.AddMethod(klass, MessageName, declaration);
            classes.push_back(klass);
        }
        entities.reserve(EntityCount);
        for (uint32_t index = 0; index < EntityCount; ++index) {
            auto* entity = static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
            for (ScriptClassPtr klass : classes) {
                auto* added =
                    static_cast<Behaviour*>(ProduceObject(&Behaviour::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
                entity->AddComponentInternal(added);
                added->SetScriptFromClass(klass, nullptr);
                behaviours.push_back(added);
                // Looked up here, after ScriptMethodCache::Create, so that the baseline pays for
                // no lookup by name in its timed loop.
                methods.push_back(ScriptMethodCache::Find(klass, MessageName));
            }
            // Activated only once all five behaviours are attached and have their scripts.
            entity->Activate();
            entities.push_back(entity);
        }
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

void BM_ScriptMessage_Send(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state) {
        for (Entity* entity : world.entities)
            benchmark::DoNotOptimize(ScriptMessage::Send(entity, MessageName, nullptr));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * EntityCount * BehavioursPerEntity);
    // received is never reset and the baseline's calls raise it too, so zero means that no handler
    // has run since the world was built. SkipWithError then reports an error in place of a time
    // for sends that reached nobody.
    if (world.received == 0)
        state.SkipWithError("no handler ran");
}
BENCHMARK(BM_ScriptMessage_Send)->Unit(benchmark::kMicrosecond);

void BM_Baseline_DirectInvocations(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state) {
        for (size_t index = 0; index < world.behaviours.size(); ++index) {
            // A new invocation is set up for every call, so the baseline's time includes fetching
            // the instance and filling in the target and context, not just Invoke.
            ScriptInvocation invocation;
            invocation.InitWithTarget(world.behaviours[index]->Instance(), world.methods[index]);
            invocation.context = world.behaviours[index]->GetInstanceId();
            ScriptObjectPtr exception = nullptr;
            benchmark::DoNotOptimize(invocation.Invoke(&exception));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * EntityCount * BehavioursPerEntity);
}
BENCHMARK(BM_Baseline_DirectInvocations)->Unit(benchmark::kMicrosecond);

}  // namespace
