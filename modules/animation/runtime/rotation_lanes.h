#pragma once
// Four-lane rotation arithmetic of the joint conversions, the pose arithmetic and root motion:
// the Hamilton product, conjugates, vector rotation, transform composition and the polynomial
// half-angle functions. Everything is inline so that the per-joint loops keep their values in
// registers; nothing allocates and no library trigonometry is called.
//
// The half-angle tangent clamps the half angle to HalfAngleLimit (just short of a quarter
// turn), so that a full half turn still gives a finite tangent. Its sine and cosine are the
// Taylor polynomials to degree 11 and 12, whose error stays below 1e-7 on the clamped range;
// the arc tangent reduces its argument to [0, tan(pi / 8)] and evaluates an odd polynomial.

#include <emmintrin.h>

#include "modules/animation/runtime/humanoid_pose.h"
#include "modules/animation/runtime/quaternion_lanes.h"
#include "serialize/blob/blob_fields.h"

namespace RotationLanes {

inline constexpr float Pi = 3.14159265358979f;
inline constexpr float TwoPi = 6.28318530717959f;
inline constexpr float HalfPi = 1.57079632679490f;
inline constexpr float QuarterPi = 0.78539816339745f;
inline constexpr float TanEighthPi = 0.41421356237310f;
inline constexpr float HalfAngleLimit = HalfPi - 0.001f;
// A scale lane below this in magnitude divides as 1.
inline constexpr float ScaleEpsilon = 1.0e-6f;

inline __m128 Load(const BlobFields::Float4Slot& slot) { return _mm_load_ps(&slot.x); }
inline __m128 Load(const BlobFields::Float3Slot& slot) { return _mm_load_ps(&slot.x); }
inline BlobFields::Float4Slot Store(__m128 v)
{
    BlobFields::Float4Slot slot;
    _mm_store_ps(&slot.x, v);
    return slot;
}

inline __m128 Abs(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }

inline __m128 Select(__m128 mask, __m128 whenSet, __m128 whenClear)
{
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, whenClear));
}

// Lanes x, y, z kept, w cleared.
inline __m128 XyzMask() { return _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)); }
inline __m128 ClearW(__m128 v) { return _mm_and_ps(v, XyzMask()); }
// v with lane w replaced by w's lane w.
inline __m128 WithW(__m128 v, __m128 w) { return Select(XyzMask(), v, w); }

template <int Lane>
inline __m128 Splat(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
}

inline __m128 Conjugate(__m128 q) { return _mm_xor_ps(q, _mm_castsi128_ps(_mm_setr_epi32(INT32_MIN, INT32_MIN, INT32_MIN, 0))); }

// a (x) b, b applied first.
inline __m128 Multiply(__m128 a, __m128 b)
{
    const __m128 flipW = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, INT32_MIN));
    const __m128 w = _mm_mul_ps(Splat<3>(a), b);
    const __m128 t1 = _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 2, 1, 0)), _mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 3, 3, 3)));
    const __m128 t2 = _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 2, 1)), _mm_shuffle_ps(b, b, _MM_SHUFFLE(1, 1, 0, 2)));
    const __m128 t3 = _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 1, 0, 2)), _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 0, 2, 1)));
    return _mm_sub_ps(_mm_add_ps(w, _mm_xor_ps(_mm_add_ps(t1, t2), flipW)), t3);
}

inline __m128 Cross(__m128 a, __m128 b)
{
    const __m128 aYzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bYzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 c = _mm_sub_ps(_mm_mul_ps(a, bYzx), _mm_mul_ps(aYzx, b));
    return _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
}

inline __m128 Dot3(__m128 a, __m128 b) { return QuaternionLanes::Dot(ClearW(a), b); }

// |v| over lanes x, y, z.
inline float Length3(__m128 v) { return _mm_cvtss_f32(_mm_sqrt_ss(Dot3(v, v))); }

// The unnormalised shortest arc taking from onto to: (from x to, |from||to| + from . to). Zero
// when either vector is zero or they are opposite; the caller decides what that means.
inline __m128 ArcBetween(__m128 from, __m128 to)
{
    const __m128 lengths = _mm_sqrt_ps(_mm_mul_ps(Dot3(from, from), Dot3(to, to)));
    return WithW(Cross(from, to), _mm_add_ps(lengths, Dot3(from, to)));
}

// v (x, y, z) rotated by the unit quaternion q; lane w of the result is 0.
inline __m128 Rotate(__m128 q, __m128 v)
{
    const __m128 axis = ClearW(q);
    const __m128 t = _mm_mul_ps(_mm_set1_ps(2.0f), Cross(axis, v));
    return ClearW(_mm_add_ps(_mm_add_ps(v, _mm_mul_ps(Splat<3>(q), t)), Cross(axis, t)));
}

