/*
 * Checks contact generation between pairs of 2D shapes, using placements whose answers can be
 * worked out by hand. Most tests fill a Manifold2D through a generator, assert the point count
 * before reading any point, then compare the type, local anchors and normal or the feature keys.
 * Some pass the result on to WorldPoints2D, with the same transforms and radii, to check world
 * positions and separations. Cases that must preserve impulses start from Stale() and end in
 * ExpectImpulsesUntouched. The clipping helper is tested on its own at the end.
 */
#include "modules/physics2d/engine/manifold2d.h"

#include <gtest/gtest.h>

#include "modules/physics2d/engine/circle_shape2d.h"
#include "modules/physics2d/engine/edge_shape2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "tests/modules/physics2d/engine/physics2d_test_support.h"

namespace {

// Every generator clears pointCount first and leaves the impulses alone.
Manifold2D Stale()
{
    Manifold2D m;
    // A leftover count of 2 exposes a generator that returns or appends without resetting it, when
    // the first call should give one point.
    m.pointCount = 2;
    for (ManifoldPoint2D& p : m.points) {
        p.normalImpulse = 7.0f;
        p.tangentImpulse = 8.0f;
    }
    return m;
}

// Valid only for a manifold that came from Stale(). It walks the whole array, not just the first
// pointCount entries, so a write to an unused slot fails too.
void ExpectImpulsesUntouched(const Manifold2D& m)
{
    for (const ManifoldPoint2D& p : m.points) {
        EXPECT_EQ(p.normalImpulse, 7.0f);
        EXPECT_EQ(p.tangentImpulse, 8.0f);
    }
}

TEST(Manifold2D, CirclesExactlyTheirRadiiApartTouch)
{
    CircleShape2D a;
    a.radius = 0.5f;
    CircleShape2D b;
    b.radius = 0.25f;
    b.position = {0.25f, 0.0f};
    Manifold2D m = Stale();
    // B's centre lies at 1.5 + 0.25 = 1.75, so the centres are 0.75 apart, exactly the sum of the
    // radii. These values are exact in binary, which makes this a test of the inclusive
    // comparison; at 1.501 the distance is 0.751 and the point must go.
    ManifoldCircleCircle(m, a, Transform2D({1.0f, 0.0f}, 0.0f), b, Transform2D({1.5f, 0.0f}, 0.0f));
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, ManifoldType2D::Circles);
    EXPECT_EQ(m.points[0].localPoint, b.position);
    EXPECT_EQ(m.points[0].key.Key(), 0u);
    ExpectImpulsesUntouched(m);

    ManifoldCircleCircle(m, a, Transform2D({1.0f, 0.0f}, 0.0f), b, Transform2D({1.501f, 0.0f}, 0.0f));
    EXPECT_EQ(m.pointCount, 0);
    ExpectImpulsesUntouched(m);
}

TEST(Manifold2D, CircleCentreInsideAPolygonUsesTheDeepestFace)
{
    PolygonShape2D box;
    box.SetBox(1.0f, 1.0f);
    CircleShape2D circle;
    circle.radius = 0.1f;
    Manifold2D m = Stale();
    // The centre is 0.1 below the top face and 0.7 inside the right one. Separations of -0.1 and
    // -0.7 make the top face, with the largest value, the one to push out through.
    ManifoldPolygonCircle(m, box, Transform2D(), circle, Transform2D({0.3f, 0.9f}, 0.0f));
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, ManifoldType2D::FaceA);
    EXPECT_EQ(m.localNormal, Vector2f(0.0f, 1.0f));
    EXPECT_EQ(m.localPoint, Vector2f(0.0f, 1.0f));
    ExpectImpulsesUntouched(m);

    // Outside near a corner the normal points from that corner.
    ManifoldPolygonCircle(m, box, Transform2D(), circle, Transform2D({1.05f, 1.05f}, 0.0f));
    // The centre is about 0.071 from the corner (1, 1), within the circle's radius of 0.1.
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.localPoint, Vector2f(1.0f, 1.0f));
    ExpectNear2D(m.localNormal, Normalized2D({1.0f, 1.0f}), 1e-6f);
}

