/*
 * Checks a polygon's path list: its default square, setting paths by index, deep copying, cleaning
 * of non-finite points and building regular primitives. Misuse of an index is observed through
 * ReportCapture as well as the return value.
 */
#include "math/polygons/polygon2d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/report_capture.h"

namespace {

TEST(Polygon2DTest, ANewPolygonIsTheSquareAndPathsAreSetByIndex)
{
    Polygon2D polygon;
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    ASSERT_EQ(polygon.GetPath(0).Size(), 4u);
    EXPECT_EQ(polygon.GetPath(0)[0], Vector2f(-1, -1));
    EXPECT_EQ(polygon.GetPath(0)[2], Vector2f(1, 1));

    const Vector2f line[2] = {{1, 2}, {3, 4}};
    polygon.Clear();
    EXPECT_TRUE(polygon.SetPath(0, line, 2));  // index 0 of an empty list adds the path
    EXPECT_EQ(polygon.GetPathCount(), 1u);
    {
        ReportCapture reports;
        // Index 3 is past the end of a one-path list: the call reports once and adds nothing.
        EXPECT_FALSE(polygon.SetPath(3, line, 2));
        EXPECT_EQ(reports.Count(), 1u);
    }
    EXPECT_EQ(polygon.GetPathCount(), 1u);
    polygon.SetPathCount(3);
    EXPECT_TRUE(polygon.SetPath(2, line, 1));
    // Path 0 keeps its 2 points, path 1 is empty and path 2 has 1.
    EXPECT_EQ(polygon.GetTotalPointCount(), 3u);

    // Copies are deep.
    Polygon2D copy = polygon;
    polygon.SetSinglePath(line, 0);
    EXPECT_EQ(copy.GetPathCount(), 3u);
    EXPECT_EQ(copy.GetPath(0)[1], Vector2f(3, 4));
}

TEST(Polygon2DTest, SanitiseAndPrimitives)
{
    Polygon2D polygon;
    // One bad component resets the whole point: (NAN, 1) becomes (0, 0), not (0, 1).
    const Vector2f bad[3] = {{NAN, 1}, {2, INFINITY}, {5, 6}};
    polygon.SetSinglePath(bad, 3);
    polygon.Sanitize();
    EXPECT_EQ(polygon.GetPath(0)[0], Vector2f(0, 0));
    EXPECT_EQ(polygon.GetPath(0)[1], Vector2f(0, 0));
    EXPECT_EQ(polygon.GetPath(0)[2], Vector2f(5, 6));

    // Point 0 is straight up; fewer than three sides make a triangle.
    polygon.CreatePrimitive(1, Vector2f(2, 3), Vector2f(10, 0));
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    ASSERT_EQ(polygon.GetPath(0).Size(), 3u);
    EXPECT_NEAR(polygon.GetPath(0)[0].x, 10.0f, 1e-5f);
    EXPECT_NEAR(polygon.GetPath(0)[0].y, 3.0f, 1e-5f);
    // 2.0943951 is a third of a full turn; the sine on x means that points advance from straight
    // up towards +x.
    EXPECT_NEAR(polygon.GetPath(0)[1].x, 10.0f + 2.0f * std::sin(2.0943951f), 1e-5f);
}

}  // namespace
