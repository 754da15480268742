#include "modules/ui/canvas/ui_point_distances.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(UIPointDistances, SegmentDistanceTakesTheNearestPointOfTheSegment)
{
    struct Case {
        Vector3f p, a, b;
        float expected;
    };
    const std::vector<Case> cases = {
        {{3, 4, 0}, {0, 0, 0}, {0, 0, 0}, 5.0f},    // degenerate: the distance to its start
        {{5, 2, 0}, {0, 0, 0}, {10, 0, 0}, 2.0f},   // beside the middle
        {{-3, 4, 0}, {0, 0, 0}, {10, 0, 0}, 5.0f},  // before the start
        {{13, 4, 0}, {0, 0, 0}, {10, 0, 0}, 5.0f},  // past the end
        {{0, 0, 7}, {-1, 0, 0}, {1, 0, 0}, 7.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(PointSegmentDistance3D(c.p, c.a, c.b), c.expected);
}

TEST(UIPointDistances, QuadDistanceIsZeroInsideAndTheEdgeDistanceOutside)
{
    // The corner order of a rect transform: (x, y), (x, y + h), (x + w, y + h), (x + w, y).
    const Vector2f square[4] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    const Vector2f diamond[4] = {{0, -5}, {-5, 0}, {0, 5}, {5, 0}};
    struct Case {
        const Vector2f (*quad)[4];
        Vector2f point;
        float expected;
    };
    const std::vector<Case> cases = {
        {&square, {5, 5}, 0.0f},  {&square, {13, 5}, 3.0f}, {&square, {13, 14}, 5.0f},
        {&square, {5, -2}, 2.0f}, {&diamond, {0, 0}, 0.0f}, {&diamond, {4, 4}, 3.0f / 1.41421356f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PointQuadDistance2D(*c.quad, c.point), c.expected, 1e-5f)
            << c.point.x << ", " << c.point.y;
}

}  // namespace
