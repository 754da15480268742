#pragma once
// Test support of the 3D physics module: the engine started up to its message matrix with the
// runtime's classes and the module's, a time manager in slot 7 and a physics manager in slot
// 9 (so the SDK is up: the manager class's Initialise callback started it), and helpers that
// make entities with bodies and colliders.

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "core/log/report_once.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_manager.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/native_object.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "runtime/time_manager.h"
#include "tests/support/engine_test_libraries.h"

inline EngineTestLibrary Physics3DTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = &Physics3D::RegisterClasses;
    library.registerTransfers = &Physics3D::RegisterTransfers;
    return library;
}

class Physics3DFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The step's deferred reports are issued once per key, and keys repeat from one
        // start-up to the next (run-time ids start afresh).
        ReportOnce::Clear();
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), Physics3DTestLibrary()};
        ExtendStartup(options);
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        time = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        manager = MakeManager();
        SetGlobalManager(PhysicsManager::Slot, manager);
    }
    void TearDown() override
    {
        startup.Stop();
        PhysicsSdk::FailCreationAt(PhysicsSdk::CreationStage::None);
        ReportOnce::Clear();
    }

    // Test classes of a derived fixture join the start-up here.
    virtual void ExtendStartup(EngineTestStartupOptions&) {}

    static PhysicsManager* MakeManager()
    {
        return static_cast<PhysicsManager*>(
            ProduceObject(&PhysicsManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }

    // An active entity at the position with the components, each loaded as an activation.
    static Entity* MakeEntity(const char* name, const Vector3f& position, std::initializer_list<const char*> components)
    {
        Entity* entity = Entity::CreateWithComponents(name, {"Transform"});
        entity->GetTransform()->SetPosition(position);
        Entity::AddComponentsByName(entity, components);
        return entity;
    }

    template <class T>
    static T* Get(Entity* entity)
    {
        return static_cast<T*>(entity->QueryComponentByTypeRange(T::typeRecord));
    }

    EngineTestStartup startup;
    TimeManager* time = nullptr;
    PhysicsManager* manager = nullptr;
};
