#pragma once
// The two distance primitives behind the screen-point tests of rect transforms.

#include "math/vector2.h"
#include "math/vector3.h"

// The distance from p to the segment a-b; a degenerate segment gives the distance to a.
float PointSegmentDistance3D(const Vector3f& p, const Vector3f& a, const Vector3f& b);

// 0 when the point lies inside the quadrilateral (even-odd crossings over its four edges),
// else the distance to its nearest edge.
float PointQuadDistance2D(const Vector2f (&corners)[4], const Vector2f& point);
