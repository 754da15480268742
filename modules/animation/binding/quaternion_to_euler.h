#pragma once
// QuaternionToEuler: the Euler angles (radians, lanes x, y, z = the angles about X, Y, Z;
// lane w 0) of a unit quaternion (x, y, z, w) for a rotation order 0-5, whose rotation is
// R(last) * R(middle) * R(first) about the fixed parent axes (math/rotation_order.h).
//
// Within the gimbal threshold of +-90 degrees about the middle axis, the last-applied angle
// is 0 and the first-applied angle carries the whole rotation about the outer axes; the
// middle sine is clamped to [-1, 1] there, so a rounding error above 1 still gives +-pi/2.
// The transform's Euler query keeps its own conversion (Quaternionf::ToEulerOrdered), which
// puts the combined rotation into the last-applied angle instead; away from gimbal lock the
// two agree.
//
// Four-lane SSE2: the three angles are arc tangents of two arguments computed in one vector
// (range reduction by the reciprocal and a quarter turn, then an odd polynomial), with
// refined reciprocal estimates in place of divisions. Pure, no state. An order outside 0-5
// is not valid input and gives (0, 0, 0).

#include <cstdint>

#include "math/rotation_order.h"
#include "serialize/blob/blob_fields.h"

BlobFields::Float4Slot QuaternionToEuler(int32_t order, const BlobFields::Float4Slot& q);

inline BlobFields::Float4Slot QuaternionToEuler(RotationOrder order, const BlobFields::Float4Slot& q)
{
    return QuaternionToEuler(static_cast<int32_t>(order), q);
}
