#pragma once
// Internal to objects/transform: the 4-float SSE2 helpers of the hierarchy walks. Promises
// nothing to other code.

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

#include "math/quaternion.h"
#include "math/vector3.h"

namespace TransformSimd {

// Magnitudes below SmallScale are replaced by SmallScaleSubstitute before a reciprocal, so
// inverses of a zero scale stay finite.
constexpr float SmallScale = 1e-15f;
constexpr float SmallScaleSubstitute = 1e-15f;

inline __m128 Load(const Vector3f& v) { return _mm_set_ps(0.0f, v.z, v.y, v.x); }
inline __m128 Load(const Quaternionf& q) { return _mm_set_ps(q.w, q.z, q.y, q.x); }

inline Vector3f ToVector3(__m128 v)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return Vector3f(lanes[0], lanes[1], lanes[2]);
}

inline Quaternionf ToQuaternion(__m128 v)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return Quaternionf(lanes[0], lanes[1], lanes[2], lanes[3]);
}

inline __m128 SignMask() { return _mm_castsi128_ps(_mm_set1_epi32(int32_t(0x80000000u))); }
inline __m128 XyzMask() { return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)); }
inline __m128 XyzSignMask() { return _mm_castsi128_ps(_mm_set_epi32(0, int32_t(0x80000000u), int32_t(0x80000000u), int32_t(0x80000000u))); }

template <int X, int Y, int Z, int W>
inline __m128 Swizzle(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(W, Z, Y, X));
}

inline __m128 Splat0(__m128 v) { return Swizzle<0, 0, 0, 0>(v); }
inline __m128 Splat1(__m128 v) { return Swizzle<1, 1, 1, 1>(v); }
inline __m128 Splat2(__m128 v) { return Swizzle<2, 2, 2, 2>(v); }
inline __m128 Splat3(__m128 v) { return Swizzle<3, 3, 3, 3>(v); }

// a x b in lanes 0 to 2; lane 3 is a.w b.w - a.w b.w = 0.
inline __m128 Cross(__m128 a, __m128 b)
{
    const __m128 aYzx = Swizzle<1, 2, 0, 3>(a);
    const __m128 bYzx = Swizzle<1, 2, 0, 3>(b);
    const __m128 c = _mm_sub_ps(_mm_mul_ps(a, bYzx), _mm_mul_ps(aYzx, b));
    return Swizzle<1, 2, 0, 3>(c);
}

inline __m128 Conjugate(__m128 q) { return _mm_xor_ps(q, XyzSignMask()); }

// Hamilton product a (x) b.
inline __m128 QuaternionMultiply(__m128 a, __m128 b)
{
    const __m128 aw = Splat3(a);
    const __m128 bw = Splat3(b);
    // Vector part: a.w b.v + b.w a.v + a.v x b.v; scalar part: a.w b.w - a.v . b.v.
    __m128 result = _mm_add_ps(_mm_mul_ps(aw, b), _mm_mul_ps(bw, a));
    result = _mm_add_ps(result, Cross(a, b));
    const __m128 product = _mm_mul_ps(_mm_and_ps(a, XyzMask()), b);
    const __m128 dot = _mm_add_ps(_mm_add_ps(Splat0(product), Splat1(product)), Splat2(product));
    const __m128 scalar = _mm_sub_ss(_mm_mul_ss(aw, bw), dot);
    // Lane 3 of result so far is 2 a.w b.w; replace it with the scalar part.
    const __m128 scalarInLane3 = Swizzle<0, 0, 0, 0>(scalar);
    return _mm_or_ps(_mm_and_ps(result, XyzMask()), _mm_andnot_ps(XyzMask(), scalarInLane3));
}

// R(q) v for unit q: v + 2 w (u x v) + 2 u x (u x v); lane 3 of the result is 0 when v's is.
inline __m128 Rotate(__m128 q, __m128 v)
{
    const __m128 u = _mm_and_ps(q, XyzMask());
    const __m128 t = _mm_add_ps(Cross(u, v), Cross(u, v));
    return _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(Splat3(q), t)), Cross(u, t));
}

// The three columns of R(q) (lane 3 zero), by the standard formula for a unit quaternion.
inline void RotationColumns(__m128 q, __m128 columns[3])
{
    columns[0] = Rotate(q, _mm_set_ps(0.0f, 0.0f, 0.0f, 1.0f));
    columns[1] = Rotate(q, _mm_set_ps(0.0f, 0.0f, 1.0f, 0.0f));
    columns[2] = Rotate(q, _mm_set_ps(0.0f, 1.0f, 0.0f, 0.0f));
}

