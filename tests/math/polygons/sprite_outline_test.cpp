/*
 * Runs the whole outline generation on small painted images and checks the resulting shapes: how
 * many solids and holes there are, where their points lie and how their bounds are clamped. The
 * local Generate wrapper passes on the settings that vary, and the tests then read each shape's
 * basePath, the outline before simplification, or path, the final one. A negative tolerance asks
 * for the automatic one, which also changes which holes survive.
 */
#include "math/polygons/sprite_outline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/math/polygons/outline_test_support.h"

namespace {

// Each component of a unit vector at 45 degrees, 1 / sqrt(2).
constexpr float Diagonal = 0.70710678f;

constexpr OutlineSimplifyMode Removal = OutlineSimplifyMode::AreaPreservingRemoval;
constexpr OutlineSimplifyMode Refinement = OutlineSimplifyMode::FarthestPointRefinement;

// Holds the sixth argument at 0 and the ninth at 1.0f, so that the tests differ only in tolerance,
// holes, dilation and mode.
void Generate(OutlineShapeSet& set, const TestImage& image, float tolerance, bool detectHoles, int32_t dilation,
              OutlineSimplifyMode mode)
{
    SpriteOutline::Generate(set, image.pixels.data(), image.width, image.height, tolerance, 0, detectHoles, dilation,
                            1.0f, mode);
}

int CountSign(const OutlineShapeSet& set, int32_t sign)
{
    int count = 0;
    for (const OutlineShape& shape : set.shapes)
        count += shape.sign == sign ? 1 : 0;
    return count;
}

TEST(SpriteOutlineTest, OnePixelGivesItsFourCornersMovedOutward)
{
    const TestImage image(1, 1, [](int32_t, int32_t) { return true; });
    OutlineShapeSet set;
    Generate(set, image, 0.0f, true, 0, Removal);
    ASSERT_EQ(set.shapes.size(), 1u);
    const OutlineShape& shape = set.shapes[0];
    EXPECT_EQ(shape.sign, '+');
    EXPECT_FLOAT_EQ(shape.area, 1.0f);
    ASSERT_EQ(shape.basePath.Size(), 4u);
    for (const OutlinePoint& point : shape.basePath) {
        // Each corner (0 or 1 in x and y) moved one pixel along its diagonal normal.
        const float cornerX = point.x > 0.5f ? 1.0f : 0.0f;
        // The moved coordinates are about -0.71 and 1.71, so comparing with 0.5 recovers the
        // corner each one came from.
        const float cornerY = point.y > 0.5f ? 1.0f : 0.0f;
        EXPECT_NEAR(point.x, cornerX + (cornerX == 1.0f ? Diagonal : -Diagonal), 1e-5f);
        EXPECT_NEAR(point.y, cornerY + (cornerY == 1.0f ? Diagonal : -Diagonal), 1e-5f);
        EXPECT_NEAR(std::hypot(point.normalX, point.normalY), 1.0f, 1e-6f);
    }
    // The base points lie outside the one-pixel region, yet the bounds stay clamped to it.
    EXPECT_EQ(shape.minX, 0.0f);
    EXPECT_EQ(shape.minY, 0.0f);
    EXPECT_EQ(shape.maxX, 1.0f);
    EXPECT_EQ(shape.maxY, 1.0f);
    OutlineRect rect;
    ASSERT_TRUE(set.Bounds(rect));
    EXPECT_EQ(rect.x, 0.0f);
    EXPECT_EQ(rect.width, 1.0f);
}

TEST(SpriteOutlineTest, HoleThatSurvivesTheDilationIsAHoleShape)
{
    // Solid 1..10 with a 6 x 6 hole; dilation 1 shrinks the hole to 4 x 4 pixels.
    const TestImage image = Ring(12, 1, 10, 3, 8);
    OutlineShapeSet withHoles;
    Generate(withHoles, image, 0.0f, true, 1, Removal);
    // Tolerance 0 rules out the automatic dropping of small holes, so only the dilation can close
    // this one.
    EXPECT_EQ(CountSign(withHoles, '+'), 1);
    EXPECT_EQ(CountSign(withHoles, '-'), 1);

    OutlineShapeSet withoutHoles;
    Generate(withoutHoles, image, 0.0f, false, 1, Removal);
    ASSERT_EQ(withoutHoles.shapes.size(), 1u);
    EXPECT_EQ(withoutHoles.shapes[0].sign, '+');
}

TEST(SpriteOutlineTest, SmallHolesAreDroppedOnlyAtAnAutomaticTolerance)
{
    // A 4 x 4 pixel hole leaves a hole contour of area 4, under 1 % of the 40 x 40 region.
    const TestImage image = Ring(40, 2, 20, 8, 11);
    // Both are explicit tolerances, zero included, and keep the hole; the -1 further down switches
    // to the automatic one.
    for (float tolerance : {0.0f, 0.5f}) {
        OutlineShapeSet set;
        Generate(set, image, tolerance, true, 0, Removal);
        EXPECT_EQ(CountSign(set, '-'), 1) << tolerance;
    }
    OutlineShapeSet automatic;
    // One percent of 40 x 40 is 16, and the hole's area of 4 falls below it.
    Generate(automatic, image, -1.0f, true, 0, Removal);
    EXPECT_EQ(CountSign(automatic, '-'), 0);
    EXPECT_EQ(CountSign(automatic, '+'), 1);
}

TEST(SpriteOutlineTest, ContoursUnderTheMinimumAreaNeverBecomeShapes)
{
    // A 2 x 2 pixel hole leaves a single unset corner: its contour encloses nothing.
    const TestImage image = Ring(10, 1, 8, 4, 5);
    OutlineShapeSet set;
    Generate(set, image, 0.0f, true, 0, Removal);
    ASSERT_EQ(set.shapes.size(), 1u);
    EXPECT_EQ(set.shapes[0].sign, '+');
    for (const OutlineShape& shape : set.shapes)
        EXPECT_GE(shape.area, OutlineConstants::MinContourArea);
}

TEST(SpriteOutlineTest, EmptyRegionGivesNoShapes)
{
    const TestImage image(8, 8, [](int32_t, int32_t) { return false; });
    OutlineShapeSet set;
    Generate(set, image, -1.0f, true, 2, Removal);
    EXPECT_TRUE(set.shapes.empty());
    // Nonzero contents show that a failed Bounds call does not write to the rectangle.
    OutlineRect rect{7, 7, 7, 7};
    EXPECT_FALSE(set.Bounds(rect));
    EXPECT_EQ(rect.x, 7.0f);
}

TEST(SpriteOutlineTest, PointsAreSnappedToCorners)
{
    const TestImage disc(32, 32, [](int32_t x, int32_t y) { return (x - 16) * (x - 16) + (y - 16) * (y - 16) < 100; });
    // Snapping has to hold in both modes, since each picks its remaining points differently.
    for (const OutlineSimplifyMode mode : {Refinement, Removal}) {
        OutlineShapeSet set;
        Generate(set, disc, -1.0f, true, 0, mode);
        ASSERT_EQ(set.shapes.size(), 1u);
        for (const OutlinePoint& point : set.shapes[0].path) {
            EXPECT_EQ(point.x, std::floor(point.x)) << int32_t(mode);
            EXPECT_EQ(point.y, std::floor(point.y)) << int32_t(mode);
        }
        EXPECT_GE(set.shapes[0].path.Size(), 4u);
        // The automatic tolerance must actually drop points from the disc, while the check above
        // keeps at least four.
        EXPECT_LT(set.shapes[0].path.Size(), set.shapes[0].basePath.Size());
    }
}

TEST(SpriteOutlineTest, SolidShapesAreClippedToTheirBoundsOnlyInRemovalMode)
{
    // Fully opaque: the first pass pushes the outline past the region's edges.
    const TestImage image(8, 8, [](int32_t, int32_t) { return true; });
    OutlineShapeSet removal;
    Generate(removal, image, 0.5f, true, 0, Removal);
    ASSERT_EQ(removal.shapes.size(), 1u);
    for (const OutlinePoint& point : removal.shapes[0].path) {
        EXPECT_GE(point.x, 0.0f);
        EXPECT_LE(point.x, 8.0f);
        EXPECT_GE(point.y, 0.0f);
        EXPECT_LE(point.y, 8.0f);
    }

    OutlineShapeSet refinement;
    Generate(refinement, image, 0.5f, true, 0, Refinement);
    ASSERT_EQ(refinement.shapes.size(), 1u);
    // A single point beyond the region is enough: it shows that refinement keeps the outward shift
    // that removal mode clips to 0 to 8.
    bool outside = false;
    for (const OutlinePoint& point : refinement.shapes[0].path)
        outside = outside || point.x < 0.0f || point.x > 8.0f || point.y < 0.0f || point.y > 8.0f;
    EXPECT_TRUE(outside);
}

}  // namespace
