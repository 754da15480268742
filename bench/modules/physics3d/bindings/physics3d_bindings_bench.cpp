// The every-hit ray cast through the script binding against the native query it calls, on the
// installed Mono.
//
// Binding: 1,000,000 calls of Physics.RaycastAll from a C# loop, each down a column of 16 boxes:
// the native call's boundary, the direction rule, the query, a new managed array of 16 hit
// records and the wrappers of their colliders. Baseline: 1,000,000 calls of
// PhysicsQuery::RaycastEveryHit for the same ray in a C++ loop. Target: at most 1.2 times.
// Mono starts once, for the whole binary.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/mono_bench_scripts.h"
#include "core/containers/common_string_set.h"
#include "math/ray.h"
#include "modules/physics3d/bindings/physics3d_bindings.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_manager.h"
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
#include "runtime/time_manager.h"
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

// Builds one process-wide scene holding the engine, Mono with a bench assembly, and a column of
// boxes, then casts the same downward ray through it from C# and from C++. Both benchmarks get the
// scene from TheScene, so they query identical colliders, and both skip with the scene's failure
// text if any stage of its construction failed. Each iteration makes CallCount casts and checks
// the total number of hits, so a run that misses boxes reports an error instead of a time.
constexpr int32_t CallCount = 1000000;
constexpr int32_t BoxCount = 16;
// With 16 boxes centred at y = 0, 2, ... 30, the ray starts at 37 and, being 42 long, ends at -5,
// so it passes every centre.
constexpr float Top = 2.0f * BoxCount + 5.0f;
constexpr float Distance = 2.0f * BoxCount + 10.0f;

// Holds plain pointers and destroys nothing; the engine objects and the boxes stay until the
// process ends. The manager and loops pointers are meant for use only once ready is true.
struct PhysicsBindingScene {
    ScriptClassPtr loops = nullptr;
    PhysicsManager* manager = nullptr;
    bool ready = false;
    // Set ahead of each stage, so an early return leaves the text for the stage that failed. Once
    // ready is true it has no meaning.
    const char* failure = "the script runtime did not start";

    PhysicsBindingScene()
    {
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRuntimeClasses();
        RegisterScriptingClasses();
        Physics3D::RegisterClasses();
        // Class registration comes before this call, and the managers are produced only after the
        // type callbacks have run and the message matrix is built. Keep that order when adding a
        // class.
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        TypeRegistry::RunInitialise();
        TypeRegistry::RunPostInitialise();
        RegisterClassTransfers();
        RegisterRuntimeClassTransfers();
        Physics3D::RegisterTransfers();
        MessageTable::Get().BuildMatrix();
        auto* time = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        manager = static_cast<PhysicsManager*>(
            ProduceObject(&PhysicsManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        SetGlobalManager(PhysicsManager::Slot, manager);
        failure = "the physics scene did not start";
        // The scene is checked before Mono starts, so a physics failure is not reported as a
        // script failure.
        if (Physics3D::GetScene() == nullptr)
            return;

        failure = "the script runtime did not start";
        ScriptImagePtr user = StartMonoWithBenchAssembly("engine-physics3d-binding-bench", "EngineBenchPhysics3D.dll", failure);
        if (user == nullptr)
            return;
        const ScriptRuntimeApi& api = GetScriptRuntimeApi();
        ScriptCore::Get()->RebuildNativeClassIndex();
        // The C# loop calls into native code, so the core and physics bindings have to be
        // registered before RunLoop is first used.
        for (CoreBindingRegistration registration : CoreBindingRegistrationTable())
            registration();
        Physics3DBindings::RegisterAll();

        for (int32_t level = 0; level < BoxCount; ++level) {
            Entity* entity = Entity::CreateWithComponents("Box", {"Transform"});
            entity->GetTransform()->SetPosition(Vector3f(0.0f, 2.0f * float(level), 0.0f));
            Entity::AddComponentsByName(entity, {"BoxCollider"});
        }
        loops = api.FindClass(user, "EngineBench.Physics3D", "Loops");
        failure = "the loops class is missing";
        ready = loops != nullptr;
    }

    // The hits the loop counted; -1 when it raised.
    int32_t RunLoop(int32_t count)
    {
        // The method lookup and the argument pushes happen once per call of RunLoop, so their cost
        // is spread over a million casts.
        ScriptInvocation invocation(ScriptClass::FindMethodAny(loops, "CastAll"));
        invocation.PushInt(count);
        invocation.PushFloat(0.0f);
        invocation.PushFloat(Top);
        invocation.PushFloat(Distance);
        ScriptObjectPtr exception = nullptr;
        int32_t value = invocation.InvokeInt(&exception);
        // When the loop raised, value is not a usable count. -1 can never equal the expected
        // total, so the caller needs just one comparison.
        return exception != nullptr ? -1 : value;
    }
};

PhysicsBindingScene& TheScene()
{
    // Built on first use, by whichever benchmark runs first. A failed start is not retried: the
    // object stays with ready false, and later callers skip too.
    static PhysicsBindingScene scene;
    return scene;
}

void BM_RaycastAllThroughTheBinding1M(benchmark::State& state)
{
    PhysicsBindingScene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError(scene.failure);
        return;
    }
    for (auto _ : state) {
        // The expected total is 1,000,000 * 16 = 16,000,000, which fits in int32_t.
        if (scene.RunLoop(CallCount) != CallCount * BoxCount) {
            state.SkipWithError("a ray missed boxes or the loop raised");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CallCount);
}
BENCHMARK(BM_RaycastAllThroughTheBinding1M)->Unit(benchmark::kMillisecond);

void BM_Baseline_RaycastEveryHitInCpp1M(benchmark::State& state)
{
    PhysicsBindingScene& scene = TheScene();
    // This loop needs only the manager, but it also skips when the script side failed, so a
    // baseline time is not reported without its counterpart.
    if (!scene.ready) {
        state.SkipWithError(scene.failure);
        return;
    }
    const Ray ray(Vector3f(0.0f, Top, 0.0f), Vector3f(0.0f, -1.0f, 0.0f));
    for (auto _ : state) {
        int64_t hits = 0;
        // Summing the sizes gives the loop a result that is checked below, so the queries cannot
        // be dropped as unused work.
        for (int32_t i = 0; i < CallCount; ++i)
            hits += int64_t(scene.manager->GetQuery().RaycastEveryHit(ray, Distance, ~0u, 0).size());
        if (hits != int64_t(CallCount) * BoxCount) {
            state.SkipWithError("a ray missed boxes");
            return;
        }
    }
    // Widened before multiplying, since 2,148 iterations of a million casts would already overflow
    // int32_t. Both benchmarks count one cast as one item, so their item rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * CallCount);
}
BENCHMARK(BM_Baseline_RaycastEveryHitInCpp1M)->Unit(benchmark::kMillisecond);

}  // namespace
