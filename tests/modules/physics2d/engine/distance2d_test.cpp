/*
 * Checks the distance query between convex shapes: its distance, its two witness points, its
 * iteration count and the cache that lets a later query start warm. A local helper turns two
 * shapes and transforms into a query, and the caller keeps the cache, so a test decides whether a
 * query starts cold, warm or from a spoiled cache. Expected values come from circle geometry or
 * from a brute-force search over polygon boundaries.
 */
#include "modules/physics2d/engine/distance2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "modules/physics2d/engine/chain_shape2d.h"
#include "modules/physics2d/engine/circle_shape2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "tests/modules/physics2d/engine/physics2d_test_support.h"

namespace {

// Measures child 0 of both shapes. The cache is read as a starting guess and written back, so a
// caller that wants a cold start must pass a fresh one.
DistanceResult2D Distance(const Shape2D& a, const Transform2D& xfA, const Shape2D& b, const Transform2D& xfB,
                          bool useRadii, WitnessCache2D& cache)
{
    DistanceQuery2D query;
    query.proxyA.Set(a, 0);
    query.proxyB.Set(b, 0);
    query.transformA = xfA;
    query.transformB = xfB;
    query.useRadii = useRadii;
    DistanceResult2D result;
    ComputeDistance2D(result, cache, query);
    return result;
}

// The offset (0.6, 0.8) has length 1, so the centres lie exactly d apart by design. The radii add
// up to 1: d = 3 leaves a distance of 2 and d = 1.2 leaves 0.2. At d = 1 and below the distance is
// 0 and both witness points fall on the middle between the centres.
TEST(Distance2D, TwoCirclesApartAndOverlapping)
{
    CircleShape2D circle;
    circle.radius = 0.5f;
    for (float d : {3.0f, 1.2f, 1.0f, 0.4f}) {
        SCOPED_TRACE(d);
        WitnessCache2D cache;
        const Transform2D xfA({1.0f, 1.0f}, 0.0f);
        const Transform2D xfB({1.0f + 0.6f * d, 1.0f + 0.8f * d}, 0.0f);
        const DistanceResult2D r = Distance(circle, xfA, circle, xfB, true, cache);
        if (d > 1.0f) {
            EXPECT_NEAR(r.distance, d - 1.0f, 1e-5f);
            ExpectNear2D(r.pointA, xfA.position + 0.5f * Vector2f{0.6f, 0.8f}, 1e-5f);
            ExpectNear2D(r.pointB, xfB.position - 0.5f * Vector2f{0.6f, 0.8f}, 1e-5f);
        } else {
            EXPECT_EQ(r.distance, 0.0f);
            const Vector2f middle = 0.5f * (xfA.position + xfB.position);
            ExpectNear2D(r.pointA, middle, 1e-5f);
            ExpectNear2D(r.pointB, middle, 1e-5f);
        }
    }
}

// The smallest distance between the two polygons' boundaries, vertex against edge both ways.
float BruteForceDistance(const PolygonShape2D& a, const Transform2D& xfA, const PolygonShape2D& b,
                         const Transform2D& xfB)
{
    // Projects p on the segment's line, clamps the position to the segment's ends and measures
    // from there. It divides by the squared length, so s and e must differ.
    auto pointSegment = [](Vector2f p, Vector2f s, Vector2f e) {
        const Vector2f d = e - s;
        float t = Dot2D(p - s, d) / LengthSquared2D(d);
        t = std::clamp(t, 0.0f, 1.0f);
        return Distance2D(p, s + t * d);
    };
    float best = 1e30f;
    // For separate convex polygons the nearest pair always includes a vertex of one of them, so
    // vertex against edge is enough. The modulo closes the outline from the last vertex back to
    // the first.
    for (int i = 0; i < a.count; ++i) {
        for (int j = 0; j < b.count; ++j) {
            const Vector2f pa = xfA.Apply(a.vertices[i]);
            const Vector2f pb = xfB.Apply(b.vertices[j]);
            best = std::min(best, pointSegment(pa, xfB.Apply(b.vertices[j]), xfB.Apply(b.vertices[(j + 1) % b.count])));
            best = std::min(best, pointSegment(pb, xfA.Apply(a.vertices[i]), xfA.Apply(a.vertices[(i + 1) % a.count])));
        }
    }
    return best;
}

TEST(Distance2D, RandomSeparatedPolygonsMatchABruteForceMinimum)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> angle(0.0f, Physics2DFullTurn);
    int tested = 0;
    for (int trial = 0; trial < 400; ++trial) {
        Vector2f points[2][8];
        PolygonShape2D polygons[2];
        for (int k = 0; k < 2; ++k) {
            for (Vector2f& p : points[k])
                p = {unit(random), unit(random)};
            polygons[k].SetFromPoints(points[k], 8);
        }
        const Transform2D xfA({unit(random), unit(random)}, angle(random));
        const Vector2f offset{3.0f * unit(random), 3.0f * unit(random)};
        const Transform2D xfB(xfA.position + offset, angle(random));
        const float expected = BruteForceDistance(polygons[0], xfA, polygons[1], xfB);
        WitnessCache2D cache;
        const DistanceResult2D r = Distance(polygons[0], xfA, polygons[1], xfB, false, cache);
        EXPECT_LE(r.iterations, DistanceMaxIterations);
        // Overlapping, touching or nested pieces: the boundary minimum is not the distance.
        bool nested = false;
        for (int i = 0; i < 8 && !nested; ++i) {
            // SetFromPoints may keep fewer than the 8 points, so the count is tested before a
            // vertex is read.
            nested = (i < polygons[0].count && polygons[1].ContainsPoint(xfB, xfA.Apply(polygons[0].vertices[i]))) ||
                     (i < polygons[1].count && polygons[0].ContainsPoint(xfA, xfB.Apply(polygons[1].vertices[i])));
        }
        if (expected < 0.05f || nested)
            continue;
        // Both pieces span about 2 units.
        EXPECT_NEAR(r.distance, expected, 1e-4f * 2.0f) << trial;
        EXPECT_NEAR(Distance2D(r.pointA, r.pointB), r.distance, 1e-5f);
        ++tested;
    }
    // Skipped trials check little, so this makes sure that more than 100 of the 400 reached the
    // comparison.
    EXPECT_GT(tested, 100);
}

