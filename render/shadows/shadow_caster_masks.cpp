// Cascade masks of a directional light's casters.

#include "render/shadows/shadow_caster_masks.h"

#include <algorithm>
#include <cmath>

#include "math/aabb.h"
#include "math/plane_culling.h"
#include "render/camera/frustum_planes.h"
#include "render/shadows/shadow_cascades.h"
#include "render/shadows/shadow_caster_entry.h"
#include "render/shadows/shadow_caster_planes.h"
#include "render/shadows/shadow_culling_context.h"

namespace {

// Bounds the reach array below; the cascade count is clamped to it before anything is indexed.
constexpr int32_t MaximumCascades = 4;

// What one cascade is tested against: a circle measured on the light's right and up axes, and the
// planes of its slice, which are filled only when there is more than one cascade.
struct CascadeReach {
    float centreX = 0.0f, centreY = 0.0f, radius = 0.0f;
    CullingPlaneSet planes;
};

// The cascade's caster volume: the context's frustum with its caps moved to the cascade's
// slice, never the side planes, and no near cap for the first cascade nor far cap for the last
// (casters nearer or further than the whole view still throw shadows into those slices).
void BuildCascadeVolume(const ShadowCullingContext& context, const ShadowCascade& cascade, int32_t k, int32_t n,
                        const Vector3f& lightDirection, CullingPlaneSet& out)
{
    Plane planes[6];
    std::copy(context.planesAtShadowDistance, context.planesAtShadowDistance + 6, planes);
    // Lowering the distance moves a plane along its inward normal: with nearClip 0.3 and a slice
    // starting at 10 it drops by 9.7, so the plane moves 9.7 deeper into the view.
    planes[FrustumPlane::Near].distance += context.nearClip - cascade.nearDistance;
    planes[FrustumPlane::Far].distance = context.farPlaneBase + cascade.farDistance;
    // The skipped sides are not emitted, yet the builder still reads which way they face to add
    // planes through the edges they share with a kept cap.
    const uint8_t skip[6] = {1, 1, 1, 1, uint8_t(k == 0 ? 1 : 0), uint8_t(k == n - 1 ? 1 : 0)};
    // Unprojected corners lie at the projection's own near or far distance, and the factor slides
    // them to the slice: projection near 0.5 and slice near 10 give 20.
    const float nearFactor = context.projectionNear > 0.0f ? cascade.nearDistance / context.projectionNear : 1.0f;
    const float farFactor = context.projectionFar > 0.0f ? cascade.farDistance / context.projectionFar : 1.0f;
    BuildShadowCasterPlanes(context.orthographic != 0, planes, context.shadowClipToWorld, context.cameraPosition,
                            nearFactor, farFactor, DirectionalLightKind, lightDirection, out, skip);
}

}  // namespace

void ComputeCascadeCasterMasks(ShadowCasterEntry* entries, int32_t entryCount, const ShadowCascade* cascades,
                               int32_t n, const Matrix4x4f& lightToWorld, const ShadowCullingContext& context,
                               int32_t projectionMode)
{
    n = std::clamp(n, 1, MaximumCascades);
    const bool stable = projectionMode == 1;
    if (!stable && n == 1)
        return;
    const Vector3f right = NormalizeOr(Vector3f(lightToWorld.data[0], lightToWorld.data[1], lightToWorld.data[2]),
                                       Vector3f(1, 0, 0));
    const Vector3f up = NormalizeOr(Vector3f(lightToWorld.data[4], lightToWorld.data[5], lightToWorld.data[6]),
                                    Vector3f(0, 1, 0));
    const Vector3f forward = NormalizeOr(Vector3f(lightToWorld.data[8], lightToWorld.data[9], lightToWorld.data[10]),
                                         FallbackAxis);
    CascadeReach reach[MaximumCascades];
    for (int32_t k = 0; k < n; ++k) {
        // An invalid cascade gets no reach, and the tests below pass over it too, so its bit stays
        // set in every mask.
        if (cascades[k].valid == 0)
            continue;
        reach[k].centreX = Dot(cascades[k].sphereCentre, right);
        reach[k].centreY = Dot(cascades[k].sphereCentre, up);
        reach[k].radius = cascades[k].sphereRadius;
        // A lone cascade is both first and last, so all six planes would be skipped and the set
        // would be empty.
        if (n > 1)
            BuildCascadeVolume(context, cascades[k], k, n, forward, reach[k].planes);
    }
    const uint32_t all = (1u << n) - 1u;
    for (int32_t e = 0; e < entryCount; ++e) {
        ShadowCasterEntry& entry = entries[e];
        const AABB& box = *entry.bounds;
        uint32_t mask = all;
        if (stable) {
            const float x = Dot(box.center, right), y = Dot(box.center, up);
            const float radius = Magnitude(box.extents);
            for (int32_t k = 0; k < n; ++k) {
                if (cascades[k].valid == 0)
                    continue;
                // Depth along the light is ignored, so a caster far up the light keeps its bit. At
                // distance 12, radii 8 and 5 still reach (12 is not above 13).
                const float dx = x - reach[k].centreX, dy = y - reach[k].centreY;
                if (std::sqrt(dx * dx + dy * dy) > reach[k].radius + radius)
                    mask &= ~(1u << k);
            }
        }
        // Bits are only ever cleared, so a cascade the circle test ruled out needs no plane test.
        if (n > 1)
            for (int32_t k = 0; k < n; ++k)
                if (cascades[k].valid != 0 && (mask & (1u << k)) != 0 &&
                    !IntersectAABBPlanes(box, reach[k].planes.planes, reach[k].planes.count))
                    mask &= ~(1u << k);
        entry.cascadeMask = mask;
    }
}
