#pragma once
// The engine pieces the terrain benchmarks stand on, started once per process: the core and
// graphics classes and the terrain data with their transfers, without a device, and the log
// kept quiet (a benchmark may raise the same warning on every iteration).

#include <cstdarg>
#include <cstdint>

#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "graphics/texture/texture_classes.h"
#include "modules/terrain/data/terrain_data.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "serialize/class_transfer_registration.h"

inline bool QuietTerrainBenchPrint(int32_t, const char*, va_list) { return false; }
inline void IgnoreTerrainBenchReport(const char*, int32_t, const char*, int32_t, uint32_t, int32_t, uint32_t, uint32_t) {}

inline void StartTerrainBenchOnce()
{
    static const bool started = [] {
        Log::SetPrintHook(&QuietTerrainBenchPrint);
        Log::SetReportHook(&IgnoreTerrainBenchReport);
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterGraphicsClasses();
        TerrainData::RegisterClass();
        TypeRegistry::Finalise();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        RegisterGraphicsClassTransfers();
        TerrainData::RegisterTransfers();
        return true;
    }();
    (void)started;
}

inline TerrainData* NewTerrainBenchAsset()
{
    StartTerrainBenchOnce();
    return static_cast<TerrainData*>(ProduceObject(&TerrainData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}
