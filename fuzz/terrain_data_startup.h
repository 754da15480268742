#pragma once
// The start-up that the terrain data asset's fuzz target, its seed test and benchmarks share,
// once per process and kept for the whole run: quiet logs, the object system with the core
// classes and the asset, and their transfer routines.

#include <cstdarg>
#include <cstdint>

#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "modules/terrain/data/terrain_data.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "serialize/class_transfer_registration.h"

namespace TerrainDataStartup {

inline bool QuietPrint(int32_t, const char*, va_list) { return false; }

inline void StartOnce()
{
    static const bool started = [] {
        Log::SetPrintHook(&QuietPrint);
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        TerrainData::RegisterClass();
        TypeRegistry::Finalise();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        TerrainData::RegisterTransfers();
        return true;
    }();
    (void)started;
}

inline TerrainData* NewAsset()
{
    return static_cast<TerrainData*>(ProduceObject(&TerrainData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}

}  // namespace TerrainDataStartup
