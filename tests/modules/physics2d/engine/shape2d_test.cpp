// The contract every shape kind shares: mass records, point tests, bounds and rays of the
// circle, edge, chain and capsule, and the rounded routes of thick chains.

#include "modules/physics2d/engine/shape2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "modules/physics2d/engine/capsule_shape2d.h"
#include "modules/physics2d/engine/chain_shape2d.h"
#include "modules/physics2d/engine/circle_shape2d.h"
#include "modules/physics2d/engine/edge_shape2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "tests/modules/physics2d/engine/physics2d_test_support.h"

namespace {

constexpr float Pi = Physics2DPi;

// One row of the mass table. The shape is built inside compute, so rows with different shape types
// share one signature and each runs under its own trace.
struct MassCase {
    const char* name;
    std::function<MassProperties2D()> compute;
    float area;
    float mass;
    Vector2f centre;
    // Taken about the origin of the shape's own frame, not about its centre of mass.
    float inertia;
    // An absolute allowance; the loop adds a small part proportional to the expected value.
    float tolerance;
};

// Turns the output parameter into a return value, so that each table row can end in one
// expression.
MassProperties2D MassOf(const Shape2D& shape, float density)
{
    MassProperties2D mass;
    shape.ComputeMassProperties(mass, density);
    return mass;
}

// The capsule inertia in its closed form about the origin.
float CapsuleInertia(float rho, float r, float length, const Vector2f& centre)
{
    const float capsMass = rho * Pi * r * r;
    const float middleMass = rho * 2.0f * r * length;
    return capsMass * (0.5f * r * r + 0.25f * length * length) + middleMass * (r * r + length * length) / 12.0f +
           (capsMass + middleMass) * LengthSquared2D(centre);
}

TEST(Shape2D, MassPropertiesCases)
{
    const Vector2f p{1.0f, 2.0f};
    const float r = 0.5f;
    // Box arguments are half extents: (1, 0.5) gives area 2, and density 2 gives mass 4. The
    // inertia about its centre is 4 * (2 * 2 + 1 * 1) / 12 = 5/3. Moving the box to (2, 0) adds
    // mass times squared distance, 4 * 4 = 16, which makes 53/3. The circle at (1, 2) gains 5
    // times its mass in the same way. With density 0 the area and the centre are still reported.
    const std::vector<MassCase> cases = {
        {"box (1, 0.5), density 2",
         [] { PolygonShape2D s; s.SetBox(1.0f, 0.5f); return MassOf(s, 2.0f); }, 2.0f, 4.0f, {0, 0}, 5.0f / 3.0f, 1e-5f},
        {"box (1, 0.5) at (2, 0), density 2",
         [] { PolygonShape2D s; s.SetBox(1.0f, 0.5f, {2.0f, 0.0f}, 0.0f); return MassOf(s, 2.0f); }, 2.0f, 4.0f,
         {2, 0}, 53.0f / 3.0f, 1e-4f},
        {"circle, density 0",
         [&] { CircleShape2D s; s.radius = r; s.position = p; return MassOf(s, 0.0f); }, Pi * r * r, 0.0f, p, 0.0f,
         1e-6f},
        {"circle, density 3",
         [&] { CircleShape2D s; s.radius = r; s.position = p; return MassOf(s, 3.0f); }, Pi * r * r, 3.0f * Pi * r * r,
         p, 3.0f * Pi * r * r * (0.5f * r * r + 5.0f), 1e-4f},
        {"edge",
         [] { EdgeShape2D s; s.vertex1 = {0, 0}; s.vertex2 = {2, 4}; return MassOf(s, 5.0f); }, 0.0f, 0.0f, {1, 2},
         0.0f, 0.0f},
        {"chain",
         [] {
             // A chain reports the origin as its centre wherever its points are, while a single
             // edge reports its midpoint.
             ChainShape2D s;
             const Vector2f points[3] = {{1, 1}, {2, 2}, {3, 1}};
             s.SetPoints(points, 3);
             return MassOf(s, 5.0f);
         },
         0.0f, 0.0f, {0, 0}, 0.0f, 0.0f},
        {"capsule r 0.5, L 2, density 2",
         [] { CapsuleShape2D s; s.SetPoints(0.5f, {1, 0}, {1, 2}); return MassOf(s, 2.0f); },
         Pi * 0.25f + 2.0f, 2.0f * (Pi * 0.25f + 2.0f), {1, 1}, CapsuleInertia(2.0f, 0.5f, 2.0f, {1, 1}), 1e-4f},
        {"capsule of length 0 is the circle",
         [] { CapsuleShape2D s; s.SetPoints(0.5f, {1, 2}, {1, 2}); return MassOf(s, 3.0f); }, Pi * 0.25f,
         3.0f * Pi * 0.25f, {1, 2}, 3.0f * Pi * 0.25f * (0.5f * 0.25f + 5.0f), 1e-4f},
        {"capsule as r tends to 0 is a thin rod",
         [] { CapsuleShape2D s; s.SetPoints(1e-4f, {-1, 0}, {1, 0}); return MassOf(s, 1.0f); }, 2.0f * 1e-4f * 2.0f,
         4e-4f, {0, 0}, 4e-4f * 4.0f / 12.0f, 1e-6f},
        {"box of size 0",
         [] { PolygonShape2D s; s.SetBox(0.0f, 0.0f); return MassOf(s, 7.0f); }, 0.0f, 0.0f, {0, 0}, 0.0f, 0.0f},
    };
    for (const MassCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MassProperties2D m = c.compute();
        // Rows with tolerance 0 and an expected value of 0, such as the edge, allow no deviation
        // at all.
        EXPECT_NEAR(m.area, c.area, c.tolerance + 1e-6f * c.area);
        EXPECT_NEAR(m.mass, c.mass, c.tolerance + 1e-6f * c.mass);
        ExpectNear2D(m.center, c.centre, 1e-5f);
        EXPECT_NEAR(m.inertia, c.inertia, c.tolerance + 1e-5f * c.inertia);
        // Aimed at the box of size 0, where dividing by the area would be 0 / 0.
        EXPECT_FALSE(std::isnan(m.inertia));
    }
}

TEST(Shape2D, CircleBoundaryIsInsideAndRaysFaceTheStart)
{
    CircleShape2D circle;
    circle.radius = 1.0f;
    circle.position = {1.0f, 0.0f};
    // The circle's local centre (1, 0) plus this offset puts it at (2, 1) in the world, so x = 3
    // lies exactly on the boundary.
    const Transform2D xf({1.0f, 1.0f}, 0.0f);
    EXPECT_TRUE(circle.ContainsPoint(xf, {3.0f, 1.0f}));
    EXPECT_FALSE(circle.ContainsPoint(xf, {3.001f, 1.0f}));

    RayHit2D hit;
    // The ray is 4 long and reaches the near side, x = 1, after 3, hence 0.75. A limit of 0.7 ends
    // it too early.
    ASSERT_TRUE(circle.CastRay(hit, {{-2.0f, 1.0f}, {2.0f, 1.0f}, 1.0f}, xf, 0));
    EXPECT_NEAR(hit.fraction, 0.75f, 1e-6f);
    ExpectNear2D(hit.normal, {-1.0f, 0.0f}, 1e-6f);
    EXPECT_FALSE(circle.CastRay(hit, {{-2.0f, 1.0f}, {2.0f, 1.0f}, 0.7f}, xf, 0));
    // The start lies outside the circle, so the miss comes from the ray having no direction.
    EXPECT_FALSE(circle.CastRay(hit, {{-2.0f, 1.0f}, {-2.0f, 1.0f}, 1.0f}, xf, 0)) << "a ray of length 0";

    AABB2D box;
    circle.ComputeBounds(box, xf, 0);
    EXPECT_EQ(box.lower, Vector2f(1.0f, 0.0f));
    EXPECT_EQ(box.upper, Vector2f(3.0f, 2.0f));
}

TEST(Shape2D, EdgeIsHitFromEitherSideWithTheNormalFacingTheStart)
{
    EdgeShape2D edge;
    edge.vertex1 = {-1.0f, 0.0f};
    edge.vertex2 = {1.0f, 0.0f};
    // Lifts the edge to y = 2, halfway along both vertical rays.
    const Transform2D xf({0.0f, 2.0f}, 0.0f);
    RayHit2D hit;
    ASSERT_TRUE(edge.CastRay(hit, {{0.0f, 4.0f}, {0.0f, 0.0f}, 1.0f}, xf, 0));
    EXPECT_NEAR(hit.fraction, 0.5f, 1e-6f);
    ExpectNear2D(hit.normal, {0.0f, 1.0f}, 1e-6f);
    // Same edge, opposite direction: the normal depends on where the ray starts, not on the order
    // of the vertices.
    ASSERT_TRUE(edge.CastRay(hit, {{0.0f, 0.0f}, {0.0f, 4.0f}, 1.0f}, xf, 0));
    ExpectNear2D(hit.normal, {0.0f, -1.0f}, 1e-6f);
    EXPECT_FALSE(edge.CastRay(hit, {{0.0f, 0.0f}, {0.0f, 4.0f}, 0.49f}, xf, 0)) << "beyond maxFraction";
    EXPECT_FALSE(edge.CastRay(hit, {{2.0f, 0.0f}, {2.0f, 4.0f}, 1.0f}, xf, 0)) << "past the end";
    // The point lies exactly on the edge and is still outside, because an edge has no interior.
    EXPECT_FALSE(edge.ContainsPoint(xf, {0.0f, 2.0f}));

    // Rotated: the normal comes back in the world frame.
    const Transform2D turned({0.0f, 0.0f}, 0.5f * Pi);
    // After the quarter turn the edge stands on the y axis. A normal left in the shape's frame
    // would point along y here, not along x.
    ASSERT_TRUE(edge.CastRay(hit, {{3.0f, 0.0f}, {-3.0f, 0.0f}, 1.0f}, turned, 0));
    ExpectNear2D(hit.normal, {1.0f, 0.0f}, 1e-6f);

    AABB2D box;
    edge.ComputeBounds(box, xf, 0);
    // The bounds of an edge grow by its radius on each side, even though rays meet the bare
    // segment.
    ExpectNear2D(box.lower, {-1.0f - edge.radius, 2.0f - edge.radius}, 1e-6f);
}

TEST(Shape2D, ChainSegmentsCarryTheirNeighboursAsGhosts)
{
    ChainShape2D chain;
    const Vector2f points[5] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 0}};
    // N points give N - 1 segments. Segment i runs from point i to point i + 1; its ghosts are
    // points i - 1 and i + 2 where those exist.
    chain.SetPoints(points, 5);
    EXPECT_EQ(chain.ChildCount(), 4);

    EdgeShape2D edge;
    chain.GetSegment(edge, 0);
    EXPECT_FALSE(edge.hasGhostBefore);
    EXPECT_TRUE(edge.hasGhostAfter);
    EXPECT_EQ(edge.vertex3, points[2]);
    // An inner segment, so it has both neighbours: points 1 to 4 fill vertex0 to vertex3 in order.
    chain.GetSegment(edge, 2);
    EXPECT_TRUE(edge.hasGhostBefore && edge.hasGhostAfter);
    EXPECT_EQ(edge.vertex0, points[1]);
    EXPECT_EQ(edge.vertex1, points[2]);
    EXPECT_EQ(edge.vertex2, points[3]);
    EXPECT_EQ(edge.vertex3, points[4]);
    // The same edge object is reused, so its ghost-after flag is still true from segment 2.
    // GetSegment has to write the flags each time, also when there is no neighbour.
    chain.GetSegment(edge, 3);
    EXPECT_TRUE(edge.hasGhostBefore);
    EXPECT_FALSE(edge.hasGhostAfter);
    EXPECT_EQ(edge.radius, chain.radius);

    // A vertex set by hand supplies the ghost that the first segment lacks.
    chain.prevVertex = {-1, 1};
    chain.hasPrevVertex = true;
    chain.GetSegment(edge, 0);
    EXPECT_TRUE(edge.hasGhostBefore);
    EXPECT_EQ(edge.vertex0, Vector2f(-1, 1));
}

