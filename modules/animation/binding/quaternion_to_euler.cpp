#include "modules/animation/binding/quaternion_to_euler.h"

#include <emmintrin.h>

#include "modules/animation/runtime/rotation_lanes.h"

using BlobFields::Float4Slot;

namespace {

// s^2 at or above this takes the gimbal formulas: the middle angle is within about 0.06
// degrees of +-90.
constexpr float GimbalThreshold = 0.999999f;

constexpr float Pi = 3.14159265358979f;
constexpr float HalfPi = 1.57079632679490f;

__m128 Abs(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }

__m128 Select(__m128 mask, __m128 whenSet, __m128 whenClear)
{
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, whenClear));
}

// Four-lane atan2(y, x), quadrant-correct; (0, 0) gives 0.
__m128 Atan2(__m128 y, __m128 x)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 ax = Abs(x);
    const __m128 ay = Abs(y);
    const __m128 swap = _mm_cmpgt_ps(ay, ax);
    const __m128 smaller = _mm_min_ps(ax, ay);
    const __m128 larger = _mm_max_ps(ax, ay);
    const __m128 nonZero = _mm_cmpgt_ps(larger, zero);
    // t in [0, 1]; a ratio above 1 was turned into its reciprocal by the swap.
    const __m128 t = _mm_and_ps(nonZero, _mm_mul_ps(smaller, RotationLanes::Reciprocal(_mm_or_ps(larger, _mm_andnot_ps(nonZero, _mm_set1_ps(1.0f))))));
    __m128 angle = RotationLanes::ArcTangentOfUnit(t);
    angle = Select(swap, _mm_sub_ps(_mm_set1_ps(HalfPi), angle), angle);
    angle = Select(_mm_cmplt_ps(x, zero), _mm_sub_ps(_mm_set1_ps(Pi), angle), angle);
    return Select(_mm_cmplt_ps(y, zero), _mm_sub_ps(zero, angle), angle);
}

// sqrt(max(v, 0)) through the reciprocal square root estimate and one Newton step.
float SquareRoot(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    const __m128 value = _mm_set_ss(v);
    __m128 estimate = _mm_rsqrt_ss(value);
    estimate = _mm_mul_ss(_mm_mul_ss(_mm_set_ss(0.5f), estimate),
                          _mm_sub_ss(_mm_set_ss(3.0f), _mm_mul_ss(value, _mm_mul_ss(estimate, estimate))));
    return _mm_cvtss_f32(_mm_mul_ss(value, estimate));
}

}  // namespace

Float4Slot QuaternionToEuler(int32_t order, const Float4Slot& q)
{
    Float4Slot result{0.0f, 0.0f, 0.0f, 0.0f};
    if (order < 0 || order > 5)
        return result;

    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    const float m00 = ww + xx - yy - zz;
    const float m11 = ww - xx + yy - zz;
    const float m22 = ww - xx - yy + zz;
    const float m01 = 2.0f * (x * y - w * z);
    const float m10 = 2.0f * (x * y + w * z);
    const float m02 = 2.0f * (x * z + w * y);
    const float m20 = 2.0f * (x * z - w * y);
    const float m12 = 2.0f * (y * z - w * x);
    const float m21 = 2.0f * (y * z + w * x);

    // Per order: the middle sine and the (y, x) arguments of the first and last angles.
    float s = 0.0f, firstY = 0.0f, firstX = 1.0f, lastY = 0.0f, lastX = 1.0f;
    switch (order) {
        case 0: s = -m20; firstY = m21; firstX = m22; lastY = m10; lastX = m00; break;
        case 1: s = m10; firstY = -m12; firstX = m11; lastY = -m20; lastX = m00; break;
        case 2: s = -m01; firstY = m02; firstX = m00; lastY = m21; lastX = m11; break;
        case 3: s = m21; firstY = -m20; firstX = m22; lastY = -m01; lastX = m11; break;
        case 4: s = -m12; firstY = m10; firstX = m11; lastY = m02; lastX = m22; break;
        default: s = m02; firstY = -m01; firstX = m00; lastY = -m12; lastX = m22; break;
    }
    if (s * s >= GimbalThreshold) {
        s = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
        lastY = 0.0f;
        lastX = 1.0f;
        // The combined rotation of the outer axes, as the first-applied angle of R(middle) *
        // R(first). Orders 1, 2 and 5 read other elements than 0, 3 and 4: with the last angle
        // not 0, the elements the first three share with them do not carry it.
        switch (order) {
            case 0: firstY = -m12; firstX = m11; break;
            case 1: firstY = m21; firstX = m22; break;
            case 2: firstY = -m20; firstX = m22; break;
            case 3: firstY = m02; firstX = m00; break;
            case 4: firstY = -m01; firstX = m00; break;
            default: firstY = m10; firstX = m11; break;
        }
    }
    const float cosine = SquareRoot(1.0f - s * s);

    alignas(16) float angles[4];
    _mm_store_ps(angles, Atan2(_mm_setr_ps(firstY, s, lastY, 0.0f), _mm_setr_ps(firstX, cosine, lastX, 1.0f)));
    const float first = angles[0], middle = angles[1], last = angles[2];
    switch (order) {
        case 0: result = {first, middle, last, 0.0f}; break;
        case 1: result = {first, last, middle, 0.0f}; break;
        case 2: result = {last, first, middle, 0.0f}; break;
        case 3: result = {middle, first, last, 0.0f}; break;
        case 4: result = {middle, last, first, 0.0f}; break;
        default: result = {last, middle, first, 0.0f}; break;
    }
    return result;
}
