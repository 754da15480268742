#pragma once
// Plain scalar rotations for the animation runtime tests, written independently of the
// four-lane kernels they check.

#include <cmath>

#include "serialize/blob/blob_fields.h"

namespace RotationTest {

inline BlobFields::Float4Slot Unit(float x, float y, float z, float w)
{
    const float n = std::sqrt(x * x + y * y + z * z + w * w);
    return BlobFields::Float4Slot{x / n, y / n, z / n, w / n};
}

inline BlobFields::Float4Slot AxisAngle(float x, float y, float z, float angle)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    const float s = std::sin(angle / 2) / length;
    return BlobFields::Float4Slot{x * s, y * s, z * s, std::cos(angle / 2)};
}

// a then b: the Hamilton product, b applied first.
inline BlobFields::Float4Slot Product(const BlobFields::Float4Slot& a, const BlobFields::Float4Slot& b)
{
    return BlobFields::Float4Slot{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                                  a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                                  a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                                  a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

}  // namespace RotationTest
