#pragma once
// The cascades of a directional light's shadow map: each fits an orthographic light-space
// projection to a slice of the camera's shadow frustum. A stable-fit cascade bounds its slice
// with a sphere (its size does not change as the camera turns) and snaps the light-space origin
// to whole texels, so that the map's texel grid stays fixed in the world while the camera
// moves; a close-fit cascade bounds the part of its slice that casters can reach.
//
// Pure functions of their inputs; the setup job of a shadow map calls them on a worker.

#include <cstdint>

#include "math/matrix4x4.h"
#include "math/minmax_aabb.h"
#include "math/vector3.h"

struct ShadowCullingContext;

struct ShadowCascade {
    uint8_t valid = 0;
    // Columns: the light's right, up and forward axes, and the light-space origin.
    Matrix4x4f lightCameraToWorld;
    Matrix4x4f worldToView;
    Matrix4x4f projection;
    Matrix4x4f worldToClip;
    Matrix4x4f worldToShadow;
    Vector3f sphereCentre;
    float sphereRadius = 0.0f;
    float texelSizeX = 0.0f;
    float texelSizeY = 0.0f;
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
};

namespace ShadowCascadeConstants {
// The radius of a cascade not fitted yet.
inline constexpr float SentinelRadius = -1.0f;
// How far behind the slice (in half depths) the light-space origin sits.
inline constexpr float OriginBackoff = 1.0f;
// A cascade's border: one texel band around its tile, and extra depth.
inline constexpr float BorderTexels = 1.0f;
inline constexpr float ExtraDepth = 0.1f;
// The orthographic depth range around the origin, in half depths.
inline constexpr float ProjectionNearFactor = -0.01f;
inline constexpr float ProjectionFarFactor = 2.02f;
// A near plane offset takes effect above this.
inline constexpr float MinimumNearPlaneOffset = 0.0f;
// The projection of a cascade that could not be fitted.
inline constexpr float DefaultOrthoNear = -1.0f;
inline constexpr float DefaultOrthoFar = 1.0f;
inline constexpr float Epsilon = 1e-6f;
}  // namespace ShadowCascadeConstants

// What the fit of one cascade reads.
struct CascadeFitInput {
    const ShadowCullingContext* context = nullptr;
    // 1: stable fit, with the camera's projection and camera-to-world of that render.
    int32_t projectionMode = 0;
    Matrix4x4f stableProjection;
    Matrix4x4f stableCameraToWorld;
    const float* splitFractions = nullptr;  // cascadeCount + 1 entries
    int32_t cascadeCount = 1;
    // The light's local-to-world: right, up and forward in columns 0 to 2.
    Matrix4x4f lightToWorld;
    MinMaxAABB casterBounds;
    float nearPlaneOffset = 0.0f;
    uint8_t reversedDepth = 0;
};

// World-to-shadow identity, the sphere at the fallback with the sentinel radius.
void ResetShadowCascade(ShadowCascade& cascade);

// Fits cascade k to a tile of tileWidth x tileHeight texels; false (valid 0, identity
// world-to-shadow) when the caster bounds are empty, the shadow distance does not reach past
// the projection near, the slice holds no caster, or the slice's sphere has radius 0.
bool FitShadowCascade(const CascadeFitInput& input, int32_t k, int32_t tileWidth, int32_t tileHeight,
                      ShadowCascade& cascade);

// The atlas transform of the tile at (row, column) of a rows x columns layout.
Matrix4x4f ShadowAtlasTile(int32_t row, int32_t column, int32_t rows, int32_t columns);
