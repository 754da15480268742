#pragma once
// The engine pieces the terrain benchmarks stand on, started once per process: the core,
// graphics and render classes, the terrain data and component with their transfers and the
// render library, without a device, and the log kept quiet (a benchmark may raise the same
// warning on every iteration).

#include <cstdarg>
#include <cstdint>

#include "bench/render/render_bench_startup.h"
#include "core/log/log.h"
#include "graphics/texture/texture_classes.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/drawing/terrain_component.h"
#include "serialize/class_transfer_registration.h"

inline bool QuietTerrainBenchPrint(int32_t, const char*, va_list) { return false; }
inline void IgnoreTerrainBenchReport(const char*, int32_t, const char*, int32_t, uint32_t, int32_t, uint32_t, uint32_t) {}

inline void RegisterTerrainBenchClasses()
{
    TerrainData::RegisterClass();
    Terrain::RegisterClass();
}

inline void StartTerrainBenchOnce()
{
    static const bool started = [] {
        Log::SetPrintHook(&QuietTerrainBenchPrint);
        Log::SetReportHook(&IgnoreTerrainBenchReport);
        StartRenderBenchEngineOnce(&RegisterTerrainBenchClasses);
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
    return ProduceBenchObject<TerrainData>();
}
