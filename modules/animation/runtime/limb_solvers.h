#pragma once
// The geometric pieces of the humanoid goal solver: the triangle angle and the weighted aim
// rotation here, the limb stretch, two-bone bend and hint turn on SkeletonPose. Four-lane
// arithmetic with the polynomial arc tangent and half-angle tangent of rotation_lanes.h; no
// library trigonometry and no allocation.
//
// Constants chosen once:
// - MinimumLimbLength: a limb whose two segments add up to less than this (a collapsed limb)
//   is not stretched, since its stretch ratio would divide by zero.
// - MiddleMask: the middle joint keeps only its bend (its z DoF: knee and elbow stretch) while
//   the bend is solved, so that the limb bends in its own plane.
// - RootBlendExponent: the root turns toward its solved rotation faster than the middle bends,
//   (1 - weight)^2 of the way back, so that a half-weighted goal still points the limb at it.
// - HintRampFactor: the hint turns the limb fully once the middle lies HintRampFactor times the
//   bend threshold off the limb axis, ramping up linearly from the threshold.
// - DegenerateSquaredLength: squared lengths at or below it count as zero.

#include <emmintrin.h>

#include "serialize/blob/blob_fields.h"

namespace LimbSolverConstants {
inline constexpr float MinimumLimbLength = 1.0e-5f;
inline constexpr BlobFields::Float4Slot MiddleMask{0.0f, 0.0f, 1.0f, 0.0f};
inline constexpr float RootBlendExponent = 2.0f;
inline constexpr float HintRampFactor = 2.0f;
inline constexpr float DegenerateSquaredLength = 1.0e-12f;
}  // namespace LimbSolverConstants

// Per lane the angle opposite side c of the triangle of sides a, b, c; the cosine is clamped,
// so a side c of at least a + b gives pi and a zero side a or b gives 0.
__m128 TriangleAngle(__m128 a, __m128 b, __m128 c);
BlobFields::Float4Slot TriangleAngle(const BlobFields::Float4Slot& a, const BlobFields::Float4Slot& b,
                                     const BlobFields::Float4Slot& c);

// The rotation about pivot that turns the point seen from point along -axis (in frameRotation's
// frame, at target's distance) onto target, its x, y, z lanes weighted lane by lane; the
// identity when the two directions give no arc.
__m128 WeightedAimRotation(__m128 pivot, __m128 point, __m128 frameRotation, __m128 axis, __m128 target,
                           __m128 weights);
BlobFields::Float4Slot WeightedAimRotation(const BlobFields::Float3Slot& pivot, const BlobFields::Float3Slot& point,
                                           const BlobFields::Float4Slot& frameRotation,
                                           const BlobFields::Float3Slot& axis, const BlobFields::Float3Slot& target,
                                           const BlobFields::Float4Slot& weights);
