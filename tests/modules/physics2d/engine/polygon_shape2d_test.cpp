/*
 * Exercises polygon construction first, then point and ray queries on the finished shape. Hull
 * building is driven by a table whose rows give input points and the exact vertices expected, and
 * input that cannot form a hull must leave a unit box behind. Two helpers carry the shared checks:
 * one recognises that fallback box, the other tests the geometric rules any hull must meet. The
 * ray tests rebuild the hit point from the returned fraction, so they depend on the fraction being
 * measured along the full start-to-end vector.
 */
#include "modules/physics2d/engine/polygon_shape2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/modules/physics2d/engine/physics2d_test_support.h"

namespace {

// Recognises the box that stands in for rejected input. Two opposite corners, the count and the
// centroid are compared exactly, so a hull that is merely close to the box does not pass.
bool IsUnitBox(const PolygonShape2D& polygon)
{
    return polygon.count == 4 && polygon.vertices[0] == Vector2f(-1.0f, -1.0f) &&
           polygon.vertices[2] == Vector2f(1.0f, 1.0f) && polygon.centroid == Vector2f(0.0f, 0.0f);
}

// Counter-clockwise with unit outward normals: every other vertex lies behind each edge.
void ExpectValidHull(const PolygonShape2D& polygon)
{
    // A fatal assertion returns from this helper only; the calling test carries on after it.
    ASSERT_GE(polygon.count, 3);
    for (int32_t i = 0; i < polygon.count; ++i) {
        const Vector2f a = polygon.vertices[i];
        const Vector2f b = polygon.vertices[(i + 1) % polygon.count];
        // The strict comparison also rejects three vertices in a row on one line. The modulo wraps
        // the triple, so the corners next to the last vertex are tested too.
        EXPECT_GT(Cross2D(b - a, polygon.vertices[(i + 2) % polygon.count] - a), 0.0f) << i;
        EXPECT_NEAR(Length2D(polygon.normals[i]), 1.0f, 1e-5f);
        EXPECT_NEAR(Dot2D(polygon.normals[i], b - a), 0.0f, 1e-5f);
        // The two ends of the edge itself give a product of about zero, which is why a small
        // positive value is allowed.
        for (int32_t j = 0; j < polygon.count; ++j)
            EXPECT_LE(Dot2D(polygon.normals[i], polygon.vertices[j] - a), 1e-5f);
    }
}

struct HullCase {
    const char* name;
    std::vector<Vector2f> points;
    std::vector<Vector2f> expected;  // in hull order; empty: the unit box
};

TEST(PolygonShape2D, SetFromPointsCases)
{
    // A distance whose square is exactly the threshold.
    float weld = std::sqrt(PolygonWeldThresholdSquared);
    // The rounded square root may square to just below or just above the threshold. The first loop
    // steps up until the square is no longer below it, the second steps down until it is no longer
    // above.
    while (weld * weld < PolygonWeldThresholdSquared)
        weld = std::nextafter(weld, 1.0f);
    while (weld * weld > PolygonWeldThresholdSquared)
        weld = std::nextafter(weld, 0.0f);
    // Some thresholds have no float whose square equals them exactly. Without an exact match the
    // "exactly at the threshold" row would not test the boundary.
    ASSERT_EQ(weld * weld, PolygonWeldThresholdSquared);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Expected vertices are listed in the order the hull stores them, counter-clockwise from the
    // lowest point of largest x. In the first row the ninth point (5, 5) would be a corner if it
    // were read, so its absence shows the cut at eight. In the threshold row both points share x =
    // 2, so their distance is weld itself, free of rounding, and they must stay separate: welding
    // needs a distance strictly below the limit.
    const std::vector<HullCase> cases = {
        {"nine points: hull of the first eight",
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.2f}, {0.5f, 0.4f}, {0.5f, 0.6f}, {0.5f, 0.8f}, {5, 5}},
         {{1, 0}, {1, 1}, {0, 1}, {0, 0}}},
        {"two points within the weld threshold: a triangle",
         {{0, 0}, {2, 0}, {2 + 0.5f * weld, 0}, {0, 2}},
         {{2, 0}, {0, 2}, {0, 0}}},
        {"two points exactly at the threshold: both kept",
         {{0, 0}, {2, 0}, {2, weld}, {0, 2}},
         {{2, 0}, {2, weld}, {0, 2}, {0, 0}}},
        {"three points, two coincident", {{0, 0}, {1, 0}, {1, 0}}, {}},
        {"two points", {{0, 0}, {1, 0}}, {}},
        {"lowest of the points with the largest x starts the hull",
         {{0, 0}, {1, 1}, {1, -1}, {1, 0.5f}},
         {{1, -1}, {1, 1}, {0, 0}}},
        {"collinear middle points are dropped",
         {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 2}},
         {{2, 0}, {2, 2}, {0, 2}, {0, 0}}},
        {"all on one line", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {}},
        {"a non-finite coordinate", {{0, 0}, {1, 0}, {nan, 1}, {0, 1}}, {}},
        {"an infinite coordinate", {{0, 0}, {1, 0}, {inf, 1}, {0, 1}}, {}},
    };
    for (const HullCase& c : cases) {
        SCOPED_TRACE(c.name);
        PolygonShape2D polygon;
        polygon.SetFromPoints(c.points.data(), static_cast<int32_t>(c.points.size()));
        // Rejected input has no vertex list to compare, so these rows end here.
        if (c.expected.empty()) {
            EXPECT_TRUE(IsUnitBox(polygon));
            continue;
        }
        ASSERT_EQ(polygon.count, static_cast<int32_t>(c.expected.size()));
        for (int32_t i = 0; i < polygon.count; ++i)
            EXPECT_EQ(polygon.vertices[i], c.expected[i]) << i;
        // The table holds no normals; this call covers them.
        ExpectValidHull(polygon);
        EXPECT_TRUE(IsFinite2D(polygon.centroid));
    }
}

