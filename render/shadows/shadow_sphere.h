#pragma once
// The camera values that the shadow code and the render passes share: the camera's shadow
// distance, the stable-fit shadow sphere, the shader values of the sphere and of the shadow
// distance fade, and the test whether a clip matrix has its apex at the eye.

#include <cstdint>

#include "math/matrix4x4.h"
#include "math/vector3.h"

class Camera;

namespace ShadowConstants {
// The relative tolerance of IsFrustumFromEyePosition (on squared lengths), also the factor
// of a point light's shadow near plane on its range.
inline constexpr double EyeFrustumTolerance = 1e-4;
// The sphere radius a context holds when the quality level asks for no stable fit.
inline constexpr float DefaultSphereRadius = 1.0f;
// The sphere offset of an orthographic camera, as a fraction of the shadow distance: the
// middle of its view box.
inline constexpr float OrthographicSphereOffset = 0.5f;
// A perspective camera's offset falls linearly from SphereOffsetScale at field of view 0 to 0
// at SphereOffsetFieldOfView degrees.
inline constexpr float SphereOffsetFieldOfView = 180.0f;
inline constexpr float SphereOffsetScale = 0.5f;
// The fade band: the last fifth of the shadow distance.
inline constexpr float FadeBandFraction = 0.2f;
// The second fade value when there is no fade end.
inline constexpr float NoFadeScale = 1.0f;
}  // namespace ShadowConstants

// The quality level's shadow distance within the camera's far clip; 0 without quality levels.
float GetCameraShadowDistance(const Camera& camera);

// The quality level's shadow projection (1 = stable fit); 0 without quality levels.
int32_t GetQualityShadowProjection();

// True when every far corner of the frustum of clipToWorld lies where the ray from the eye
// through the matching near corner, scaled by ratio (far / near), ends, within the tolerance.
bool IsFrustumFromEyePosition(const Matrix4x4f& clipToWorld, const Vector3f& eye, float ratio);

// The fraction of the shadow distance by which the stable-fit sphere lies ahead of the camera.
float GetShadowSphereOffset(bool orthographic, float fieldOfView);

// Stable fit only (quality shadow projection non-zero): centre := k x shadow distance ahead of
// the camera and radius := (1 - k) x shadow distance; true. Otherwise false, both untouched.
bool ComputeShadowSphere(Camera& camera, Vector3f& centre, float& radius);

// sphere := {centre, 1 when stable fit else 0}; shadowDistance and radius := the camera's
// shadow distance, radius then the sphere's.
void GetShadowSphere(Camera& camera, float sphere[4], float& shadowDistance, float& radius);

// out := {1 - strength, far clip / d, 1 / band, -start / band}: out[2] x view distance + out[3]
// rises from 0 at the band's start to 1 at fadeEnd. Without a fade end (<= 0):
// {1 - strength, NoFadeScale, 0, 1}.
void ComputeShadowFadeParameters(const Camera& camera, float strength, float shadowDistance, float fadeEnd,
                                 float out[4]);
