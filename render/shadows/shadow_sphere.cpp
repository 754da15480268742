// The camera's shadow distance, sphere, fade values and the eye-apex test of a clip matrix.

#include "render/shadows/shadow_sphere.h"

#include <algorithm>

#include "math/frustum_corners.h"
#include "render/camera/camera.h"
#include "runtime/quality_level.h"
#include "runtime/quality_settings.h"

namespace {

// Derives the reach of a camera's shadows, the sphere that encloses them and the values that fade
// them out. The quality level's distance, cut at the far plane, feeds the sphere, and
// GetShadowSphere falls back to one centred on the camera when ComputeShadowSphere declines. The
// quality level is looked up again on each call, so results of separate calls agree only while it
// stays the same.
const QualityLevel* CurrentQualityLevel()
{
    const QualitySettings* settings = QualitySettings::Get();
    return settings != nullptr ? settings->CurrentLevel() : nullptr;
}

// Widening before subtracting keeps small differences between large coordinates from being rounded
// in float.
double SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const double x = double(a.x) - b.x, y = double(a.y) - b.y, z = double(a.z) - b.z;
    return x * x + y * y + z * z;
}

}  // namespace

float GetCameraShadowDistance(const Camera& camera)
{
    const QualityLevel* level = CurrentQualityLevel();
    return level != nullptr ? std::min(level->shadowDistance, camera.GetFarClipPlane()) : 0.0f;
}

int32_t GetQualityShadowProjection()
{
    const QualityLevel* level = CurrentQualityLevel();
    return level != nullptr ? level->shadowProjection : 0;
}

// Scales each near corner away from the eye by ratio and expects it to land on the matching far
// corner, so ratio is the far distance over the near one: 200 for planes at 0.5 and 100.
bool IsFrustumFromEyePosition(const Matrix4x4f& clipToWorld, const Vector3f& eye, float ratio)
{
    Vector3f corners[8];
    GetFrustumCorners(clipToWorld, corners);
    for (int i = 0; i < 4; ++i) {
        const Vector3f& nearCorner = corners[i];
        const Vector3f& farCorner = corners[4 + i];
        const Vector3f projected = eye + (nearCorner - eye) * ratio;
        // Both sides are squared, so the tolerance is a squared fraction of the edge's length and
        // works at any scale.
        if (SquaredDistance(projected, farCorner) >
            ShadowConstants::EyeFrustumTolerance * SquaredDistance(farCorner, nearCorner))
            return false;
    }
    return true;
}

float GetShadowSphereOffset(bool orthographic, float fieldOfView)
{
    if (orthographic)
        return ShadowConstants::OrthographicSphereOffset;
    // The offset shrinks as the view widens, reaching 0 at SphereOffsetFieldOfView.
    const float t = std::clamp(1.0f - fieldOfView / ShadowConstants::SphereOffsetFieldOfView, 0.0f, 1.0f);
    return t * ShadowConstants::SphereOffsetScale;
}

bool ComputeShadowSphere(Camera& camera, Vector3f& centre, float& radius)
{
    // Returns before touching centre and radius; GetShadowSphere relies on this to keep its own
    // values.
    if (GetQualityShadowProjection() == 0)
        return false;
    const float distance = GetCameraShadowDistance(camera);
    const float k = GetShadowSphereOffset(camera.GetOrthographic(), camera.GetFieldOfView());
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const Vector3f back(cameraToWorld.data[8], cameraToWorld.data[9], cameraToWorld.data[10]);
    // Centre and radius share k so that the sphere ends at the shadow distance: with k 0.25 and
    // distance 100 the centre moves 25 along the negative axis, the radius is 75, and 25 + 75 =
    // 100.
    centre = camera.GetPosition() + back * (-k * distance);
    radius = (1.0f - k) * distance;
    return true;
}

void GetShadowSphere(Camera& camera, float sphere[4], float& shadowDistance, float& radius)
{
    const float distance = GetCameraShadowDistance(camera);
    shadowDistance = distance;
    radius = distance;
    Vector3f centre = camera.GetPosition();
    const bool stable = ComputeShadowSphere(camera, centre, radius);
    sphere[0] = centre.x;
    sphere[1] = centre.y;
    sphere[2] = centre.z;
    sphere[3] = stable ? 1.0f : 0.0f;
}

void ComputeShadowFadeParameters(const Camera& camera, float strength, float shadowDistance, float fadeEnd,
                                 float out[4])
{
    out[0] = 1.0f - strength;
    if (fadeEnd > 0.0f) {
        // A shadow distance of 0 comes with a fade end of 0 from every caller; the guard keeps
        // a stray one finite.
        out[1] = shadowDistance > 0.0f ? camera.GetFarClipPlane() / shadowDistance : ShadowConstants::NoFadeScale;
        const float start = fadeEnd - shadowDistance * ShadowConstants::FadeBandFraction;
        const float band = fadeEnd - start;
        // The last two values form a line, distance * out[2] + out[3], that is 0 at start and 1 at
        // fadeEnd. A band from 80 to 100 gives 0.05 and -4. An empty band gets slope 0 instead of
        // a division by zero.
        out[2] = band > 0.0f ? 1.0f / band : 0.0f;
        out[3] = -start * out[2];
    } else {
        // Without a fade end the line is flat, giving 1 at every distance.
        out[1] = ShadowConstants::NoFadeScale;
        out[2] = 0.0f;
        out[3] = 1.0f;
    }
}
