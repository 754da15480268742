// The caster volume of a light: facing planes, side and cap silhouettes, lights inside the
// frustum and on a plane, edges along a directional light, the skip mask, the ten-plane limit,
// and which casters the volume keeps.

#include <gtest/gtest.h>

#include <cmath>

#include "math/aabb.h"
#include "math/frustum_corners.h"
#include "math/plane_culling.h"
#include "render/camera/frustum_planes.h"
#include "render/shadows/shadow_caster_planes.h"

namespace {

constexpr int32_t SpotKind = 0;

// A camera at the origin looking down -z: field of view 60, aspect 1, near 1, far 10.
struct Frustum {
    explicit Frustum(bool orthographic = false)
        : orthographic(orthographic)
    {
        Matrix4x4f projection;
        if (orthographic)
            projection.SetOrtho(-4, 4, -4, 4, 1, 10);
        else
            projection.SetPerspective(60.0f, 1.0f, 1.0f, 10.0f);
        ExtractFrustumPlanes(projection, planes);
        Matrix4x4f::InvertFull(projection, clipToWorld);
        GetFrustumCorners(clipToWorld, corners);
    }

    CullingPlaneSet Build(int32_t kind, const Vector3f& light, const uint8_t* skip = nullptr) const
    {
        CullingPlaneSet set;
        BuildShadowCasterPlanes(orthographic, planes, clipToWorld, Vector3f(0, 0, 0), 1.0f, 1.0f, kind, light, set,
                                skip);
        return set;
    }

