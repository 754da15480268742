#include "math/segment_intersection.h"

#include <gtest/gtest.h>

#include "tests/math/math_expectations.h"

namespace {

const MinMaxAABB Box(Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, 2.0f, 3.0f));

}  // namespace

TEST(IntersectSegmentPlane, CrossesWithinTheSegmentIncludingBothEnds)
{
    const Vector3f a(0.0f, 0.0f, 0.0f);
    const Vector3f b(0.0f, 4.0f, 0.0f);
    struct Case {
        float planeHeight;
        bool hits;
    };
    const Case cases[] = {{1.0f, true}, {4.0f, true}, {0.0f, true}, {4.01f, false}, {-0.01f, false}};
    for (const Case& c : cases) {
        Vector3f point(9.0f, 9.0f, 9.0f);
        EXPECT_EQ(IntersectSegmentPlane(a, b, Plane(0.0f, 1.0f, 0.0f, -c.planeHeight), point), c.hits) << c.planeHeight;
        if (c.hits)
            EXPECT_TRUE(VectorNear(point, Vector3f(0.0f, c.planeHeight, 0.0f)));
        else
            EXPECT_EQ(point, Vector3f(9.0f, 9.0f, 9.0f));
    }
    // The plane exactly at b gives b itself.
    Vector3f atB;
    ASSERT_TRUE(IntersectSegmentPlane(a, b, Plane(0.0f, -1.0f, 0.0f, 4.0f), atB));
    EXPECT_EQ(atB, b);
    // Parallel, and too short across the plane.
    Vector3f untouched(9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(IntersectSegmentPlane(a, Vector3f(4.0f, 0.0f, 0.0f), Plane(0.0f, 1.0f, 0.0f, 0.0f), untouched));
    EXPECT_FALSE(IntersectSegmentPlane(a, Vector3f(0.0f, 1e-6f, 0.0f), Plane(0.0f, 1.0f, 0.0f, 0.0f), untouched));
    EXPECT_EQ(untouched, Vector3f(9.0f, 9.0f, 9.0f));
}

TEST(ClipSegmentToBox, GivesThePointWhereTheRayLeavesTheBox)
{
    struct Case {
        Vector3f origin;
        Vector3f delta;
        Vector3f exit;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},     // from inside along +x
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, -1.0f}},   // along -z
        {{0.5f, 0.5f, 0.5f}, {0.0f, 3.0f, 0.0f}, {0.5f, 2.0f, 0.5f}},     // a longer delta
        {{0.0f, 0.0f, 0.0f}, {0.6f, 0.0f, 0.8f}, {1.0f, 0.0f, 4.0f / 3.0f}},  // x stops it first
        {{-5.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},    // from outside: the far face
        {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 2.0f, 0.0f}},     // along a face
    };
    for (const Case& c : cases) {
        Vector3f exit;
        ASSERT_TRUE(ClipSegmentToBox(c.origin, c.delta, Box, exit)) << c.origin.x << " " << c.delta.z;
        EXPECT_TRUE(VectorNear(exit, c.exit));
    }
}

TEST(ClipSegmentToBox, RejectsRaysThatNeverEnterTheBox)
{
    const Vector3f cases[][2] = {
        {{-5.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},  // leaving
        {{-5.0f, 5.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},   // parallel to y, outside its slab
        {{-5.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 0.0f}},   // passes beside
        {{3.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},    // no direction, outside
    };
    for (const auto& c : cases) {
        Vector3f exit(9.0f, 9.0f, 9.0f);
        EXPECT_FALSE(ClipSegmentToBox(c[0], c[1], Box, exit)) << c[0].x << " " << c[1].x;
        EXPECT_EQ(exit, Vector3f(9.0f, 9.0f, 9.0f));
    }
    // No direction from inside: the ray stays at its origin.
    Vector3f exit;
    ASSERT_TRUE(ClipSegmentToBox(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(), Box, exit));
    EXPECT_EQ(exit, Vector3f(0.5f, 0.5f, 0.5f));
}