TEST(PolygonShape2D, NearlyCollinearPointsNeverLeaveTheHullStorage)
{
    // Rounding makes the orientation tests of such sets disagree; whatever the result, it is
    // a valid hull or the unit box, and the centroid is finite.
    for (int k = 1; k < 200; ++k) {
        // The offset runs from 1e-7 to about 2e-5 while x runs from 0 to 7, so each turn between
        // neighbouring points is close to the rounding error of the cross product.
        const float e = 1e-7f * static_cast<float>(k);
        const Vector2f points[8] = {{0, 0}, {1, e}, {2, 0}, {3, -e}, {4, e}, {5, 0}, {6, e}, {7, -e}};
        PolygonShape2D polygon;
        polygon.SetFromPoints(points, 8);
        // Eight is the number of points passed in, so a larger count would mean that some point
        // was taken twice. The fallback box, with four vertices, passes both bounds.
        ASSERT_GE(polygon.count, 3);
        ASSERT_LE(polygon.count, 8);
        EXPECT_TRUE(IsFinite2D(polygon.centroid));
    }
}

TEST(PolygonShape2D, SetBoxWithCentreAndAngleMovesVerticesNormalsAndCentroid)
{
    PolygonShape2D polygon;
    // The first two arguments are half extents. A quarter turn maps (x, y) to (-y, x), so the
    // corner (-2, -1) becomes (1, -2) and, after adding the centre, (4, -3). Normals are turned
    // but not shifted.
    polygon.SetBox(2.0f, 1.0f, {3.0f, -1.0f}, 0.5f * Physics2DPi);
    EXPECT_EQ(polygon.count, 4);
    EXPECT_EQ(polygon.centroid, Vector2f(3.0f, -1.0f));
    ExpectNear2D(polygon.vertices[0], {4.0f, -3.0f}, 1e-5f);  // (−2, −1) turned a quarter
    ExpectNear2D(polygon.normals[0], {1.0f, 0.0f}, 1e-5f);    // (0, −1) turned a quarter
    ExpectValidHull(polygon);
}

