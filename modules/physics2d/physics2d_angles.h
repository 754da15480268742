#pragma once
// Angles between transform rotations and 2D bodies.

#include "math/quaternion.h"

// 2·atan2(z, w) in radians, after negating all four components when w is negative.
float AngleFromRotation2D(const Quaternionf& rotation);
// The rotation about the view axis alone: (0, 0, sin(a/2), cos(a/2)), a = AngleFromRotation2D.
Quaternionf ZRotationOnly2D(const Quaternionf& rotation);
// The angle wrapped to (−π, π].
float WrapAngle2D(float angle);