    bool orthographic;
    Plane planes[6];
    Matrix4x4f clipToWorld;
    Vector3f corners[8];
};

bool SamePlane(const Plane& a, const Plane& b)
{
    return std::fabs(a.normal.x - b.normal.x) < 1e-5f && std::fabs(a.normal.y - b.normal.y) < 1e-5f &&
           std::fabs(a.normal.z - b.normal.z) < 1e-5f && std::fabs(a.distance - b.distance) < 1e-4f;
}

bool PassesThrough(const Plane& plane, const Vector3f& point) { return std::fabs(plane.SignedDistance(point)) < 1e-3f; }

TEST(ShadowCasterPlanesTest, ALocalLightInsideTheFrustumKeepsEveryPlaneAndNoEdge)
{
    const Frustum frustum;
    const CullingPlaneSet set = frustum.Build(SpotKind, Vector3f(0, 0, -5));
    ASSERT_EQ(set.count, 6);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_TRUE(SamePlane(set.planes[i], frustum.planes[i])) << i;

    const uint8_t skipNear[6] = {0, 0, 0, 0, 1, 0};
    const CullingPlaneSet skipped = frustum.Build(SpotKind, Vector3f(0, 0, -5), skipNear);
    EXPECT_EQ(skipped.count, 5);
}

TEST(ShadowCasterPlanesTest, ALightOnAPlaneFacesItButStartsNoEdgeThere)
{
    const Frustum frustum;
    // Left of the frustum, level with the near plane: near, right, bottom, top and far face
    // it; left does not. Edges: left-top and bottom-left on the sides, far-left on the far
    // cap, and near-left on the near cap only when the light is off the near plane.
    const CullingPlaneSet onPlane = frustum.Build(SpotKind, Vector3f(-5, 0, -1));
    const CullingPlaneSet inside = frustum.Build(SpotKind, Vector3f(-5, 0, -1.5f));
    EXPECT_EQ(onPlane.count, 5 + 2 + 1);
    EXPECT_EQ(inside.count, 5 + 2 + 2);
    EXPECT_TRUE(SamePlane(onPlane.planes[3], frustum.planes[FrustumPlane::Near]));

    // A light just behind the plane still faces it, and its copy passes through the light.
    const Vector3f behind(-5, 0, -1.0f + 5e-5f);
    const CullingPlaneSet moved = frustum.Build(SpotKind, behind);
    ASSERT_EQ(moved.count, 8);
    EXPECT_LT(frustum.planes[FrustumPlane::Near].SignedDistance(behind), -1e-5f);
    EXPECT_NEAR(moved.planes[3].SignedDistance(behind), 0.0f, 1e-6f);
}

TEST(ShadowCasterPlanesTest, EdgesAlongADirectionalLightGiveNoSilhouette)
{
    // An orthographic view's side edges run along its view direction.
    const Frustum box(true);
    Plane plane;
    EXPECT_FALSE(BuildSilhouettePlane(FrustumPlane::Left, FrustumPlane::Top, true, box.planes, box.clipToWorld,
                                      Vector3f(0, 0, 0), 1.0f, 1.0f, FrustumPlane::Far, DirectionalLightKind,
                                      Vector3f(0, 0, -1), plane));
    EXPECT_TRUE(BuildSilhouettePlane(FrustumPlane::Far, FrustumPlane::Left, true, box.planes, box.clipToWorld,
                                     Vector3f(0, 0, 0), 1.0f, 1.0f, FrustumPlane::Top, DirectionalLightKind,
                                     Vector3f(0, 0, -1), plane));

    // Looking along the view: only the far cap faces the light; its four edges are the
    // silhouette, and no side edge is.
    const Frustum frustum;
    const CullingPlaneSet set = frustum.Build(DirectionalLightKind, Vector3f(0, 0, -1));
    ASSERT_EQ(set.count, 5);
    EXPECT_TRUE(SamePlane(set.planes[0], frustum.planes[FrustumPlane::Far]));
    for (int32_t i = 1; i < 5; ++i) {
        int32_t farCorners = 0;
        for (int32_t k = 4; k < 8; ++k)
            farCorners += PassesThrough(set.planes[i], frustum.corners[k]) ? 1 : 0;
        EXPECT_EQ(farCorners, 2) << i;
    }
}

TEST(ShadowCasterPlanesTest, SkippedSidePlanesLeaveTheCapsAndTheirSilhouettes)
{
    const Frustum frustum;
    const uint8_t skipSides[6] = {1, 1, 1, 1, 0, 0};
    const Vector3f light = Normalize(Vector3f(0.3f, -1.0f, -0.4f));
    const CullingPlaneSet full = frustum.Build(DirectionalLightKind, light);
    const CullingPlaneSet set = frustum.Build(DirectionalLightKind, light, skipSides);
    ASSERT_GT(set.count, 1);
    EXPECT_LT(set.count, full.count);
    for (int32_t i = 0; i < set.count; ++i) {
        const Plane& plane = set.planes[i];
        bool cap = SamePlane(plane, frustum.planes[FrustumPlane::Near]) ||
                   SamePlane(plane, frustum.planes[FrustumPlane::Far]);
        bool capEdge = false;
        for (int32_t quad = 0; quad < 2; ++quad)
            for (int32_t k = 0; k < 4; ++k)
                capEdge = capEdge || (PassesThrough(plane, frustum.corners[quad * 4 + k]) &&
                                      PassesThrough(plane, frustum.corners[quad * 4 + (k + 1) % 4]));
        EXPECT_TRUE(cap || capEdge) << i;
        for (int32_t side = 0; side < 4; ++side)
            EXPECT_FALSE(SamePlane(plane, frustum.planes[side])) << i;
    }
}

TEST(ShadowCasterPlanesTest, NeverMoreThanTenPlanesAndTheLastCandidatesDrop)
{
    // Facing planes that alternate around the frustum give eleven candidates: three planes,
    // four side edges and two edges on each cap. The far cap's second edge is dropped.
    const Frustum frustum;
    Plane planes[6];
    for (int32_t i = 0; i < 6; ++i) {
        const bool facing = i == FrustumPlane::Left || i == FrustumPlane::Right || i == FrustumPlane::Near;
        planes[i] = Plane(Vector3f(0, 0, facing ? -1.0f : 1.0f), 0.0f);
    }
    const Vector3f light(0, 0, 1);
    CullingPlaneSet set;
    BuildShadowCasterPlanes(false, planes, frustum.clipToWorld, Vector3f(0, 0, 0), 1.0f, 1.0f, DirectionalLightKind,
                            light, set, nullptr);
    ASSERT_EQ(set.count, CullingPlaneSet::MaximumPlanes);
    Plane farLeft;
    ASSERT_TRUE(BuildSilhouettePlane(FrustumPlane::Far, FrustumPlane::Left, false, planes, frustum.clipToWorld,
                                     Vector3f(0, 0, 0), 1.0f, 1.0f, FrustumPlane::Top, DirectionalLightKind, light,
                                     farLeft));
    EXPECT_TRUE(SamePlane(set.planes[9], farLeft));
}

TEST(ShadowCasterPlanesTest, TheVolumeKeepsCastersBetweenTheLightAndTheViewOnly)
{
    const Frustum frustum;
    struct Case {
        const char* name;
        int32_t kind;
        Vector3f light;
        AABB box;
        bool kept;
    };
    const Vector3f down(0, -1, 0);
    const Case cases[] = {
        {"inside the view", DirectionalLightKind, down, AABB(Vector3f(0, 0, -5), Vector3f(0.5f, 0.5f, 0.5f)), true},
        {"above the view, sun overhead", DirectionalLightKind, down, AABB(Vector3f(0, 50, -5), Vector3f(1, 1, 1)),
         true},
        {"below the view, sun overhead", DirectionalLightKind, down, AABB(Vector3f(0, -50, -5), Vector3f(1, 1, 1)),
         false},
        {"beside the view, sun overhead", DirectionalLightKind, down, AABB(Vector3f(40, 50, -5), Vector3f(1, 1, 1)),
         false},
        {"between a lamp and the view", SpotKind, Vector3f(0, 30, -5), AABB(Vector3f(0, 15, -5), Vector3f(1, 1, 1)),
         true},
        {"behind the lamp", SpotKind, Vector3f(0, 30, -5), AABB(Vector3f(0, 40, -5), Vector3f(1, 1, 1)), false},
    };
    for (const Case& c : cases) {
        const CullingPlaneSet set = frustum.Build(c.kind, c.light);
        EXPECT_LE(set.count, CullingPlaneSet::MaximumPlanes) << c.name;
        EXPECT_EQ(IntersectAABBPlanes(c.box, set.planes, set.count), c.kept) << c.name;
    }
}

}  // namespace
