#pragma once
// ShadowCullingContext: what a camera's shadow work reads of the camera, allocated by the
// camera's cull when it culls lights (LabelTempShared, 16-byte aligned) and owned by its
// culling results. Filled once per camera render on the main thread before any job starts;
// read-only afterwards, so worker threads read it without locks. Before Prepare a context
// holds these start values (no replacement shader, tag -1).

#include <cstdint>

#include "math/matrix4x4.h"
#include "math/plane.h"
#include "math/vector3.h"

class Camera;
class Shader;
struct AABB;
struct CullingParameters;

struct alignas(16) ShadowCullingContext {
    Matrix4x4f cameraToWorld;
    Matrix4x4f shadowClipToWorld;
    Matrix4x4f shadowWorldToClip;
    Matrix4x4f cameraWorldToClip;
    Matrix4x4f eyeWorldToClip[2];
    Matrix4x4f shadowProjection;
    Matrix4x4f cullingMatrix;
    uint32_t cullingMask = 0;
    Vector3f cameraPosition;
    Vector3f cameraForward;
    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    uint8_t twoEyes = 0;
    uint8_t orthographic = 0;
    float orthographicSize = 0.0f;
    float wholePixelHeight = 0.0f;
    float farPlaneBase = 0.0f;
    Plane planesAtFarClip[6];
    Plane planesAtShadowDistance[6];
    Vector3f shadowSphereCentre;
    float shadowSphereRadius = 0.0f;
    float shadowSphereRadiusSquared = 0.0f;
    uint8_t stableFit = 0;
    float shadowDistance = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
    float nearClip = 0.0f;
    float farClip = 0.0f;
    float fieldOfView = 0.0f;
    float aspect = 0.0f;
    float shadowDistanceOverProjectionFar = 0.0f;
    float layerCullDistances[32] = {};
    uint8_t sphericalLayerCulling = 0;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = -1;
    const CullingParameters* cullingParameters = nullptr;

    // Fills every field from the camera (main thread, once per camera render, before any
    // shadow job starts). The shadow frustum always has its apex at the camera position: a
    // camera whose clip matrix does not (an oblique near plane, a custom projection) gets a
    // rebuilt perspective for it.
    static void Prepare(Camera& camera, Shader* replacementShaderValue, int32_t replacementTagValue,
                        const CullingParameters* parameters, ShadowCullingContext& context);
    // Every field but the culling-parameters pointer, which stays as it is.
    void CopyFrom(const ShadowCullingContext& source);
};

// Whether a receiver box can get shadows at all: inside the stable-fit sphere, or not beyond
// the far plane at the shadow distance.
bool IsWithinShadowDistance(const ShadowCullingContext& context, const AABB& box);
