#pragma once
// The views and projections of local lights' shadow maps: six cube-face views of a point light
// (in the cube-map face order +X, -X, +Y, -Y, +Z, -Z of the OpenGL device) and the one
// perspective of a spot light.

#include <cstdint>

#include "math/matrix4x4.h"
#include "math/vector3.h"

namespace ShadowLightConstants {
// The six face views cover the whole sphere at 90 degrees.
inline constexpr float CubeFaceFieldOfView = 90.0f;
// A cube face reaches a little past the range, so the range's end is inside the map.
inline constexpr float CubeFarGrowth = 1.1f;
}  // namespace ShadowLightConstants

// The rotation rows (right, up, back) of each cube face's view; face f looks along -row 2.
extern const Vector3f CubeFaceBases[6][3];

// The nearest a local light's shadow near plane may be: range x the light's near-plane factor,
// or its cap when that is smaller (the bound LightSharedData::Validate keeps the stored near
// plane above).
float GetPointShadowNear(float range);

struct PointShadowFaces {
    Matrix4x4f views[6];
    Matrix4x4f projections[6];
    Vector3f directions[6];
};

// The faces of a point light at position; near = max(GetPointShadowNear, shadowNearPlane).
void ComputePointShadowFaces(const Vector3f& position, float range, float shadowNearPlane, PointShadowFaces& out);

// A spot light's view (its world-to-local looking down -z), projection and world-to-shadow
// (texture bias x projection x view, the projection's depth row negated for reversed depth).
void ComputeSpotShadowMatrices(const Matrix4x4f& worldToLight, float spotCotangent, float range,
                               float shadowNearPlane, bool reversedDepth, Matrix4x4f& view, Matrix4x4f& projection,
                               Matrix4x4f& worldToShadow);
