#pragma once
// Rotations by an angle about an axis, and back.

#include "math/quaternion.h"
#include "math/vector3.h"

namespace Maths {
// Axes at most this long, and angles at most this large, name no axis.
constexpr float AxisEpsilon = 1e-6f;
// The axis given for a rotation that has none (the identity).
constexpr Vector3f DefaultAxis{1.0f, 0.0f, 0.0f};
}  // namespace Maths

// The rotation by angle radians about the axis, which need not be unit length; the identity
// for an axis at most Maths::AxisEpsilon long, whatever the angle.
Quaternionf AngleAxis(const Vector3f& axis, float radians);

// The angle (0 to 2 pi) and unit axis of q, normalised first; a q shorter than
// Maths::VectorEpsilon counts as the identity, and an angle at most Maths::AxisEpsilon (or a
// whole turn, w = -1) gives Maths::DefaultAxis.
void ToAngleAxis(const Quaternionf& q, Vector3f& axis, float& radians);

// q normalised; the identity when q is shorter than Maths::VectorEpsilon (or not a number).
Quaternionf NormalizeOrIdentity(const Quaternionf& q);
