#pragma once
// Culling of boxes and points against plane sets (camera, shadow and light culling). A box
// is entirely behind a plane when |n| . extents + n . centre + d < 0, |n| taking the
// absolute value of each normal component; a box passes a plane set unless it is entirely
// behind one of its planes. Boxes that straddle a plane, and NaN inputs, pass. The
// four-planes-at-a-time forms over SIMD plane blocks are in math/plane_blocks.h.

#include <cstdint>

#include "math/aabb.h"
#include "math/plane.h"

// False when the box is entirely behind any of the count planes, else true (count <= 0:
// true).
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count);

// The same for exactly six planes (a view frustum).
bool IntersectAABBSixPlanes(const AABB& box, const Plane planes[6]);

// The same for the planes whose bit is set in mask (bit i selects planes[i]); mask 0 passes
// every box.
bool IntersectAABBPlanesMask(const AABB& box, const Plane* planes, uint32_t mask);

// The same over the first count planes; count 6 takes the six-plane form.
bool IntersectAABBPlanesCount(const Plane* planes, int count, const AABB& box);

// Of the planes that the point is behind, the one it is closest to, as a positive distance;
// 0 when the point is in front of every plane.
float PointPlanesOutsideDistance(const Vector3f& point, const Plane* planes, int count);
