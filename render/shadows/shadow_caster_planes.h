#pragma once
// The volume that bounds the shadow casters of one light: the camera frustum (cut at the
// shadow distance) extended towards the light, as at most ten planes. The frustum planes that
// face the light are kept, and one plane through each silhouette edge of the frustum as seen
// from the light is added, so a caster between the light and the frustum stays inside.
//
// Frustum planes come in the order left, right, bottom, top, near, far, inside positive.

#include <cstdint>

#include "math/matrix4x4.h"
#include "math/plane.h"
#include "math/vector3.h"

// Ten planes then their count: the layout of the planes and plane count of CullingParameters.
struct CullingPlaneSet {
    static constexpr int32_t MaximumPlanes = 10;
    Plane planes[MaximumPlanes];
    int32_t count = 0;
};

namespace ShadowCasterPlaneConstants {
// A local light counts as facing a plane when its signed distance to it is above
// FacingTolerance (slightly negative: a light just behind a plane still faces it), and the
// plane starts no silhouette edge when the light lies within UnusableBand of it.
inline constexpr float FacingTolerance = -1e-4f;
inline constexpr float UnusableBand = 1e-4f;
// A projected corner's |w| must exceed this to be divided by.
inline constexpr float CornerWEpsilon = 1e-9f;
// An edge direction no longer than this does not normalise; a silhouette normal shorter
// than SilhouetteEpsilon means the edge runs along the light.
inline constexpr float EdgeEpsilon = 1e-5f;
inline constexpr float SilhouetteEpsilon = 1e-4f;
}  // namespace ShadowCasterPlaneConstants

// The light kind whose light vector is a direction; every other kind passes a position.
inline constexpr int32_t DirectionalLightKind = 1;

// Appends, in this order until ten: the facing planes (a local light just behind one moves it
// to pass through the light), the side silhouette edges, then the cap silhouette edges of the
// near and the far cap. skip (six bytes, may be null) switches a plane and the edges started
// at it off. nearFactor and farFactor scale a perspective frustum's near and far corners from
// the eye (farFactor = shadow distance / projection far moves the far cap to the shadow
// distance).
void BuildShadowCasterPlanes(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld,
                             const Vector3f& eye, float nearFactor, float farFactor, int32_t lightKind,
                             const Vector3f& lightVector, CullingPlaneSet& out, const uint8_t* skip);

// The plane through the frustum edge shared by planes a and b (c names a plane adjacent to
// both, which picks the edge's two ends), containing the light direction or the light
// position, with the frustum on its inside. False when the edge runs along a directional
// light.
bool BuildSilhouettePlane(int32_t a, int32_t b, bool orthographic, const Plane frustumPlanes[6],
                          const Matrix4x4f& clipToWorld, const Vector3f& eye, float nearFactor, float farFactor,
                          int32_t c, int32_t lightKind, const Vector3f& lightVector, Plane& out);
