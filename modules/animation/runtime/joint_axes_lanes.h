#pragma once
// The lane-by-lane steps of the joint conversions that the one-joint kernels (joint_axes.cpp)
// and the four-joint kernels (joint_axes_four.cpp) share, so that a joint converted alone or
// in a batch of four goes through the same operations and gives the same bits.

#include <emmintrin.h>

#include "modules/animation/runtime/joint_axes.h"
#include "modules/animation/runtime/rotation_lanes.h"

namespace JointAxesLanes {

// A scaling limit is divided through its reciprocal estimate, which needs a normal float.
inline constexpr float MinimumLimit = 1.0e-30f;

// Per lane v by the limit on its side (low below zero, high above); Divide scales by the
// limit's reciprocal (normalising), else by the limit itself.
template <bool Divide>
[[gnu::always_inline]] inline __m128 ScaleByLimits(__m128 low, __m128 high, __m128 v)
{
    using namespace RotationLanes;
    const __m128 zero = _mm_setzero_ps();
    const __m128 negative = _mm_cmplt_ps(v, zero);
    const __m128 limit = Select(negative, Abs(low), high);
    // The limit that scales: below zero a negative minimum, above it a positive maximum.
    const __m128 scales = Select(negative, _mm_cmplt_ps(low, zero), _mm_cmpgt_ps(high, zero));
    const __m128 locked = _mm_cmpeq_ps(Select(negative, low, high), zero);
    __m128 scaled;
    if constexpr (Divide)
        scaled = _mm_mul_ps(v, Reciprocal(_mm_max_ps(Select(scales, limit, _mm_set1_ps(1.0f)), _mm_set1_ps(MinimumLimit))));
    else
        scaled = _mm_mul_ps(v, limit);
    return _mm_andnot_ps(locked, Select(scales, scaled, v));
}

// t with its sign flipped in every lane whose sign lane has its sign bit set.
[[gnu::always_inline]] inline __m128 FlipBySign(__m128 t, __m128 sign)
{
    return _mm_xor_ps(t, _mm_and_ps(sign, _mm_set1_ps(-0.0f)));
}

// Per lane 1 / w, with DofWEpsilon standing in for a w below it in magnitude.
[[gnu::always_inline]] inline __m128 ReciprocalOfW(__m128 w)
{
    using namespace RotationLanes;
    const __m128 epsilon = _mm_set1_ps(JointAxesConstants::DofWEpsilon);
    return Reciprocal(Select(_mm_cmplt_ps(Abs(w), epsilon), epsilon, w));
}

}  // namespace JointAxesLanes
