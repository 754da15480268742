#include "math/polygons/outline_shape.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A '+' shape whose base path is a regular polygon of count points around (20, 20).
OutlineShape Polygon(uint32_t count, float radius = 10.0f)
{
    OutlineShape shape;
    for (uint32_t i = 0; i < count; ++i) {
        const double angle = 2.0 * 3.14159265358979 * double(i) / double(count);
        // Positive area in the traced orientation: clockwise on the y-down screen.
        shape.basePath.PushBack(MakeOutlinePoint(float(20.0 + radius * std::cos(angle)),
                                                 float(20.0 + radius * std::sin(angle))));
    }
    for (const OutlinePoint& point : shape.basePath)
        shape.path.PushBack(point);
    shape.sign = '+';
    shape.SetImageSize(40, 40);
    // Room around the polygon, so that the clipping of solid shapes leaves it alone.
    shape.minX = shape.minY = 0.0f;
    shape.maxX = shape.maxY = 40.0f;
    return shape;
}

// A '+' outline in the traced orientation (positive area): the square (10, 10)-(20, 20) with a
// notch cut into its top and its bottom edge.
OutlineShape NotchedSquare()
{
    OutlineShape shape;
    const float points[6][2] = {{10, 10}, {15, 13}, {20, 10}, {20, 20}, {15, 17}, {10, 20}};
    for (const auto& p : points)
        shape.basePath.PushBack(MakeOutlinePoint(p[0], p[1]));
    for (const OutlinePoint& point : shape.basePath)
        shape.path.PushBack(point);
    shape.sign = '+';
    shape.SetImageSize(40, 40);
    return shape;
}

TEST(OutlineShapeTest, VertexBudgetsOfBothModes)
{
    struct Case {
        float tolerance;
        OutlineSimplifyMode mode;
        uint32_t expectedPoints;
    };
    constexpr OutlineSimplifyMode Removal = OutlineSimplifyMode::AreaPreservingRemoval;
    constexpr OutlineSimplifyMode Refinement = OutlineSimplifyMode::FarthestPointRefinement;
    const Case cases[] = {
        {1.0f, Removal, 4},     // target 0 raised to 5; the last removal happens at 5 points
        {1.0f, Refinement, 4},  // target 0 raised to 4 kept points
        {0.0f, Refinement, 6},  // every point kept
        {0.0f, Removal, 5},     // one removal before the count check
        {-3.0f, Refinement, 6}, // clamped to 0
        {std::nanf(""), Refinement, 6},
    };
    for (const Case& c : cases) {
        OutlineShape shape = NotchedSquare();
        shape.Simplify(c.tolerance, c.mode);
        EXPECT_EQ(shape.path.Size(), c.expectedPoints) << c.tolerance << " mode " << int32_t(c.mode);
        // Simplifying again starts from the base path.
        shape.Simplify(c.tolerance, c.mode);
        EXPECT_EQ(shape.path.Size(), c.expectedPoints) << c.tolerance << " mode " << int32_t(c.mode) << " again";
    }
}

TEST(OutlineShapeTest, RemovingNotchesFillsThemIn)
{
    OutlineShape shape = NotchedSquare();
    shape.Simplify(1.0f, OutlineSimplifyMode::AreaPreservingRemoval);
    ASSERT_EQ(shape.path.Size(), 4u);
    const float square[4][2] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(shape.path[i].x, square[i][0]) << i;
        EXPECT_EQ(shape.path[i].y, square[i][1]) << i;
    }
    // The cost of each notch (twice its triangle's area) went to its neighbours.
    EXPECT_GT(shape.path[0].accumulatedError, 0.0f);
}

TEST(OutlineShapeTest, ConvexCornersWithOpposedNeighbourNormalsStay)
{
    // On a coarse convex polygon the neighbours' normals point apart (dot below 0): no
    // corner is removable, so the removal stops early instead of cutting the shape.
    OutlineShape shape = Polygon(7);
    shape.Simplify(1.0f, OutlineSimplifyMode::AreaPreservingRemoval);
    EXPECT_EQ(shape.path.Size(), 7u);
}

TEST(OutlineShapeTest, FarthestPointRefinementKeepsBasePointsInOrder)
{
    OutlineShape shape = Polygon(24);
    shape.Simplify(0.5f, OutlineSimplifyMode::FarthestPointRefinement);
    uint32_t next = 0;
    for (const OutlinePoint& point : shape.path) {
        while (next < shape.basePath.Size() &&
               !(shape.basePath[next].x == point.x && shape.basePath[next].y == point.y))
            ++next;
        ASSERT_LT(next, shape.basePath.Size());
        ++next;
    }
}

TEST(OutlineShapeTest, ShortPathsAreLeftAlone)
{
    OutlineShape shape = Polygon(4);
    shape.Simplify(1.0f, OutlineSimplifyMode::FarthestPointRefinement);
    EXPECT_EQ(shape.path.Size(), 4u);
}

TEST(OutlineShapeTest, SuppliedOutlineKeepsOutsidePointsAndClampsItsBounds)
{
    OutlineShape shape;
    for (const auto& p : {std::pair{-5.0f, 2.0f}, {30.0f, -1.0f}, {12.0f, 50.0f}})
        shape.path.PushBack(MakeOutlinePoint(p.first, p.second));
    shape.SetImageSize(20, 10);
    EXPECT_EQ(shape.path[0].x, -5.0f);
    EXPECT_EQ(shape.path[2].y, 50.0f);
    EXPECT_EQ(shape.minX, 0.0f);
    EXPECT_EQ(shape.maxX, 20.0f);
    EXPECT_EQ(shape.minY, 0.0f);
    EXPECT_EQ(shape.maxY, 10.0f);
}

TEST(OutlineShapeTest, SegmentCrossingSkipsEdgesAtItsEnds)
{
    OutlineShape shape;
    for (const auto& p : {std::pair{0.0f, 0.0f}, {10.0f, 0.0f}, {10.0f, 10.0f}, {0.0f, 10.0f}})
        shape.path.PushBack(MakeOutlinePoint(p.first, p.second));
    EXPECT_TRUE(shape.SegmentCrossesOutline(MakeOutlinePoint(5, 5), MakeOutlinePoint(15, 5)));
    EXPECT_FALSE(shape.SegmentCrossesOutline(MakeOutlinePoint(2, 2), MakeOutlinePoint(8, 8)));
    // A diagonal between two corners touches only edges that end at those corners.
    EXPECT_FALSE(shape.SegmentCrossesOutline(shape.path[0], shape.path[2]));
    // Along an edge (parallel to it) never crosses.
    EXPECT_FALSE(shape.SegmentCrossesOutline(MakeOutlinePoint(2, 0), MakeOutlinePoint(8, 0)));
}

}  // namespace
