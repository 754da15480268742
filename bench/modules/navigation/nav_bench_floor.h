#pragma once
// The navigation benchmarks' floor: 8 x 8 tiles of 8 x 8 unit quads (64 x 64 polygons) with
// BV trees and border links, in one mesh behind the counting allocation hooks. The tiles go
// into slots 0 to 63 in row order; the blobs stay alive beside the mesh.

#include <vector>

#include "fuzz/nav_tile_builder.h"
#include "modules/navigation/nav_mesh.h"

struct NavBenchFloor {
    static constexpr int TilesPerSide = 8;
    static constexpr int QuadsPerTile = 8;
    static constexpr float TileSize = 8.0f;
    static constexpr int PolyCount = TilesPerSide * TilesPerSide * QuadsPerTile * QuadsPerTile;

    std::vector<std::vector<uint8_t>> blobs;
    std::vector<NavPolyRef> tileRefs;  // row order
    NavMesh* mesh = nullptr;

    NavBenchFloor()
    {
        NavTileBuilder::InstallCountingHooks();
        mesh = NavMesh::Create();
        NavMeshParams params;
        params.tileSize = TileSize;
        params.agentRadius = 0.5f;
        params.agentClimb = 0.5f;
        params.cellSize = 0.3f;
        mesh->Init(params);
        for (int ty = 0; ty < TilesPerSide; ++ty) {
            for (int tx = 0; tx < TilesPerSide; ++tx) {
                blobs.push_back(NavTileBuilder::Build(NavTileBuilder::Grid(tx, ty, TileSize, QuadsPerTile, {}, {}, true)));
                NavPolyRef tileRef = 0;
                mesh->AddTile(blobs.back().data(), int32_t(blobs.back().size()), 0, 1, &tileRef);
                tileRefs.push_back(tileRef);
            }
        }
    }
    ~NavBenchFloor() { NavMesh::Destroy(mesh); }
    NavBenchFloor(const NavBenchFloor&) = delete;
    NavBenchFloor& operator=(const NavBenchFloor&) = delete;
};
