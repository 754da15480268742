#pragma once
// The engine pieces the terrain benchmarks stand on, started once per process: the core,
// graphics and render classes, the terrain data and component with their transfers and the
// render library, without a device, and the log kept quiet (a benchmark may raise the same
// warning on every iteration).

#include <cstdarg>
#include <cstdint>

#include "bench/main_thread_memory.h"
#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "graphics/texture/texture_classes.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/drawing/terrain_component.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/message_table.h"
#include "objects/native_object.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "render/render_classes.h"
#include "serialize/class_transfer_registration.h"

inline bool QuietTerrainBenchPrint(int32_t, const char*, va_list) { return false; }
inline void IgnoreTerrainBenchReport(const char*, int32_t, const char*, int32_t, uint32_t, int32_t, uint32_t, uint32_t) {}

inline void StartTerrainBenchOnce()
{
    static const bool started = [] {
        Log::SetPrintHook(&QuietTerrainBenchPrint);
        Log::SetReportHook(&IgnoreTerrainBenchReport);
        EnsureMainThreadMemory();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRenderClasses();
        TerrainData::RegisterClass();
        Terrain::RegisterClass();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        TypeRegistry::RunInitialise();
        TypeRegistry::RunPostInitialise();
        MessageTable::Get().BuildMatrix();
        StartRender();
        RegisterClassTransfers();
        RegisterGraphicsClassTransfers();
        TerrainData::RegisterTransfers();
        Terrain::RegisterTransfers();
        return true;
    }();
    (void)started;
}

inline TerrainData* NewTerrainBenchAsset()
{
    StartTerrainBenchOnce();
    return static_cast<TerrainData*>(ProduceObject(&TerrainData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}
