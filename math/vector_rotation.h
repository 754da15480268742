#pragma once
// Rotations of vectors: rotate towards and spherical interpolation. Directions turn about
// the axis perpendicular to both vectors (OrthoNormalVector of the first when they are
// opposite) while the length moves linearly. Nothing is reported; short vectors fall back
// to the linear forms.

#include "math/vector3.h"

// current turned towards target by at most maxRadiansDelta and its length moved towards
// target's by at most maxMagnitudeDelta. Vectors at most Maths::VectorEpsilon long, and
// directions that already agree, give MoveTowards (current, target, maxMagnitudeDelta).
Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadiansDelta,
                       float maxMagnitudeDelta);

// The direction of a turned by t times the angle between a and b, with the length blended
// linearly; the linear blend of the two when either is shorter than Maths::VectorEpsilon or
// they point the same way. t is not clamped.
Vector3f SlerpVector(const Vector3f& a, const Vector3f& b, float t);
