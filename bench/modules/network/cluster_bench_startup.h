#pragma once
// Shared by the peripheral and lock-step benchmarks: the object system with the core, runtime
// and device manager classes and their transfers, started once per process as at start-up.

#include "bench/main_thread_memory.h"
#include "core/containers/common_string_set.h"
#include "modules/network/peripheral/peripheral_module.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "runtime/runtime_classes.h"
#include "serialize/class_transfer_registration.h"

inline void StartClusterBenchObjectsOnce()
{
    static const bool started = [] {
        EnsureMainThreadMemory();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRuntimeClasses();
        PeripheralModule::RegisterClasses();
        TypeRegistry::Finalise();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        RegisterRuntimeClassTransfers();
        PeripheralModule::RegisterTransfers();
        return true;
    }();
    (void)started;
}