TEST(Manifold2D, StackedBoxesMeetMidwayBetweenTheirSkins)
{
    PolygonShape2D lower;
    lower.SetBox(1.0f, 0.5f);
    lower.radius = 0.1f;
    PolygonShape2D upper;
    upper.SetBox(0.5f, 0.5f);
    upper.radius = 0.05f;
    const float gap = 0.1f;
    const Transform2D xfA;
    const Transform2D xfB({0.2f, 0.5f + gap + 0.5f}, 0.0f);
    Manifold2D m = Stale();
    ManifoldPolygonPolygon(m, lower, xfA, upper, xfB);
    ASSERT_EQ(m.pointCount, 2);
    EXPECT_EQ(m.type, ManifoldType2D::FaceA);
    EXPECT_EQ(m.localNormal, Vector2f(0.0f, 1.0f));
    EXPECT_EQ(m.localPoint, Vector2f(0.0f, 0.5f));
    ExpectImpulsesUntouched(m);

    WorldPoints2D world;
    world.Initialize(m, xfA, lower.radius, xfB, upper.radius);
    ExpectNear2D(world.normal, {0.0f, 1.0f}, 1e-6f);
    for (int i = 0; i < 2; ++i) {
        // The lower skin reaches y = 0.6 and the upper one comes down to 0.55, so the midpoint is
        // 0.575 and the separation is 0.1 - 0.15 = -0.05.
        EXPECT_NEAR(world.points[i].y, 0.5f + 0.5f * (gap + lower.radius - upper.radius), 1e-5f);
        EXPECT_NEAR(world.separations[i], gap - lower.radius - upper.radius, 1e-5f);
    }
    // The upper box covers x from -0.3 to 0.7. Checking the sum, 0.4, avoids depending on the
    // order of the two points.
    EXPECT_NEAR(world.points[0].x + world.points[1].x, 2.0f * 0.2f, 1e-5f);
}

TEST(Manifold2D, ReferenceFaceFlipsOnlyPastTheTolerance)
{
    PolygonShape2D box;
    box.SetBox(0.5f, 0.5f);
    Manifold2D m;
    // Equal boxes face to face: both separations agree, A keeps the reference.
    ManifoldPolygonPolygon(m, box, Transform2D(), box, Transform2D({1.005f, 0.0f}, 0.0f));
    ASSERT_EQ(m.pointCount, 2);
    EXPECT_EQ(m.type, ManifoldType2D::FaceA);

    // A diamond's tip against a wall: the wall's face separates by the gap, the diamond's
    // faces by far less, so the wall is the reference whichever shape it is.
    PolygonShape2D wall;
    wall.SetBox(0.1f, 1.0f);
    PolygonShape2D diamond;
    diamond.SetBox(0.5f, 0.5f, {0.0f, 0.0f}, 0.25f * Physics2DPi);
    const Transform2D xfWall;
    const Transform2D xfDiamond({0.1f + 0.70711f + 0.01f, 0.0f}, 0.0f);
    ManifoldPolygonPolygon(m, wall, xfWall, diamond, xfDiamond);
    // Only the tip is close enough: the far end of the diamond's edge is about 0.72 from the
    // wall's face.
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, ManifoldType2D::FaceA);
    ManifoldPolygonPolygon(m, diamond, xfDiamond, wall, xfWall);
    ASSERT_EQ(m.pointCount, 1);
    // The type follows the shape that owns the reference face, now B. The wall's own normal points
    // at the diamond, so it has to be reversed for the world normal to keep running from A to B.
    EXPECT_EQ(m.type, ManifoldType2D::FaceB);
    WorldPoints2D world;
    world.Initialize(m, xfDiamond, diamond.radius, xfWall, wall.radius);
    ExpectNear2D(world.normal, {-1.0f, 0.0f}, 1e-5f);  // from A (the diamond) to B
}

TEST(Manifold2D, FeatureKeysStayWhileTheSameFeaturesTouch)
{
    PolygonShape2D box;
    box.SetBox(0.5f, 0.5f);
    PolygonShape2D ground;
    ground.SetBox(3.0f, 0.5f);
    Manifold2D before;
    // The box spans -0.2 to 0.8 here and -0.15 to 0.85 below, well inside the ground's ±3. The
    // ground's sides cut neither end, so the same corners touch and only positions change.
    ManifoldPolygonPolygon(before, ground, Transform2D(), box, Transform2D({0.3f, 1.005f}, 0.0f));
    Manifold2D after;
    ManifoldPolygonPolygon(after, ground, Transform2D(), box, Transform2D({0.35f, 1.004f}, 0.0f));
    ASSERT_EQ(before.pointCount, 2);
    ASSERT_EQ(after.pointCount, 2);
    EXPECT_EQ(before.points[0].key.Key(), after.points[0].key.Key());
    EXPECT_EQ(before.points[1].key.Key(), after.points[1].key.Key());
    EXPECT_NE(before.points[0].key.Key(), before.points[1].key.Key());
}

