#pragma once
// The six planes of a clip matrix, the normalisation with a fallback that the camera's
// frustum uses for a degenerate axis.

#include "math/matrix4x4.h"
#include "math/plane.h"
#include "math/vector3.h"

namespace FrustumPlane {
inline constexpr int Left = 0;
inline constexpr int Right = 1;
inline constexpr int Bottom = 2;
inline constexpr int Top = 3;
inline constexpr int Near = 4;
inline constexpr int Far = 5;
}  // namespace FrustumPlane

// Vectors no longer than this do not normalise.
inline constexpr float NormalizationEpsilon = 0.00001f;
// The axis a degenerate camera axis stands for.
inline constexpr Vector3f FallbackAxis{0.0f, 0.0f, 1.0f};

// From the rows r0..r3 of a column-major matrix: left r3 + r0, right r3 - r0, bottom r3 + r1,
// top r3 - r1, near r3 + r2, far r3 - r2, each divided by the length of its normal (a plane
// with a zero normal is left as it is).
void ExtractFrustumPlanes(const Matrix4x4f& matrix, Plane planes[6]);

// v / |v| when |v| exceeds NormalizationEpsilon, else fallback.
Vector3f NormalizeOr(const Vector3f& v, const Vector3f& fallback);