// 1 / v per lane: the estimate refined by one Newton step (relative error near 1e-7), for
// divisors kept away from zero and infinity.
inline __m128 Reciprocal(__m128 v)
{
    const __m128 estimate = _mm_rcp_ps(v);
    return _mm_mul_ps(estimate, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(v, estimate)));
}

// 1 / v per lane, 1 where |v| is below ScaleEpsilon.
inline __m128 SafeReciprocal(__m128 v)
{
    const __m128 small = _mm_cmplt_ps(Abs(v), _mm_set1_ps(ScaleEpsilon));
    const __m128 one = _mm_set1_ps(1.0f);
    return _mm_div_ps(one, Select(small, one, v));
}

// Lanes x, y, z as a vector slot, lane w 0.
inline BlobFields::Float3Slot Store3(__m128 v)
{
    BlobFields::Float3Slot slot;
    _mm_store_ps(&slot.x, ClearW(v));
    return slot;
}

// v / |v| on lanes x, y, z (lane w cleared); a zero vector stays zero.
inline __m128 NormaliseVector(__m128 v)
{
    const __m128 squared = Dot3(v, v);
    const __m128 positive = _mm_cmpgt_ps(squared, _mm_setzero_ps());
    return _mm_and_ps(positive, ClearW(_mm_div_ps(v, _mm_sqrt_ps(_mm_max_ps(squared, _mm_set1_ps(1e-30f))))));
}

struct Transform {
    __m128 position;
    __m128 rotation;
    __m128 scale;
};

inline Transform Load(const TrsTransform& t) { return Transform{Load(t.position), Load(t.rotation), Load(t.scale)}; }
inline TrsTransform Store(const Transform& t)
{
    TrsTransform out;
    _mm_store_ps(&out.position.x, ClearW(t.position));
    _mm_store_ps(&out.rotation.x, t.rotation);
    _mm_store_ps(&out.scale.x, t.scale);
    return out;
}
inline Transform Identity()
{
    return Transform{_mm_setzero_ps(), _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f), _mm_set1_ps(1.0f)};
}

// a then b: (a.p + rotate(a.q, a.s b.p), a.q b.q, a.s b.s).
inline Transform Compose(const Transform& a, const Transform& b)
{
    return Transform{_mm_add_ps(a.position, Rotate(a.rotation, _mm_mul_ps(a.scale, b.position))),
                     Multiply(a.rotation, b.rotation), _mm_mul_ps(a.scale, b.scale)};
}

// inverse(a) then b.
inline Transform InverseCompose(const Transform& a, const Transform& b)
{
    const __m128 inverseScale = SafeReciprocal(a.scale);
    const __m128 conjugate = Conjugate(a.rotation);
    return Transform{_mm_mul_ps(Rotate(conjugate, _mm_sub_ps(b.position, a.position)), inverseScale),
                     Multiply(conjugate, b.rotation), _mm_mul_ps(b.scale, inverseScale)};
}

// Per lane the angle wrapped into (-pi, pi], keeping its sign: truncation toward zero of
// (|a| + pi) by whole turns, less pi.
inline __m128 WrapAngle(__m128 angles)
{
    const __m128 signBits = _mm_and_ps(angles, _mm_set1_ps(-0.0f));
    const __m128 shifted = _mm_add_ps(Abs(angles), _mm_set1_ps(Pi));
    const __m128 turns = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(shifted, _mm_set1_ps(1.0f / TwoPi))));
    const __m128 wrapped = _mm_sub_ps(_mm_sub_ps(shifted, _mm_mul_ps(turns, _mm_set1_ps(TwoPi))), _mm_set1_ps(Pi));
    return _mm_xor_ps(wrapped, signBits);
}

// Per lane sin(h) and cos(h) for |h| up to a quarter turn.
inline void SineCosine(__m128 h, __m128& sine, __m128& cosine)
{
    const __m128 z = _mm_mul_ps(h, h);
    __m128 s = _mm_set1_ps(-2.5052108e-8f);
    s = _mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(2.7557319e-6f));
    s = _mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(-1.9841270e-4f));
    s = _mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(8.3333333e-3f));
    s = _mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(-1.6666667e-1f));
    sine = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(s, z), h), h);
    __m128 c = _mm_set1_ps(2.0876757e-9f);
    c = _mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(-2.7557319e-7f));
    c = _mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(2.4801587e-5f));
    c = _mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(-1.3888889e-3f));
    c = _mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(4.1666667e-2f));
    c = _mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(-0.5f));
    cosine = _mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(1.0f));
}