// The rotation r mirrored by the signs of s (sign bits; a negative zero counts): x, y, z
// are multiplied by sy sz, sx sz and sx sy; w is unchanged.
inline __m128 MirrorRotation(__m128 r, __m128 s)
{
    const __m128 signs = _mm_and_ps(s, SignMask());
    const __m128 flips = _mm_xor_ps(Swizzle<1, 2, 0, 3>(signs), Swizzle<2, 0, 1, 3>(signs));
    return _mm_xor_ps(r, _mm_and_ps(flips, XyzMask()));
}

// v with the components negated where s is strictly below zero.
inline __m128 MirrorDirection(__m128 v, __m128 s)
{
    const __m128 negative = _mm_cmplt_ps(s, _mm_setzero_ps());
    return _mm_xor_ps(v, _mm_and_ps(negative, XyzSignMask()));
}

// 1 / s without a division: magnitudes below SmallScale replaced first, then the hardware
// estimate refined by two Newton-Raphson steps; where the refined value is NaN the estimate
// stands. Lane 3 is 0.
inline __m128 SafeReciprocal(__m128 s)
{
    const __m128 magnitude = _mm_andnot_ps(SignMask(), s);
    const __m128 small = _mm_cmplt_ps(magnitude, _mm_set1_ps(SmallScale));
    const __m128 substitute = _mm_or_ps(_mm_set1_ps(SmallScaleSubstitute), _mm_and_ps(s, SignMask()));
    const __m128 safe = _mm_or_ps(_mm_and_ps(small, substitute), _mm_andnot_ps(small, s));
    const __m128 estimate = _mm_rcp_ps(safe);
    const __m128 two = _mm_set1_ps(2.0f);
    __m128 refined = _mm_mul_ps(estimate, _mm_sub_ps(two, _mm_mul_ps(safe, estimate)));
    refined = _mm_mul_ps(refined, _mm_sub_ps(two, _mm_mul_ps(safe, refined)));
    const __m128 isNumber = _mm_cmpord_ps(refined, refined);
    const __m128 result = _mm_or_ps(_mm_and_ps(isNumber, refined), _mm_andnot_ps(isNumber, estimate));
    return _mm_and_ps(result, XyzMask());
}

// Affine 3x4 product a x b by columns (three axes, then the translation).
inline void MultiplyAffine(const __m128 a[4], const __m128 b[4], __m128 out[4])
{
    __m128 result[4];
    for (int column = 0; column < 4; ++column) {
        const __m128 c = b[column];
        __m128 value = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[0], Splat0(c)), _mm_mul_ps(a[1], Splat1(c))),
                                  _mm_mul_ps(a[2], Splat2(c)));
        if (column == 3)
            value = _mm_add_ps(value, a[3]);
        result[column] = value;
    }
    for (int column = 0; column < 4; ++column)
        out[column] = result[column];
}

// The node matrix T(p) R(q) S(s) as columns.
inline void NodeMatrix(__m128 p, __m128 q, __m128 s, __m128 out[4])
{
    RotationColumns(q, out);
    out[0] = _mm_mul_ps(out[0], Splat0(s));
    out[1] = _mm_mul_ps(out[1], Splat1(s));
    out[2] = _mm_mul_ps(out[2], Splat2(s));
    out[3] = _mm_and_ps(p, XyzMask());
}

// The linear part S(1 / s) R(conj q) as columns, with the safe reciprocal.
inline void InverseRotationScaleColumns(__m128 q, __m128 s, __m128 out[3])
{
    __m128 rows[4];
    RotationColumns(q, rows);
    rows[3] = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(rows[0], rows[1], rows[2], rows[3]);
    // Column j of R(q)^T is row j of R(q), now in rows[j].
    const __m128 reciprocal = SafeReciprocal(s);
    out[0] = _mm_mul_ps(rows[0], reciprocal);
    out[1] = _mm_mul_ps(rows[1], reciprocal);
    out[2] = _mm_mul_ps(rows[2], reciprocal);
}

// The node's inverse S(1 / s) R(conj q) T(-p) as columns.
inline void InverseNodeMatrix(__m128 p, __m128 q, __m128 s, __m128 out[4])
{
    InverseRotationScaleColumns(q, s, out);
    const __m128 minusP = _mm_xor_ps(_mm_and_ps(p, XyzMask()), XyzSignMask());
    out[3] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(out[0], Splat0(minusP)), _mm_mul_ps(out[1], Splat1(minusP))),
                        _mm_mul_ps(out[2], Splat2(minusP)));
}

}  // namespace TransformSimd