TEST(Shape2D, ShortChainsHaveNoChildrenAndSetPointsReplacesTheArray)
{
    ChainShape2D chain;
    EXPECT_EQ(chain.ChildCount(), 0);
    // One point makes no segment, and the child count must stop at 0 for an empty chain as well
    // rather than drop to -1.
    const Vector2f one[1] = {{1, 1}};
    chain.SetPoints(one, 1);
    EXPECT_EQ(chain.ChildCount(), 0);
    // A second call frees the first array (the leak check of the sanitizer build sees it).
    const Vector2f three[3] = {{0, 0}, {1, 0}, {2, 0}};
    chain.SetPoints(three, 3);
    EXPECT_EQ(chain.count, 3);
    EXPECT_EQ(chain.ChildCount(), 2);
    // A null array with count 0 is a valid way to empty the chain.
    chain.SetPoints(nullptr, 0);
    EXPECT_EQ(chain.ChildCount(), 0);
}

TEST(Shape2D, ThinChainTakesTheEdgeRoutes)
{
    TuningGuard tuning;
    ChainShape2D chain;
    const Vector2f points[3] = {{0, 0}, {2, 0}, {2, 2}};
    chain.SetPoints(points, 3);
    // A radius equal to the contact offset is what makes a chain thin. The checks below are only
    // meaningful if SetPoints leaves it so.
    ASSERT_EQ(chain.radius, Physics2DTuning::contactOffset);
    const Transform2D xf;
    EXPECT_FALSE(chain.ContainsPoint(xf, {1.0f, 0.0f}));
    AABB2D box;
    // Child 1 is the upright segment from (2, 0) to (2, 2). Its box has no width, so the radius is
    // not added for a thin chain.
    chain.ComputeBounds(box, xf, 1);
    EXPECT_EQ(box.lower, Vector2f(2.0f, 0.0f));
    EXPECT_EQ(box.upper, Vector2f(2.0f, 2.0f));
    RayHit2D hit;
    ASSERT_TRUE(chain.CastRay(hit, {{1.0f, 1.0f}, {1.0f, -1.0f}, 1.0f}, xf, 0));
    EXPECT_NEAR(hit.fraction, 0.5f, 1e-6f) << "the thin segment itself, not a skin";
}