// Per lane tan(a / 2): the angle wrapped into one turn keeping its sign, the half angle
// clamped to +-HalfAngleLimit, then sine over cosine.
inline __m128 HalfAngleTangent(__m128 angles)
{
    __m128 h = _mm_mul_ps(WrapAngle(angles), _mm_set1_ps(0.5f));
    h = _mm_max_ps(_mm_min_ps(h, _mm_set1_ps(HalfAngleLimit)), _mm_set1_ps(-HalfAngleLimit));
    __m128 s, c;
    SineCosine(h, s, c);
    // The cosine stays above cos(HalfAngleLimit).
    return _mm_mul_ps(s, Reciprocal(c));
}

// The rotation of Euler angles (x, y, z) of order 0, qz qy qx: each half angle taken after
// wrapping its angle into one turn, so a quarter-turn polynomial serves every angle.
inline __m128 EulerToQuaternionXYZ(__m128 angles)
{
    __m128 s, c;
    SineCosine(_mm_mul_ps(WrapAngle(angles), _mm_set1_ps(0.5f)), s, c);
    const __m128 sx = Splat<0>(s), sy = Splat<1>(s), sz = Splat<2>(s);
    const __m128 cx = Splat<0>(c), cy = Splat<1>(c), cz = Splat<2>(c);
    // u = (sx cz, sx sz, cx sz, cx cz).
    const __m128 u = _mm_mul_ps(_mm_shuffle_ps(_mm_unpacklo_ps(sx, sx), _mm_unpacklo_ps(cx, cx), _MM_SHUFFLE(1, 0, 1, 0)),
                                _mm_shuffle_ps(_mm_unpacklo_ps(cz, sz), _mm_unpacklo_ps(sz, cz), _MM_SHUFFLE(1, 0, 1, 0)));
    // (cy u0 - sy u2, cy u1 + sy u3, cy u2 - sy u0, cy u3 + sy u1).
    const __m128 swapped = _mm_shuffle_ps(u, u, _MM_SHUFFLE(1, 0, 3, 2));
    return _mm_add_ps(_mm_mul_ps(cy, u), _mm_mul_ps(_mm_mul_ps(sy, _mm_setr_ps(-1.0f, 1.0f, -1.0f, 1.0f)), swapped));
}

// Per lane atan(t) for t in [0, 1]: above tan(pi / 8), atan(t) = pi / 4 + atan((t - 1) /
// (t + 1)), then an odd polynomial.
inline __m128 ArcTangentOfUnit(__m128 t)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 shifted = _mm_cmpgt_ps(t, _mm_set1_ps(TanEighthPi));
    const __m128 x = Select(shifted, _mm_mul_ps(_mm_sub_ps(t, one), Reciprocal(_mm_add_ps(t, one))), t);
    const __m128 z = _mm_mul_ps(x, x);
    __m128 p = _mm_set1_ps(8.05374449538e-2f);
    p = _mm_sub_ps(_mm_mul_ps(p, z), _mm_set1_ps(1.38776856032e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(1.99777106478e-1f));
    p = _mm_sub_ps(_mm_mul_ps(p, z), _mm_set1_ps(3.33329491539e-1f));
    const __m128 angle = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(p, z), x), x);
    return _mm_add_ps(angle, _mm_and_ps(shifted, _mm_set1_ps(QuarterPi)));
}

// Per lane atan(t), odd and exact at 0.
inline __m128 ArcTangent(__m128 t)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 sign = _mm_and_ps(t, _mm_set1_ps(-0.0f));
    const __m128 x = Abs(t);
    const __m128 inverted = _mm_cmpgt_ps(x, one);
    __m128 angle = ArcTangentOfUnit(Select(inverted, _mm_div_ps(one, x), x));
    angle = Select(inverted, _mm_sub_ps(_mm_set1_ps(HalfPi), angle), angle);
    return _mm_or_ps(angle, sign);
}

// 2 atan per lane x, y, z; lane w 0.
inline __m128 AngleFromHalfTangent(__m128 t) { return ClearW(_mm_mul_ps(_mm_set1_ps(2.0f), ArcTangent(t))); }

inline __m128 Normalise(__m128 q) { return QuaternionLanes::Normalise(q); }

// normalise(from + (to - from) t), to taken on from's side (the shorter way).
inline __m128 Nlerp(__m128 from, __m128 to, float t)
{
    const __m128 aligned = QuaternionLanes::Aligned(to, from);
    return Normalise(_mm_add_ps(from, _mm_mul_ps(_mm_sub_ps(aligned, from), _mm_set1_ps(t))));
}

}  // namespace RotationLanes
