#pragma once
// CameraCullingState: what a camera's culling hands the per-camera light preparation, filled
// by the camera's culling. The shadow-culling test of a light's sphere goes through
// ShadowCullingTest: until the shadow code fills it, every sphere passes.

#include <cstdint>

#include "math/matrix4x4.h"
#include "math/plane.h"
#include "math/vector3.h"
#include "math/vector4.h"

struct CameraCullingState {
    static constexpr int32_t MaximumPlanes = 12;

    Plane planes[MaximumPlanes];
    int32_t planeCount = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    Vector3f position;
    Vector3f forward{0.0f, 0.0f, -1.0f};
    float nearDistance = 0.3f;
    float farDistance = 1000.0f;
    float shadowDistance = 0.0f;
    Vector4f shadowCullingSphere;  // centre x, y, z, radius
    uint8_t useShadowCullingSphere = 0;
    uint8_t stereo = 0;
    Matrix4x4f eyeWorldToClip[2];
    Matrix4x4f worldToClip;
};

// The camera's shadow-culling test of a light's sphere (centre x, y, z, radius).
using ShadowCullingTestFunction = bool (*)(const CameraCullingState& state, const Vector4f& sphere);
// The test in use; null answers true.
ShadowCullingTestFunction GetShadowCullingTest();
void SetShadowCullingTest(ShadowCullingTestFunction test);
bool ShadowCulling(const CameraCullingState& state, const Vector4f& sphere);
