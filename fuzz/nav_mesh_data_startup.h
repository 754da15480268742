#pragma once
// The navigation data asset's start-up for its fuzz target and benchmarks.

#include "fuzz/single_asset_startup.h"
#include "modules/navigation/nav_mesh_data.h"

using NavMeshDataStartup = SingleAssetStartup<NavMeshData>;