TEST(Shape2D, RoundedChainHoldsPointsWithinItsRadiusAndCastsCapsules)
{
    TuningGuard tuning;
    ChainShape2D chain;
    const Vector2f points[3] = {{0, 0}, {2, 0}, {2, 2}};
    chain.SetPoints(points, 3);
    // Above the contact offset the chain counts as thick: it gains an interior and its segments
    // are cast against as capsules.
    chain.radius = 0.5f;
    const Transform2D xf;
    // At distance 0.5 exactly the point is still inside. ContainsPoint takes no child index and
    // looks at the whole chain, unlike the bounds and ray calls.
    EXPECT_TRUE(chain.ContainsPoint(xf, {1.0f, 0.5f}));
    // Beyond the end of the last segment but about 0.447 from (2, 2), so the round end holds it.
    EXPECT_TRUE(chain.ContainsPoint(xf, {2.4f, 2.2f}));
    EXPECT_FALSE(chain.ContainsPoint(xf, {1.0f, 0.51f}));
    // The last vertex counts only as the end of the last segment: no closing segment.
    EXPECT_FALSE(chain.ContainsPoint(xf, {1.0f, 1.0f}));

    AABB2D box;
    // Covers child 0 alone, grown by the full radius on each side.
    chain.ComputeBounds(box, xf, 0);
    EXPECT_EQ(box.lower, Vector2f(-0.5f, -0.5f));
    EXPECT_EQ(box.upper, Vector2f(2.5f, 0.5f));

    RayHit2D hit;
    ASSERT_TRUE(chain.CastRay(hit, {{1.0f, 2.0f}, {1.0f, 0.0f}, 1.0f}, xf, 0));
    // Point tests and bounds use the full 0.5, while rays stop short of it by the contact offset.
    const float surface = 0.5f - Physics2DTuning::contactOffset;
    EXPECT_NEAR(2.0f - 2.0f * hit.fraction, surface, 1e-5f) << "rays hit k inside the collision surface";
}

