#pragma once
// The part of a frustum inside a box, extruded along a direction to the box's far side: the
// volume from which casters can throw shadows into the view.

#include "core/containers/dynamic_array.h"
#include "math/minmax_aabb.h"
#include "math/vector3.h"

// Capacities of the two working polygon lists of ClipFrustumToBoxAndExtrude. Six quads
// clipped by six planes stay well inside them; a clip that would not fit is refused.
constexpr int FrustumClipListVertexCapacity = 256;
constexpr int FrustumClipListPolygonCapacity = 128;

// Clips the six faces of the frustum (corners as in math/frustum_corners.h) by the six
// faces of box in the order min y, max y, min x, max x, min z, max z, closing each cut
// except the last with a polygon of the points it created. Then, for every vertex of every
// remaining polygon, appends the vertex to out and, when the ray from it along -direction
// clips to the box (ClipSegmentToBox), the point where that ray leaves the box.
//
// True when points were appended. False, out untouched, when nothing of the frustum lies
// in the box, or when a clip would overflow the working lists.
bool ClipFrustumToBoxAndExtrude(const Vector3f corners[8], const Vector3f& direction, const MinMaxAABB& box,
                                DynamicArray<Vector3f>& out);