TEST(Manifold2D, RoundedPolygonsSideBySideAndEndToEnd)
{
    PolygonShape2D a;
    a.radius = 0.5f;
    a.SetSegment({-1.0f, 0.0f}, {1.0f, 0.0f});
    PolygonShape2D b = a;

    Manifold2D m = Stale();
    // The segments are 0.9 apart and the radii add up to 1.0, so their sides touch. Either face
    // type is accepted.
    ManifoldRoundedPolygons(m, a, Transform2D(), b, Transform2D({0.2f, 0.9f}, 0.0f));
    ASSERT_EQ(m.pointCount, 2);
    EXPECT_NE(m.type, ManifoldType2D::Circles);
    ExpectImpulsesUntouched(m);

    const Transform2D xfB({2.8f, 0.0f}, 0.0f);  // B runs 1.8 … 3.8: its first end is 0.8 away
    ManifoldRoundedPolygons(m, a, Transform2D(), b, xfB);
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, ManifoldType2D::Circles);
    EXPECT_EQ(m.localPoint, Vector2f(1.0f, 0.0f));
    EXPECT_EQ(m.points[0].localPoint, Vector2f(-1.0f, 0.0f));
    WorldPoints2D world;
    world.Initialize(m, Transform2D(), a.radius, xfB, b.radius);
    // The round ends reach x = 1.5 and x = 1.3, which puts the point midway at 1.4 and the
    // separation at 0.8 - 1.0 = -0.2.
    ExpectNear2D(world.points[0], {1.4f, 0.0f}, 1e-5f);
    EXPECT_NEAR(world.separations[0], -0.2f, 1e-5f);

    // B now starts at 2.1, a gap of 1.1 that exceeds the combined radii.
    ManifoldRoundedPolygons(m, a, Transform2D(), b, Transform2D({3.1f, 0.0f}, 0.0f));
    EXPECT_EQ(m.pointCount, 0);
}

TEST(Manifold2D, EdgeCircleRegionsAndTheGhostBeforeVertexA)
{
    EdgeShape2D edge;
    edge.vertex1 = {0.0f, 0.0f};
    edge.vertex2 = {2.0f, 0.0f};
    CircleShape2D circle;
    circle.radius = 0.5f;
    Manifold2D m = Stale();

    ManifoldEdgeCircle(m, edge, Transform2D(), circle, Transform2D({1.0f, 0.4f}, 0.0f));
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, ManifoldType2D::FaceA);
    ExpectNear2D(m.localNormal, {0.0f, 1.0f}, 1e-6f);
    ExpectImpulsesUntouched(m);

    // Just behind vertex A: a vertex contact, unless the previous segment faces the centre.
    const Transform2D behind({-0.2f, 0.3f}, 0.0f);
    ManifoldEdgeCircle(m, edge, Transform2D(), circle, behind);
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, ManifoldType2D::Circles);
    EXPECT_EQ(m.localPoint, edge.vertex1);
    // The previous segment runs from (-2, 0) to vertex A, and the centre at x = -0.2 projects onto
    // it. That segment owns the contact, so this edge must report none.
    edge.hasGhostBefore = true;
    edge.vertex0 = {-2.0f, 0.0f};
    ManifoldEdgeCircle(m, edge, Transform2D(), circle, behind);
    EXPECT_EQ(m.pointCount, 0);
}

TEST(Manifold2D, ClipKeepsTheInnerSideAndKeysTheCrossing)
{
    ClipPoint2D in[2];
    in[0].v = {-1.0f, 0.0f};
    in[0].key = FeatureKey2D::Make(3, 4, FeatureType2D::Face, FeatureType2D::Vertex);
    in[1].v = {1.0f, 0.0f};
    ClipPoint2D out[2];
    // Signed distances from the plane are -1.5 and 0.5. The first point is kept, and the crossing
    // lies at 1.5 / 2 = 0.75 of the way, at x = 0.5.
    ASSERT_EQ(ClipSegmentAgainstPlane(out, in, {1.0f, 0.0f}, 0.5f, 6), 2);
    EXPECT_EQ(out[0].v, in[0].v);
    EXPECT_EQ(out[1].v, Vector2f(0.5f, 0.0f));
    // The crossing takes the clipping index 6 for A and keeps index 4 from in[0], with the feature
    // types swapped to vertex against face.
    EXPECT_EQ(out[1].key.Key(), FeatureKey2D::Make(6, 4, FeatureType2D::Vertex, FeatureType2D::Face).Key());
    // With the offset at -2 both points lie outside, at distances 1 and 3, so nothing is left.
    EXPECT_EQ(ClipSegmentAgainstPlane(out, in, {1.0f, 0.0f}, -2.0f, 0), 0);
}

}  // namespace