TEST(Shape2D, CapsuleRays)
{
    CapsuleShape2D capsule;
    capsule.SetPoints(0.5f, {0.0f, 0.0f}, {2.0f, 0.0f});
    const Transform2D xf;
    RayHit2D hit;

    // The ray leaves through the upper side, but an exit is not reported as a hit.
    EXPECT_FALSE(capsule.CastRay(hit, {{1.0f, 0.2f}, {1.0f, 3.0f}, 1.0f}, xf, 0)) << "starts inside";

    // The upper side is at y = 0.5, so the ray travels 1.5 of its 4 units. A capsule is hit at its
    // full radius, with no contact offset taken off.
    ASSERT_TRUE(capsule.CastRay(hit, {{1.0f, 2.0f}, {1.0f, -2.0f}, 1.0f}, xf, 0));
    EXPECT_NEAR(hit.fraction, 1.5f / 4.0f, 1e-6f);
    ExpectNear2D(hit.normal, {0.0f, 1.0f}, 1e-6f);
    ASSERT_TRUE(capsule.CastRay(hit, {{1.0f, -2.0f}, {1.0f, 2.0f}, 1.0f}, xf, 0));
    ExpectNear2D(hit.normal, {0.0f, -1.0f}, 1e-6f);

    // From inside the band around the axis but beyond an end: only the end circle is hit.
    ASSERT_TRUE(capsule.CastRay(hit, {{5.0f, 0.1f}, {-5.0f, 0.1f}, 1.0f}, xf, 0));
    // Rebuilds the hit to show that it lies on the circle around (2, 0) and on that circle's outer
    // half.
    const Vector2f point = Vector2f{5.0f, 0.1f} + hit.fraction * Vector2f{-10.0f, 0.0f};
    EXPECT_NEAR(Distance2D(point, {2.0f, 0.0f}), 0.5f, 1e-5f);
    EXPECT_GT(point.x, 2.0f);
}