// With an empty cache the search starts from vertex 0 of both shapes. Here these coincide, so the
// very first difference is already zero and gives no direction to search in.
TEST(Distance2D, IdenticalShapesAtOneTransformAreAtDistanceZero)
{
    PolygonShape2D box;
    box.SetBox(1.0f, 0.5f);
    const Transform2D xf({2.0f, -1.0f}, 0.7f);
    WitnessCache2D cache;
    const DistanceResult2D r = Distance(box, xf, box, xf, false, cache);
    EXPECT_NEAR(r.distance, 0.0f, 1e-6f);
}

TEST(Distance2D, CacheFarFromItsStoredMetricIsDropped)
{
    PolygonShape2D a;
    a.SetBox(1.0f, 1.0f);
    PolygonShape2D b;
    b.SetBox(0.5f, 0.5f);
    const Transform2D xfA({0.0f, 0.0f}, 0.0f);
    const Transform2D xfB({3.0f, 0.3f}, 0.2f);

    WitnessCache2D fresh;
    const DistanceResult2D cold = Distance(a, xfA, b, xfB, false, fresh);
    ASSERT_EQ(fresh.count, 2) << "a face against a vertex";
    ASSERT_GT(cold.iterations, 0);

    // A copy, because the query writes to the cache it is given and the loop below still needs the
    // original.
    WitnessCache2D warm = fresh;
    const DistanceResult2D reused = Distance(a, xfA, b, xfB, false, warm);
    EXPECT_LT(reused.iterations, cold.iterations);
    EXPECT_NEAR(reused.distance, cold.distance, 1e-6f);

    // The two values lie just outside the accepted band: the first makes the real metric 1.01 ×
    // DisplacementMultiplier times the stored one, the second makes it slightly less than half.
    // The distance would come out right either way, so the equal iteration count is what shows the
    // cache was dropped.
    for (float stored : {fresh.metric / (DisplacementMultiplier * 1.01f), fresh.metric * 2.01f}) {
        SCOPED_TRACE(stored);
        WitnessCache2D stale = fresh;
        stale.metric = stored;
        const DistanceResult2D restarted = Distance(a, xfA, b, xfB, false, stale);
        EXPECT_EQ(restarted.iterations, cold.iterations) << "restarts from vertex 0 of each";
        EXPECT_NEAR(restarted.distance, cold.distance, 1e-6f);
    }
}

// The circle's centre is 0.4 from the box at x = 0.9, within its radius of 0.5, and 0.7 from it at
// x = 1.2.
TEST(Distance2D, OverlapTestIncludesTheRadii)
{
    CircleShape2D circle;
    circle.radius = 0.5f;
    PolygonShape2D box;
    box.SetBox(0.5f, 0.5f);
    EXPECT_TRUE(ShapesOverlap2D(circle, 0, box, 0, Transform2D({0.0f, 0.0f}, 0.0f), Transform2D({0.9f, 0.0f}, 0.0f)));
    EXPECT_FALSE(ShapesOverlap2D(circle, 0, box, 0, Transform2D({0.0f, 0.0f}, 0.0f), Transform2D({1.2f, 0.0f}, 0.0f)));
}

TEST(ConvexProxy2D, LastChainChildWrapsToVertexZero)
{
    ChainShape2D chain;
    const Vector2f points[3] = {{0, 0}, {1, 0}, {1, 1}};
    chain.SetPoints(points, 3);
    ConvexProxy2D proxy;
    proxy.Set(chain, 1);
    EXPECT_EQ(proxy.count, 2);
    EXPECT_EQ(proxy.vertices[0], points[1]);
    EXPECT_EQ(proxy.vertices[1], points[2]);
    proxy.Set(chain, 2);
    EXPECT_EQ(proxy.vertices[0], points[2]);
    EXPECT_EQ(proxy.vertices[1], points[0]);
    EXPECT_EQ(proxy.radius, chain.radius);
    // The proxy holds a pointer to its own buffer. A plain member-wise copy would leave that
    // pointer aimed at the source, so copying has to redirect it.
    const ConvexProxy2D copy = proxy;
    EXPECT_EQ(copy.vertices, copy.buffer) << "a copy outlives its source";
    EXPECT_EQ(copy.vertices[1], points[0]);
}

}  // namespace
