/*
 * Traces corner grids built from painted alpha and checks the contours, their signs, areas and
 * order, along with the single-step helpers and the removal of collinear points. NextContour is
 * called repeatedly with the same grids, scan position and point list until it returns false, by
 * which time the work grid is empty. SignedArea gives an independent check of the direction in
 * which a contour runs.
 */
#include "math/polygons/outline_tracer.h"

#include <gtest/gtest.h>

#include "math/polygons/outline.h"
#include "tests/math/polygons/outline_test_support.h"

namespace {

// Shoelace sum; the modulo joins the last point back to the first. Solid contours come out
// positive and holes negative.
double SignedArea(const OutlinePath& path)
{
    double area = 0.0;
    for (uint32_t i = 0; i < path.Size(); ++i) {
        const OutlinePoint& a = path[i];
        const OutlinePoint& b = path[(i + 1) % path.Size()];
        area += 0.5 * (double(a.x) * b.y - double(b.x) * a.y);
    }
    return area;
}

TEST(OutlineTracerTest, DirectionNumbers)
{
    const int32_t expected[3][3] = {{2, 1, 0}, {3, -1, 7}, {4, 5, 6}};  // [sx + 1][sy + 1]
    // The factors 3 and 0.5 show that only the signs of the two components count, not their
    // lengths; no movement at all gives -1.
    for (int sx = -1; sx <= 1; ++sx)
        for (int sy = -1; sy <= 1; ++sy)
            EXPECT_EQ(OutlineTracer::DirectionNumber(float(sx) * 3.0f, float(sy) * 0.5f), expected[sx + 1][sy + 1]);
}

TEST(OutlineTracerTest, RingGivesASolidContourThenItsHole)
{
    // Solid 1..8 with a 4 x 4 hole at 3..6: the hole leaves the corners 4..6 unset.
    const TestImage image = Ring(10, 1, 8, 3, 6);
    CornerGrid solid;
    CornerGrid work;
    solid.FromAlpha(image.pixels.data(), 10, 10, 0, 0);
    work.FromAlpha(image.pixels.data(), 10, 10, 0, 0);
    uint32_t scanFrom = 0;
    OutlinePath points(LabelCoreRecords);
    int32_t sign = 0;
    float area = 0.0f;

    ASSERT_TRUE(OutlineTracer::NextContour(solid, work, scanFrom, points, sign, area));
    EXPECT_EQ(sign, '+');
    // Pixels 1 to 8 set corners 1 to 9, so the contour encloses 8 x 8 = 64. The unset corners 4 to
    // 6 span 2 x 2 = 4 for the hole.
    EXPECT_FLOAT_EQ(area, 64.0f);
    EXPECT_GT(SignedArea(points), 0.0);
    EXPECT_EQ(points[0].x, 1.0f);
    EXPECT_EQ(points[0].y, 1.0f);

    ASSERT_TRUE(OutlineTracer::NextContour(solid, work, scanFrom, points, sign, area));
    EXPECT_EQ(sign, '-');
    EXPECT_FLOAT_EQ(area, 4.0f);
    EXPECT_LT(SignedArea(points), 0.0);

    EXPECT_FALSE(OutlineTracer::NextContour(solid, work, scanFrom, points, sign, area));
    int32_t x = 0;
    int32_t y = 0;
    EXPECT_FALSE(work.FindFirstSet(0, x, y));  // tracing consumed the work grid
}

TEST(OutlineTracerTest, LoneCornerHasNoNextPoint)
{
    CornerGrid grid;
    const uint8_t none[4] = {0, 0, 0, 0};
    grid.FromAlpha(none, 1, 1, 0, 0);
    OutlinePoint next;
    // A fully transparent pixel sets no corner, so there is nowhere to go and the result reads
    // NoValue on both axes.
    EXPECT_FALSE(OutlineTracer::NextPoint(grid, MakeOutlinePoint(-1, 0), MakeOutlinePoint(0, 0), next));
    EXPECT_EQ(next.x, OutlineConstants::NoValue);
    EXPECT_EQ(next.y, OutlineConstants::NoValue);
}

TEST(OutlineTest, RemoveCollinearDropsPointsOnTheSegmentsIncludingTheSeam)
{
    OutlinePath path(LabelCoreRecords);
    for (const auto& p : {std::pair{0.0f, 5.0f}, {0.0f, 0.0f}, {5.0f, 0.0f}, {10.0f, 0.0f}, {10.0f, 10.0f},
                          {0.0f, 10.0f}})
        path.PushBack(MakeOutlinePoint(p.first, p.second));
    Outline::RemoveCollinear(path);
    // (5, 0) lies between its neighbours; (0, 5), the first point, lies on the seam.
    ASSERT_EQ(path.Size(), 4u);
    // The old first point is gone, so the list now starts at (0, 0); the survivors keep their
    // order.
    EXPECT_EQ(path[0].x, 0.0f);
    EXPECT_EQ(path[0].y, 0.0f);
    EXPECT_EQ(path[1].x, 10.0f);
}

}  // namespace
