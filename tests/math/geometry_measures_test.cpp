#include "math/geometry_measures.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(TriangleArea, IsHalfTheCrossProductLength)
{
    EXPECT_FLOAT_EQ(TriangleArea(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(3.0f, 0.0f, 0.0f), Vector3f(0.0f, 4.0f, 0.0f)),
                    6.0f);
    EXPECT_FLOAT_EQ(TriangleArea(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 3.0f), Vector3f(1.0f, 4.0f, 1.0f)),
                    3.0f);  // winding does not matter
    EXPECT_EQ(TriangleArea(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), Vector3f(2.0f, 2.0f, 2.0f)),
              0.0f);
}

TEST(DistancePointSegment2D, ClampsTheProjectionToTheSegment)
{
    const Vector2f a(1.0f, 1.0f);
    const Vector2f b(5.0f, 1.0f);
    struct Case {
        Vector2f p;
        float distance;
    };
    const Case cases[] = {
        {{3.0f, 4.0f}, 3.0f},   // above the middle
        {{3.0f, 1.0f}, 0.0f},   // on it
        {{-2.0f, 5.0f}, 5.0f},  // before a: distance to a
        {{8.0f, -3.0f}, 5.0f},  // beyond b: distance to b
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(DistancePointSegment2D(c.p, a, b), c.distance) << c.p.x << " " << c.p.y;
        EXPECT_FLOAT_EQ(DistancePointSegment2D(c.p, b, a), c.distance);
    }
    // A zero-length segment gives the distance to a.
    EXPECT_FLOAT_EQ(DistancePointSegment2D(Vector2f(4.0f, 5.0f), a, a), 5.0f);
    EXPECT_NEAR(DistancePointSegment2D(Vector2f(4.0f, 5.0f), a, Vector2f(1.0f + 1e-7f, 1.0f)), 5.0f, 1e-5f);
}
