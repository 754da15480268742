#pragma once
// The engine as far as the 2D component benchmarks need it: the object system with the core,
// runtime and 2D physics classes, the 2D world and its holder, the message matrix, a time
// manager with a fixed step of 1/60 and the 2D settings in their slots. Once per process.

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <vector>

#include "core/containers/common_string_set.h"
#include "modules/physics2d/physics2d_module.h"
#include "modules/physics2d/physics2d_settings.h"
#include "modules/physics2d/physics2d_world.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/object_system.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "runtime/runtime_classes.h"
#include "runtime/time_manager.h"
#include "serialize/class_transfer_registration.h"

inline constexpr float BenchFixedStep2D = 1.0f / 60.0f;

inline void StartPhysics2DBench()
{
    static const bool started = [] {
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRuntimeClasses();
        Physics2D::RegisterClasses();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        Physics2D::CreateModuleWorld();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        RegisterRuntimeClassTransfers();
        TypeRegistry::RunPostInitialise();
        MessageTable::Get().BuildMatrix();
        auto* time = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->SetFixedDeltaTime(BenchFixedStep2D);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        auto* settings = static_cast<Physics2DSettings*>(
            ProduceObject(&Physics2DSettings::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        settings->Reset();
        SetGlobalManager(Physics2DSettings::GlobalManagerSlot, settings);
        settings->OnLoaded(LoadMode::MadeByCode);
        return true;
    }();
    (void)started;
}

// An active entity with a transform at (x, y) and the named components.
inline Entity* MakeBenchEntity2D(float x, float y, std::initializer_list<const char*> components)
{
    Entity* entity = Entity::CreateWithComponents("bench", {"Transform"});
    entity->GetTransform()->SetPosition(Vector3f(x, y, 0.0f));
    Entity::AddComponentsByName(entity, components);
    return entity;
}

// The baselines' timed loop: one bare engine step, then each body's pose (x, y, angle) copied
// out, as the components' step writes poses back into transforms.
inline void StepAndCopyPoses(benchmark::State& state, World2D& world, const std::vector<Body2D*>& bodies)
{
    std::vector<float> poses(bodies.size() * 3);
    for (auto _ : state) {
        world.Step(BenchFixedStep2D, 8, 3);
        for (size_t index = 0; index < bodies.size(); ++index) {
            poses[index * 3] = bodies[index]->transform.position.x;
            poses[index * 3 + 1] = bodies[index]->transform.position.y;
            poses[index * 3 + 2] = bodies[index]->sweep.a;
        }
        benchmark::DoNotOptimize(poses.data());
    }
}
