#pragma once
// Convex clipping: planes of convex volumes, the vertical planes through a convex polygon's
// edges, and the clipping of a polygon by one plane or by a volume's planes.
//
// A point p is inside a plane when normal . p + offset <= 0, and inside a volume when it is
// inside every plane. A polygon of any vertex count can be clipped: the distances of the
// first 32 vertices live in place, more come from the temporary allocator.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/vector3.h"

struct ClipPlane {
    Vector3f normal;
    float offset = 0.0f;

    float Distance(const Vector3f& p) const { return normal.x * p.x + normal.y * p.y + normal.z * p.z + offset; }
};

// One vertical plane per edge (vertex i to vertex i + 1); for a polygon whose edges' left
// normals point outward the inside of all of them is the prism over the polygon. Answers the
// plane count, 0 when the output cannot grow.
int32_t BuildEdgePlanes(DynamicArray<ClipPlane>& planes, const DynamicArray<Vector3f>& polygon);

// -1: the polygon is entirely inside and out is untouched; 1: entirely outside; 0: out holds
// the part inside. A vertex exactly on the plane stays, and an edge ending on the plane adds
// no crossing. A polygon whose distances cannot be stored counts as inside.
int32_t ClipPolygonByPlane(const ClipPlane& plane, const DynamicArray<Vector3f>& polygon, DynamicArray<Vector3f>& out);

// Clips the polygon in place by every plane in order, stopping empty at the first plane that
// leaves nothing; scratch is the working copy.
void ClipPolygonByPlanes(DynamicArray<Vector3f>& polygon, const ClipPlane* planes, int32_t planeCount,
                         DynamicArray<Vector3f>& scratch);
