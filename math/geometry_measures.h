#pragma once
// Measures of simple shapes: the area of a triangle and the distance from a point to a 2D
// segment.

#include "math/vector2.h"
#include "math/vector3.h"

// 0.5 |(c - a) x (b - a)|.
float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Distance from p to the segment a-b; a segment no longer than Maths::SegmentEpsilon2D gives
// (nearly) the distance to a.
float DistancePointSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b);
