#pragma once
// The corners of view volumes: a frustum from the inverse of its view-projection matrix,
// slices of a frustum between two depths, and the pyramid of a spot light.
//
// Frustum corners are eight points, the four near-plane corners then the four far-plane
// corners, each quad in the order (-1, -1), (+1, -1), (+1, +1), (-1, +1) of normalized device
// x and y. Corner k of the near quad and corner 4 + k of the far quad lie on the same edge.

#include <cstdint>

#include "math/matrix4x4.h"
#include "math/vector3.h"

// The six faces as quads of corner indices: near, far, left, right, bottom, top.
constexpr uint8_t FrustumFaceCorners[6][4] = {
    {0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2},
};

// Each corner is m x (x, y, z, 1) for the normalized device corner (z = -1 near, +1 far)
// divided by its w; a corner whose |w| is not above Maths::ProjectionEpsilon is (0, 0, 0),
// so a singular matrix gives corners at the origin.
void GetFrustumCorners(const Matrix4x4f& inverseViewProjection, Vector3f corners[8]);

// The slice between the depth fractions a and b: out[k] = near[k] (1 - a) + far[k] a and
// out[4 + k] = near[k] (1 - b) + far[k] b, k = 0 to 3. out may be corners.
void InterpolateFrustumCorners(const Vector3f corners[8], float a, float b, Vector3f out[8]);

// The apex (m's translation), then m x (+-distance / divisor, +-distance / divisor, distance,
// 1) in the order (-, -), (+, -), (+, +), (-, +). A spot light passes its range as distance
// and the cotangent of its half cone angle as divisor.
void CalculatePyramidCorners(float distance, float divisor, const Matrix4x4f& m, Vector3f out[5]);
