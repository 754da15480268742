#pragma once
// The terrain module's start-up for its fuzz target and seed tests, once per process and kept
// for the whole run: the render start-up (core, graphics and render classes, a null device)
// with terrain data and the terrain component, their transfers, and the terrain component
// hooks.

#include "fuzz/render_classes_startup.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/drawing/terrain_component.h"

struct TerrainDataStartup {
    static void StartOnce()
    {
        static const bool started = [] {
            RenderClassesStartup::StartRendering(
                [] {
                    TerrainData::RegisterClass();
                    Terrain::RegisterClass();
                },
                [] {
                    TerrainData::RegisterTransfers();
                    Terrain::RegisterTransfers();
                });
            Terrain::InstallHooks();
            return true;
        }();
        (void)started;
    }

    static TerrainData* NewAsset()
    {
        return static_cast<TerrainData*>(ProduceObject(&TerrainData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }
    static Terrain* NewTerrain()
    {
        return static_cast<Terrain*>(ProduceObject(&Terrain::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }
};
