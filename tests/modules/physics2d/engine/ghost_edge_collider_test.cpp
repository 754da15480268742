/*
 * Checks the collision of an edge with a polygon when the edge knows its neighbours through ghost
 * vertices. The first test feeds points straight to the side choice and compares the normal and
 * the limits it returns. The others run the whole manifold routine and convert the result to a
 * world normal, covering both faces of a lone edge, sliding over a joint, the reach of the radii
 * and the choice between the edge's axis and the polygon's.
 */
#include "modules/physics2d/engine/ghost_edge_collider.h"

#include <gtest/gtest.h>

#include <vector>

#include "modules/physics2d/engine/chain_shape2d.h"
#include "modules/physics2d/engine/edge_shape2d.h"
#include "modules/physics2d/engine/manifold2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "tests/modules/physics2d/engine/physics2d_test_support.h"

namespace {

// Half the square root of 2, the size of both components of a unit vector along a diagonal.
constexpr float H = 0.70710678f;

// One edge setup with its expected limits on either side. The last two fields tell whether the
// front is chosen for the points c4 and c5, where the offsets disagree in sign.
struct SideRow {
    const char* name;
    bool hasVertex0;
    Vector2f vertex0;
    bool hasVertex3;
    Vector2f vertex3;
    Vector2f frontLower, frontUpper, backLower, backUpper;
    bool frontAtC4;
    bool frontAtC5;
};

// A convex neighbour widens the front's limit at its end to the neighbour's normal, and a concave
// one leaves it at n1 but narrows the back's limit to the neighbour's negated normal. Where a
// ghost is missing, the limit at that end is the opposite of the chosen side's normal, the widest
// it can be. On the back the ends change places: lower belongs to vertex2, upper to vertex1.
TEST(GhostEdgeCollider, SideAndLimitTable)
{
    // The edge runs (0, 0) → (1, 0), so N1 = (0, −1): its front lies below. A ghost at (−1, 1)
    // or (2, 1) turns convex, at (−1, −1) or (2, −1) concave.
    const Vector2f n1{0.0f, -1.0f};
    const Vector2f n0Convex{-H, -H}, n0Concave{H, -H};
    const Vector2f n2Convex{H, -H}, n2Concave{-H, -H};
    const Vector2f v0Convex{-1, 1}, v0Concave{-1, -1}, v3Convex{2, 1}, v3Concave{2, -1};
    const std::vector<SideRow> rows = {
        {"both ghosts, both convex", true, v0Convex, true, v3Convex, n0Convex, n2Convex, -n1, -n1, true, true},
        {"both ghosts, convex1 only", true, v0Convex, true, v3Concave, n0Convex, n1, -n2Concave, -n1, true, false},
        {"both ghosts, convex2 only", true, v0Concave, true, v3Convex, n1, n2Convex, -n1, -n0Concave, false, true},
        {"both ghosts, neither convex", true, v0Concave, true, v3Concave, n1, n1, -n2Concave, -n0Concave, false, false},
        {"vertex0 only, convex1", true, v0Convex, false, {}, n0Convex, -n1, n1, -n1, true, true},
        {"vertex0 only, not convex1", true, v0Concave, false, {}, n1, -n1, n1, -n0Concave, false, true},
        {"vertex3 only, convex2", false, {}, true, v3Convex, -n1, n2Convex, -n1, n1, true, true},
        {"vertex3 only, not convex2", false, {}, true, v3Concave, -n1, n1, -n2Concave, n1, true, false},
        {"no ghosts", false, {}, false, {}, -n1, -n1, n1, n1, true, true},
    };
    const Vector2f below{0.5f, -1.0f};  // every offset ≥ 0: the front in every row
    const Vector2f above{0.5f, 1.0f};   // every offset < 0: the back in every row
    // For c4, o1 = 0.1. A convex vertex0 gives an offset of 0.42, a concave one -0.28, and a
    // convex vertex3 gives -0.99. With both convex one offset ≥ 0 is enough, so c4 is in front;
    // with neither convex all must be ≥ 0, and the -0.28 puts it behind.
    const Vector2f c4{-0.5f, -0.1f};     // o1 ≥ 0 with the ghosts' offsets split
    const Vector2f c5{2.0f, -0.1f};
    for (const SideRow& row : rows) {
        SCOPED_TRACE(row.name);
        EdgeShape2D edge;
        edge.vertex1 = {0, 0};
        edge.vertex2 = {1, 0};
        edge.hasGhostBefore = row.hasVertex0;
        edge.vertex0 = row.vertex0;
        edge.hasGhostAfter = row.hasVertex3;
        edge.vertex3 = row.vertex3;

        const GhostEdgeSide2D front = ChooseGhostEdgeSide(edge, below);
        EXPECT_TRUE(front.front);
        ExpectNear2D(front.normal, n1, 1e-6f);
        ExpectNear2D(front.lowerLimit, row.frontLower, 1e-6f);
        ExpectNear2D(front.upperLimit, row.frontUpper, 1e-6f);

        const GhostEdgeSide2D back = ChooseGhostEdgeSide(edge, above);
        EXPECT_FALSE(back.front);
        ExpectNear2D(back.normal, -n1, 1e-6f);
        ExpectNear2D(back.lowerLimit, row.backLower, 1e-6f);
        ExpectNear2D(back.upperLimit, row.backUpper, 1e-6f);

        EXPECT_EQ(ChooseGhostEdgeSide(edge, c4).front, row.frontAtC4);
        EXPECT_EQ(ChooseGhostEdgeSide(edge, c5).front, row.frontAtC5);
    }
}

// The edge gets the identity transform, so its vertices are also its world coordinates.
Manifold2D Collide(const EdgeShape2D& edge, const PolygonShape2D& polygon, const Transform2D& xfB)
{
    Manifold2D manifold;
    ManifoldEdgePolygon(manifold, edge, Transform2D(), polygon, xfB);
    return manifold;
}

// The manifold's own normal is in the frame of the body that owns the reference face, which may be
// either one. Going through world points gives a normal that runs from the edge to the polygon in
// both cases.
Vector2f WorldNormal(const Manifold2D& m, const EdgeShape2D& edge, const PolygonShape2D& polygon, const Transform2D& xfB)
{
    WorldPoints2D world;
    world.Initialize(m, Transform2D(), edge.radius, xfB, polygon.radius);
    return world.normal;
}

TEST(GhostEdgeCollider, EdgeWithoutGhostsCollidesOnBothSides)
{
    EdgeShape2D edge;
    edge.vertex1 = {-2.0f, 0.0f};
    edge.vertex2 = {2.0f, 0.0f};
    PolygonShape2D box;
    box.SetBox(0.5f, 0.5f);
    // N1 = (0, −1): a box above lies behind the edge and gets −N1.
    const Transform2D aboveXf({0.0f, 0.51f}, 0.0f);
    const Manifold2D above = Collide(edge, box, aboveXf);
    ASSERT_EQ(above.pointCount, 2);
    EXPECT_EQ(above.type, ManifoldType2D::FaceA);
    ExpectNear2D(WorldNormal(above, edge, box, aboveXf), {0.0f, 1.0f}, 1e-6f);
    const Transform2D belowXf({0.0f, -0.51f}, 0.0f);
    const Manifold2D below = Collide(edge, box, belowXf);
    ASSERT_EQ(below.pointCount, 2);
    ExpectNear2D(WorldNormal(below, edge, box, belowXf), {0.0f, -1.0f}, 1e-6f);
}

// While |x| < 0.5 the box spans the joint at x = 0 and meets both segments. The end of a segment
// could then push it sideways, so the normal must be straight up for every manifold made. Positive
// depths lift the box off the line, negative ones sink it in.
TEST(GhostEdgeCollider, BoxSlidingOverACollinearJointDoesNotCatch)
{
    // Wound right to left so that the segments' front faces up.
    ChainShape2D chain;
    const Vector2f points[3] = {{4.0f, 0.0f}, {0.0f, 0.0f}, {-4.0f, 0.0f}};
    chain.SetPoints(points, 3);
    PolygonShape2D box;
    box.SetBox(0.5f, 0.5f);
    int contacts = 0;
    for (float depth : {0.015f, 0.0f, -0.005f, -0.02f}) {
        for (float x = -1.0f; x <= 1.0f; x += 0.05f) {
            const Transform2D xf({x, 0.5f + depth}, 0.0f);
            for (int32_t child = 0; child < chain.ChildCount(); ++child) {
                EdgeShape2D segment;
                chain.GetSegment(segment, child);
                const Manifold2D m = Collide(segment, box, xf);
                // A segment may leave the box to its neighbour; only manifolds with points are
                // checked.
                if (m.pointCount == 0)
                    continue;
                ++contacts;
                ExpectNear2D(WorldNormal(m, segment, box, xf), {0.0f, 1.0f}, 1e-5f);
            }
        }
    }
    EXPECT_GT(contacts, 100);
}

TEST(GhostEdgeCollider, PolygonBeyondReachOfTheEdgeAxisGetsNoContact)
{
    EdgeShape2D edge;
    edge.vertex1 = {-1.0f, 0.0f};
    edge.vertex2 = {1.0f, 0.0f};
    PolygonShape2D diamond;
    diamond.SetBox(0.5f, 0.5f, {0.0f, 0.0f}, 0.25f * Physics2DPi);
    // Contact begins once the gap is no larger than the two radii together. The heights are set
    // 0.001 beyond that reach and 0.002 within it, around a tip distance of 0.5 × √2 rounded up to
    // 0.7072. Only the tip gets near, hence a single point.
    const float reach = edge.radius + diamond.radius;
    // The diamond's tip lies 0.707 below its centre.
    const Manifold2D far = Collide(edge, diamond, Transform2D({0.0f, 0.7072f + reach + 0.001f}, 0.0f));
    EXPECT_EQ(far.pointCount, 0);
    const Manifold2D near = Collide(edge, diamond, Transform2D({0.0f, 0.7072f + reach - 0.002f}, 0.0f));
    EXPECT_EQ(near.pointCount, 1);
}

TEST(GhostEdgeCollider, PolygonAxisMustBeatTheEdgeAxisByTheTolerances)
{
    EdgeShape2D edge;
    edge.vertex1 = {-1.0f, 0.0f};
    edge.vertex2 = {1.0f, 0.0f};
    PolygonShape2D box;
    box.SetBox(0.5f, 0.5f);
    // The box sinks 0.005 below the edge's line; its left face stands gx beyond the edge's
    // end, so the edge axis separates by −0.005 and the left face by gx.
    const float edgeSeparation = -0.005f;
    // The left face must separate by more than this to become the reference. An offset of 2e-4
    // above it gives FaceB, and the same amount below keeps FaceA.
    const float threshold = GhostAxisRelativeTolerance * edgeSeparation + GhostAxisAbsoluteTolerance;
    for (float offset : {2e-4f, -2e-4f}) {
        SCOPED_TRACE(offset);
        const float gx = threshold + offset;
        const Transform2D xf({1.5f + gx, 0.5f + edgeSeparation}, 0.0f);
        const Manifold2D m = Collide(edge, box, xf);
        ASSERT_GT(m.pointCount, 0);
        EXPECT_EQ(m.type, offset > 0.0f ? ManifoldType2D::FaceB : ManifoldType2D::FaceA);
    }
}

}  // namespace