TEST(PolygonShape2D, SetSegmentGivesOppositeNormals)
{
    PolygonShape2D polygon;
    // A segment is stored as a polygon of two vertices, too few for ExpectValidHull, so its
    // normals are compared directly.
    polygon.SetSegment({0.0f, 0.0f}, {2.0f, 0.0f});
    EXPECT_EQ(polygon.count, 2);
    EXPECT_EQ(polygon.centroid, Vector2f(1.0f, 0.0f));
    EXPECT_EQ(polygon.normals[0], Vector2f(0.0f, -1.0f));
    EXPECT_EQ(polygon.normals[1], Vector2f(0.0f, 1.0f));

    // An edge this short is below the length that normalising accepts. The normal therefore keeps
    // the length of the edge instead of being divided by a value near zero.
    const float tiny = 0.25f * Physics2DEpsilon;
    polygon.SetSegment({0.0f, 0.0f}, {tiny, 0.0f});
    EXPECT_EQ(polygon.normals[0], Vector2f(0.0f, -tiny)) << "left unnormalised";
    EXPECT_EQ(polygon.normals[1], Vector2f(0.0f, tiny));
}

TEST(PolygonShape2D, PointsOnTheEdgeAreInsideAndTheRadiusIsIgnored)
{
    PolygonShape2D polygon;
    polygon.SetBox(1.0f, 1.0f);
    // The box covers x from 1 to 3 in the world. The point at 3.1 is within 0.5 of its face, so it
    // would count as inside if the radius were taken into account.
    polygon.radius = 0.5f;
    const Transform2D xf({2.0f, 0.0f}, 0.0f);
    EXPECT_TRUE(polygon.ContainsPoint(xf, {3.0f, 0.5f}));
    EXPECT_TRUE(polygon.ContainsPoint(xf, {3.0f, 1.0f}));
    EXPECT_FALSE(polygon.ContainsPoint(xf, {3.1f, 0.0f}));
}

TEST(PolygonShape2D, ThinRayTestHitsTheFacingSide)
{
    PolygonShape2D polygon;
    polygon.SetBox(1.0f, 1.0f);
    const Transform2D xf({0.0f, 0.0f}, 0.0f);
    RayHit2D hit;
    // The third query value is the largest fraction allowed. The ray is 6 long and meets the face
    // x = -1 after 2, so the hit is at 1/3, and the limit of 0.3 below just misses it.
    ASSERT_TRUE(polygon.CastRay(hit, {{-3.0f, 0.0f}, {3.0f, 0.0f}, 1.0f}, xf, 0));
    EXPECT_NEAR(hit.fraction, 2.0f / 6.0f, 1e-6f);
    ExpectNear2D(hit.normal, {-1.0f, 0.0f}, 1e-6f);
    EXPECT_FALSE(polygon.CastRay(hit, {{-3.0f, 0.0f}, {3.0f, 0.0f}, 0.3f}, xf, 0));
    EXPECT_FALSE(polygon.CastRay(hit, {{0.0f, 0.0f}, {3.0f, 0.0f}, 1.0f}, xf, 0)) << "starts inside";
}

TEST(PolygonShape2D, RoundedRayThroughACornerTakesTheNearerCapsule)
{
    TuningGuard tuning;
    PolygonShape2D polygon;
    polygon.SetBox(1.0f, 1.0f);
    polygon.radius = 0.5f;
    const float skin = Physics2DTuning::contactOffset;
    // Rays meet a rounded polygon at its radius less the contact offset, not at the full radius.
    const float r = polygon.radius - skin;
    RayHit2D hit;
    // A diagonal ray at the corner (1, 1): the round corner's surface lies r out along it.
    const Vector2f start{4.0f, 4.0f};
    ASSERT_TRUE(polygon.CastRay(hit, {start, {0.0f, 0.0f}, 1.0f}, Transform2D(), 0));
    const Vector2f point = start + hit.fraction * (Vector2f{0.0f, 0.0f} - start);
    EXPECT_NEAR(Distance2D(point, {1.0f, 1.0f}), r, 1e-4f);
    ExpectNear2D(hit.normal, Normalized2D({1.0f, 1.0f}), 1e-4f);

    // Straight at a face the ray meets the side of that face's capsule.
    ASSERT_TRUE(polygon.CastRay(hit, {{4.0f, 0.2f}, {0.0f, 0.2f}, 1.0f}, Transform2D(), 0));
    // The ray runs from x = 4 to x = 0, so 4 - 4 * fraction is the x of the hit, expected r
    // outside the face at x = 1.
    EXPECT_NEAR(4.0f - 4.0f * hit.fraction, 1.0f + r, 1e-4f);
    ExpectNear2D(hit.normal, {1.0f, 0.0f}, 1e-5f);
}

}  // namespace
