#pragma once
// Segments against planes and boxes. IntersectSegmentPlane takes the two end points;
// ClipSegmentToBox takes an origin and a delta, usually a unit direction, and clips the ray
// origin + delta t for t from 0 up to the ray-length limit.

#include "math/minmax_aabb.h"
#include "math/plane.h"

// The point where the segment a-b crosses the plane. False, point untouched, when
// |n . (b - a)| <= Maths::SmallEpsilon (parallel or too short) or the crossing lies outside
// [a, b]; a plane exactly through a or b is crossed.
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& point);

// Liang-Barsky clip of origin + t delta, t in [0, Maths::ClipRayLengthLimit], to the box.
// When part of that range lies in the box, point receives the end of that part, where the
// ray leaves the box (from inside: the exit point), and the result is true. Otherwise false
// and point is left as it was. Faces count as inside.
bool ClipSegmentToBox(const Vector3f& origin, const Vector3f& delta, const MinMaxAABB& box, Vector3f& point);
