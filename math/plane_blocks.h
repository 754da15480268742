#pragma once
// SIMD plane blocks: four planes stored by component, so that one SSE step tests a box or a
// sphere against four planes with no branch inside the block. A plane list of n planes
// becomes ceil(n / 4) blocks; lanes past the last plane repeat the last plane, which
// excludes nothing that the last plane does not already exclude. The results agree with
// the scalar tests of math/plane_culling.h.

#include <cstdint>

#include "math/aabb.h"
#include "math/plane.h"
#include "math/sphere.h"

// Sixteen floats: the four normal x values, the four normal y values, the four normal z
// values, the four distances. Aligned for SSE loads.
struct alignas(16) PlaneBlock {
    float normalX[4];
    float normalY[4];
    float normalZ[4];
    float distance[4];
};

static_assert(sizeof(PlaneBlock) == 64, "a plane block is sixteen packed floats");

// Writes ceil(count / 4) blocks: block b holds planes 4b to 4b + 3, each index capped at
// count - 1. Returns count rounded up to a multiple of 4; count <= 0 writes nothing and
// returns 0.
int PlanesToSoA(const Plane* planes, int count, PlaneBlock* outBlocks);

// False when the box is entirely behind any of the planeCount planes held in the blocks
// (ceil(planeCount / 4) blocks are read). The six planes of a frustum are tested without a
// branch; longer lists stop early after any pair of blocks that excludes the box.
bool IntersectAABBPlanesSoA(const AABB& box, const PlaneBlock* blocks, int planeCount);

// False when n . centre + d < -radius for any of the planes, else true; blocks are taken
// as in IntersectAABBPlanesSoA.
bool IntersectSpherePlanesSoA(const Sphere& sphere, const PlaneBlock* blocks, int planeCount);
