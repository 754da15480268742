#pragma once
// A time manager for the runtime benchmarks: the object system started, the manager classes
// registered and one TimeManager made and placed in global manager slot 7, once per process.

#include "objects/global_manager_table.h"
#include "objects/manager_object.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "runtime/time_manager.h"

inline TimeManager& BenchTimeManager()
{
    static TimeManager* manager = [] {
        ObjectSystem::Startup();
        ManagerObject::RegisterClass();
        GlobalManager::RegisterClass();
        TimeManager::RegisterClass();
        TypeRegistry::Finalise();
        GlobalManagerTable::InitialiseSlotTypes();
        auto* made = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        made->ResetToDefaults();
        made->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, made);
        return made;
    }();
    return *manager;
}
