#pragma once
// Plain scalar rotations for the animation runtime tests, written independently of the
// four-lane kernels they check.

#include <cmath>

#include "modules/animation/runtime/humanoid_pose.h"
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

inline BlobFields::Float4Slot Conj(const BlobFields::Float4Slot& q) { return BlobFields::Float4Slot{-q.x, -q.y, -q.z, q.w}; }

// v rotated by the unit quaternion q: q v conj(q).
inline BlobFields::Float3Slot Rotate(const BlobFields::Float4Slot& q, const BlobFields::Float3Slot& v)
{
    const BlobFields::Float4Slot r = Product(Product(q, BlobFields::Float4Slot{v.x, v.y, v.z, 0.0f}), Conj(q));
    return BlobFields::Float3Slot{r.x, r.y, r.z, 0.0f};
}

// Rigid transforms (scale one): a then b, and inverse(a) then b.
inline TrsTransform Compose(const TrsTransform& a, const TrsTransform& b)
{
    const BlobFields::Float3Slot moved = Rotate(a.rotation, b.position);
    TrsTransform out;
    out.position = BlobFields::Float3Slot{a.position.x + moved.x, a.position.y + moved.y, a.position.z + moved.z, 0.0f};
    out.rotation = Product(a.rotation, b.rotation);
    return out;
}
inline TrsTransform Inverse(const TrsTransform& a)
{
    TrsTransform out;
    out.rotation = Conj(a.rotation);
    const BlobFields::Float3Slot p = Rotate(out.rotation, a.position);
    out.position = BlobFields::Float3Slot{-p.x, -p.y, -p.z, 0.0f};
    return out;
}

}  // namespace RotationTest
