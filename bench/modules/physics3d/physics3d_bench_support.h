#pragma once
// The engine as far as the 3D physics benchmarks need it: the object system with the core,
// runtime and 3D physics classes with the wheel collider, the cloth and the mesh, the message matrix, the class callbacks
// (which start Bullet), a time manager and a physics manager in their slots, and the vehicle
// module's object. Once per process.

#include "core/containers/common_string_set.h"
#include "graphics/mesh/mesh.h"
#include "modules/physics3d/cloth_system.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_manager.h"
#include "modules/physics3d/vehicle_system.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "runtime/runtime_classes.h"
#include "runtime/time_manager.h"
#include "serialize/class_transfer_registration.h"

inline PhysicsManager& StartPhysics3DBench()
{
    static PhysicsManager* manager = [] {
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRuntimeClasses();
        Physics3D::RegisterClasses();
        Vehicles::RegisterClasses();
        ClothSystems::RegisterClasses();
        Mesh::RegisterClass();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        RegisterRuntimeClassTransfers();
        Physics3D::RegisterTransfers();
        Vehicles::RegisterTransfers();
        ClothSystems::RegisterTransfers();
        MessageTable::Get().BuildMatrix();
        Vehicles::Initialise();
        ClothSystems::Initialise();
        auto* time = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->SetFixedDeltaTime(1.0f / 60.0f);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        auto* made = static_cast<PhysicsManager*>(
            ProduceObject(&PhysicsManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        SetGlobalManager(PhysicsManager::Slot, made);
        return made;
    }();
    return *manager;
}
