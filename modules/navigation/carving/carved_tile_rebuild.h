#pragma once
// The run-time tile rebuild: one carved tile from a source tile and the obstacle shapes of a
// carving job, in the tile layout (no BV tree), or word that nothing had to be cut.
//
// The pieces a cut made have their vertices moved onto the source detail surface and get the
// source detail clipped to their outline, or a fan over their own vertices when no clipped
// triangle is left; unchanged polygons keep their source detail byte for byte. Border edges within the carving tolerance
// of the tile's bounds get their side's portal code, other open edges stay walls.
//
// Runs on job workers, several at once: it reads only its inputs and writes only its own
// temporaries (label 1) and the new block (NavAlloc), which goes to the caller.

#include <cstdint>

#include "modules/navigation/obstacle_shapes.h"

enum class CarveStatus : int32_t {
    Rebuilt = 0,  // data holds the new tile, or null when nothing walkable or no memory was left
    Uncut = 1,    // no shape cuts the tile: the source tile stands
    Failed = 2,   // the source data is not tile data
};

CarveStatus RebuildCarvedTile(uint8_t*& data, int32_t& size, const uint8_t* sourceData, int32_t sourceSize,
                              int32_t shapeCount, const CarveShape* shapes, float agentHeight, float agentRadius,
                              float tileSize);
