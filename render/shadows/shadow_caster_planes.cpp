// The shadow caster volume of a light: facing frustum planes and silhouette planes.

#include "render/shadows/shadow_caster_planes.h"

#include <cmath>

#include "render/camera/frustum_planes.h"

namespace {

using namespace ShadowCasterPlaneConstants;

// The outward normal of the clip cube's face that each frustum plane bounds. The sum of two
// is the midpoint of their shared cube edge; a third adjacent one picks the edge's ends.
constexpr Vector3f ClipCubeFaceNormals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

// The caps, then the side planes in a cycle where neighbours (and last and first) share an
// edge.
constexpr int32_t FrustumPlaneOrder[6] = {FrustumPlane::Near, FrustumPlane::Far,   FrustumPlane::Left,
                                          FrustumPlane::Top,  FrustumPlane::Right, FrustumPlane::Bottom};
// Left, Top, Right, Bottom: entry (j + 1) % 4 is always adjacent to entry j, while j + 2 would be
// the opposite side and share no edge with it.
constexpr const int32_t* SidePlanes = FrustumPlaneOrder + 2;

Vector3f ClipCornerToWorld(const Matrix4x4f& m, const Vector3f& clip)
{
    const float* e = m.data;
    const float x = e[0] * clip.x + e[4] * clip.y + e[8] * clip.z + e[12];
    const float y = e[1] * clip.x + e[5] * clip.y + e[9] * clip.z + e[13];
    const float z = e[2] * clip.x + e[6] * clip.y + e[10] * clip.z + e[14];
    const float w = e[3] * clip.x + e[7] * clip.y + e[11] * clip.z + e[15];
    // A corner with w near zero has no finite position; the world origin is returned instead of
    // dividing.
    if (std::fabs(w) <= CornerWEpsilon)
        return Vector3f(0, 0, 0);
    return Vector3f(x / w, y / w, z / w);
}

}  // namespace

// Builds the plane through the frustum edge shared by a and b that also contains the light's
// position or direction. c must be adjacent to both, since it picks the edge's two ends. On false,
// out is left unwritten.
bool BuildSilhouettePlane(int32_t a, int32_t b, bool orthographic, const Plane frustumPlanes[6],
                          const Matrix4x4f& clipToWorld, const Vector3f& eye, float nearFactor, float farFactor,
                          int32_t c, int32_t lightKind, const Vector3f& lightVector, Plane& out)
{
    // With a = 0, b = 3 and c = 5 the middle is (-1, 1, 0) and the ends are (-1, 1, -1) and (-1,
    // 1, 1).
    const Vector3f middle = ClipCubeFaceNormals[a] + ClipCubeFaceNormals[b];
    const Vector3f clip1 = middle - ClipCubeFaceNormals[c];
    const Vector3f clip2 = middle + ClipCubeFaceNormals[c];
    Vector3f q1 = ClipCornerToWorld(clipToWorld, clip1);
    Vector3f q2 = ClipCornerToWorld(clipToWorld, clip2);
    if (!orthographic) {
        // Scaling about the eye keeps a corner on its view ray while changing its depth.
        // Orthographic corners share no such ray, so they stay where they were unprojected.
        q1 = eye + (q1 - eye) * (clip1.z < 0.0f ? nearFactor : farFactor);
        q2 = eye + (q2 - eye) * (clip2.z < 0.0f ? nearFactor : farFactor);
    }
    const Vector3f edge = q2 - q1;
    const Vector3f inward = frustumPlanes[a].normal + frustumPlanes[b].normal;

    Vector3f normal;
    if (lightKind == DirectionalLightKind) {
        normal = Cross(NormalizeOr(edge, FallbackAxis), lightVector);
        const float length = Magnitude(normal);
        // An edge parallel to the light's direction spans no plane with it, and the division below
        // would blow up.
        if (length < SilhouetteEpsilon)
            return false;
        normal = normal / length;
    } else {
        // Here lightVector is a position, so the plane is spanned by the edge and the line from
        // its first end to the light.
        normal = Normalize(Cross(edge, lightVector - q1));
    }
    // The cross product's sign depends on the order of the corners; the sum of both inward normals
    // settles which side is the inside.
    if (Dot(normal, inward) < 0.0f)
        normal = -normal;
    out = Plane(normal, -Dot(normal, q1));
    return true;
}

// Keeps the frustum planes that have the light on their inner side and drops the others, because a
// caster beyond those can still throw its shadow into the view. Planes through the edges between
// kept and dropped ones then close the volume. Leaving a plane out only makes the volume larger,
// so stopping early when the set is full loses no caster.
void BuildShadowCasterPlanes(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld,
                             const Vector3f& eye, float nearFactor, float farFactor, int32_t lightKind,
                             const Vector3f& lightVector, CullingPlaneSet& out, const uint8_t* skip)
{
    out.count = 0;
    auto skipped = [skip](int32_t plane) { return skip != nullptr && skip[plane] != 0; };
    auto full = [&out]() { return out.count >= CullingPlaneSet::MaximumPlanes; };

    bool facing[6];
    bool usable[6];
    for (int32_t i = 0; i < 6; ++i) {
        const Plane& plane = frustumPlanes[i];
        Plane emitted = plane;
        usable[i] = true;
        if (lightKind == DirectionalLightKind) {
            // Light travelling down (0, -1, 0) against a floor plane with normal (0, 1, 0) gives
            // -1, so that plane is kept; the ceiling's (0, -1, 0) gives 1 and is dropped.
            facing[i] = Dot(lightVector, plane.normal) < 0.0f;
        } else {
            const float t = Dot(lightVector, plane.normal) + plane.distance;
            facing[i] = t > FacingTolerance;
            // With the light almost in the plane, its edges give badly defined silhouette planes,
            // so both loops below leave them out.
            if (facing[i] && t < UnusableBand)
                usable[i] = false;
            // Moves the plane outwards until it passes through the light: distance 2 and t = -0.01
            // give 2.01.
            if (facing[i] && t < 0.0f)
                emitted.distance = plane.distance - t;
        }
        if (facing[i] && !skipped(i)) {
            out.planes[out.count++] = emitted;
            if (full())
                return;
        }
    }

    for (int32_t j = 0; j < 4; ++j) {
        const int32_t a = SidePlanes[j];
        const int32_t b = SidePlanes[(j + 1) % 4];
        if (skipped(a) || facing[a] == facing[b] || !usable[a] || !usable[b])
            continue;
        // The result goes straight into the next free slot; count grows only on success, so a
        // failed edge's slot is reused. Checking full() after each addition keeps that slot in
        // range.
        if (BuildSilhouettePlane(a, b, orthographic, frustumPlanes, clipToWorld, eye, nearFactor, farFactor,
                                 FrustumPlane::Far, lightKind, lightVector, out.planes[out.count])) {
            ++out.count;
            if (full())
                return;
        }
    }

    for (int32_t cap = 0; cap < 2; ++cap) {
        const int32_t c = FrustumPlaneOrder[cap];
        if (skipped(c))
            continue;
        for (int32_t j = 0; j < 4; ++j) {
            const int32_t s = SidePlanes[j];
            // Only the cap's own skip entry matters here, so a caller that skips all sides still
            // gets the planes along its kept caps' edges.
            if (facing[c] == facing[s] || !usable[c] || !usable[s])
                continue;
            if (BuildSilhouettePlane(c, s, orthographic, frustumPlanes, clipToWorld, eye, nearFactor, farFactor,
                                     SidePlanes[(j + 1) % 4], lightKind, lightVector, out.planes[out.count])) {
                ++out.count;
                if (full())
                    return;
            }
        }
    }
}
