#pragma once
// The terrain data asset's start-up for its fuzz target, seed test and benchmarks.

#include "fuzz/single_asset_startup.h"
#include "modules/terrain/data/terrain_data.h"

using TerrainDataStartup = SingleAssetStartup<TerrainData>;