TEST(Shape2D, CapsuleOfLengthZeroIsACircleAndZeroRaysMissItsEnds)
{
    CapsuleShape2D capsule;
    // Equal end points leave no axis direction to work with, so the capsule must behave as the
    // circle built beside it.
    capsule.SetPoints(1.0f, {1.0f, 1.0f}, {1.0f, 1.0f});
    CircleShape2D circle;
    circle.radius = 1.0f;
    circle.position = {1.0f, 1.0f};
    const Transform2D xf({0.5f, 0.0f}, 0.3f);
    for (const Vector2f& p : {Vector2f{1.0f, 2.0f}, Vector2f{2.4f, 1.3f}, Vector2f{0.0f, 0.0f}})
        EXPECT_EQ(capsule.ContainsPoint(xf, p), circle.ContainsPoint(xf, p));
    RayHit2D a;
    RayHit2D b;
    const RayQuery2D query{{-3.0f, 1.5f}, {3.0f, 1.0f}, 1.0f};
    // The hits are compared with each other instead of a fixed number; a small difference in
    // fraction is allowed.
    ASSERT_EQ(capsule.CastRay(a, query, xf, 0), circle.CastRay(b, query, xf, 0));
    EXPECT_NEAR(a.fraction, b.fraction, 1e-5f);
    EXPECT_FALSE(capsule.CastRay(a, {{-3.0f, 1.5f}, {-3.0f, 1.5f}, 1.0f}, xf, 0));
}

}  // namespace
