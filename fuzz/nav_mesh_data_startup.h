#pragma once
// The start-up that the navigation data asset's fuzz target and benchmarks share, once per
// process and kept for the whole run: quiet logs, the object system with the core classes and
// the asset, and their transfer routines. Reports still go to the report hook.

#include <cstdarg>
#include <cstdint>

#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "modules/navigation/nav_mesh_data.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "serialize/class_transfer_registration.h"

namespace NavMeshDataStartup {

inline bool QuietPrint(int32_t, const char*, va_list) { return false; }

inline void StartOnce()
{
    static const bool started = [] {
        Log::SetPrintHook(&QuietPrint);
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        NavMeshData::RegisterClass();
        TypeRegistry::Finalise();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        NavMeshData::RegisterTransfers();
        return true;
    }();
    (void)started;
}

inline NavMeshData* NewAsset()
{
    return static_cast<NavMeshData*>(ProduceObject(&NavMeshData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}

}  // namespace NavMeshDataStartup
