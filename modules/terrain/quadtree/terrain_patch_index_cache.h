#pragma once
// TerrainPatchIndexCache: the process-wide triangle strips of a terrain patch, one per edge
// mask 0..15, over the 17 x 17 patch vertices (vertex (i, j) at index 17 i + j, i along x).
// A clear mask bit stitches that side towards a neighbour one level coarser: bit 0 the x - 1
// side, bit 1 x + 1, bit 2 z + 1, bit 3 z - 1.
//
// Each strip is built once per process, on first use, under its own once flag, so job threads
// may ask for strips at the same time. A mask whose triangles do not make exactly one strip
// keeps an empty strip (its patches draw nothing) and is reported once per process.

#include <cstdint>

#include "core/containers/dynamic_array.h"

namespace TerrainPatchIndexCache {

constexpr int32_t EdgeMaskCount = 16;

// The triangle list of the mask (three 32-bit indices per triangle), every triangle wound so
// that (ib - ia)(jc - ja) - (ic - ia)(jb - ja) < 0.
void BuildTriangles(int32_t edgeMask, DynamicArray<uint32_t>& out);
struct Strip {
    const uint16_t* indices = nullptr;
    uint32_t count = 0;
};
// The mask's strip of 16-bit indices, kept for the process; empty for a mask outside 0..15 or
// one that failed.
Strip GetStrip(int32_t edgeMask);

}  // namespace TerrainPatchIndexCache
