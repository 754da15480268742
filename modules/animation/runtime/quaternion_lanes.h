#pragma once
// Quaternion helpers shared by the pose and value-set kernels, inline so that the per-entry
// loops keep their values in registers.

#include <xmmintrin.h>

#include "math/quaternion.h"
#include "serialize/blob/blob_fields.h"

namespace QuaternionLanes {

// The estimate of 1 / sqrt(0) is infinite: the clamp keeps a zero length finite.
inline constexpr float ReciprocalSqrtLimit = 1.0e18f;

inline __m128 Dot(__m128 a, __m128 b)
{
    __m128 p = _mm_mul_ps(a, b);
    p = _mm_add_ps(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ps(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 0, 3, 2)));
}

// q scaled to unit length: an estimated reciprocal square root, clamped from above so that a
// zero quaternion stays zero, and one Newton step.
inline __m128 Normalise(__m128 q)
{
    const __m128 squared = Dot(q, q);
    __m128 estimate = _mm_min_ps(_mm_rsqrt_ps(squared), _mm_set1_ps(ReciprocalSqrtLimit));
    // y (3 - x y^2) / 2.
    estimate = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), estimate),
                          _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(squared, _mm_mul_ps(estimate, estimate))));
    return _mm_mul_ps(q, estimate);
}

// q negated where its dot product with reference is negative, without a branch.
inline __m128 Aligned(__m128 q, __m128 reference)
{
    const __m128 negative = _mm_cmplt_ps(Dot(q, reference), _mm_setzero_ps());
    return _mm_xor_ps(q, _mm_and_ps(negative, _mm_set1_ps(-0.0f)));
}

// A quaternion slot of a blob holds the four floats of a Quaternionf: the maths library's
// product and conjugate serve the slots.
inline Quaternionf ToQuaternion(const BlobFields::Float4Slot& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
inline BlobFields::Float4Slot ToSlot(const Quaternionf& q) { return BlobFields::Float4Slot{q.x, q.y, q.z, q.w}; }
// A position or scale slot: lane w holds nothing.
inline BlobFields::Float3Slot ToSlot(const Vector3f& v) { return BlobFields::Float3Slot{v.x, v.y, v.z, 0.0f}; }
inline Vector3f ToVector(const BlobFields::Float3Slot& v) { return Vector3f(v.x, v.y, v.z); }
inline BlobFields::Float4Slot Multiply(const BlobFields::Float4Slot& a, const BlobFields::Float4Slot& b)
{
    return ToSlot(ToQuaternion(a) * ToQuaternion(b));
}
inline BlobFields::Float4Slot Conjugate(const BlobFields::Float4Slot& q) { return ToSlot(::Conjugate(ToQuaternion(q))); }

}  // namespace QuaternionLanes
