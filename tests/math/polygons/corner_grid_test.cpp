#include "math/polygons/corner_grid.h"

#include <gtest/gtest.h>

#include "tests/math/polygons/outline_test_support.h"

namespace {

TEST(CornerGridTest, SolidPixelsSetTheirFourCorners)
{
    const TestImage image(3, 2, [](int32_t x, int32_t y) { return x == 1 && y == 0; });
    CornerGrid grid;
    grid.FromAlpha(image.pixels.data(), 3, 2, 0, 0);
    ASSERT_EQ(grid.Width(), 4);
    ASSERT_EQ(grid.Height(), 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(grid.Get(x, y), (x == 1 || x == 2) && (y == 0 || y == 1)) << x << ", " << y;
    EXPECT_FALSE(grid.Get(-1, 0));
    EXPECT_FALSE(grid.Get(4, 0));
}

TEST(CornerGridTest, ThresholdIsStrict)
{
    std::vector<uint8_t> pixels = {0, 0, 0, 128, 0, 0, 0, 129};
    CornerGrid grid;
    grid.FromAlpha(pixels.data(), 2, 1, 128, 0);
    EXPECT_FALSE(grid.Get(0, 0));
    EXPECT_TRUE(grid.Get(1, 0));
    EXPECT_TRUE(grid.Get(2, 1));
}

TEST(CornerGridTest, DilationWidensByCityBlockDistance)
{
    // One solid pixel in the middle of 7 x 7, dilation 2: a diamond of pixels.
    const TestImage image(7, 7, [](int32_t x, int32_t y) { return x == 3 && y == 3; });
    CornerGrid grid;
    grid.FromAlpha(image.pixels.data(), 7, 7, 0, 2);
    // Pixel (1, 3) is at distance 2: its corner (1, 3) is set; pixel (1, 2) at 3 is not, and
    // no other solid pixel touches corner (1, 2).
    EXPECT_TRUE(grid.Get(1, 3));
    EXPECT_FALSE(grid.Get(1, 2));
    EXPECT_TRUE(grid.Get(2, 2));  // pixel (2, 2) is at distance 2
    EXPECT_FALSE(grid.Get(0, 0));
}

TEST(CornerGridTest, NoPixelsGiveAnEmptyGrid)
{
    CornerGrid grid;
    grid.FromAlpha(nullptr, 4, 4, 0, 0);
    EXPECT_EQ(grid.Width(), 0);
    const uint8_t pixel[4] = {0, 0, 0, 255};
    grid.FromAlpha(pixel, 0, 1, 0, 0);
    EXPECT_EQ(grid.Width(), 0);
    int32_t x = 0;
    int32_t y = 0;
    EXPECT_FALSE(grid.FindFirstSet(0, x, y));
}

TEST(CornerGridTest, FindFirstSetScansRowMajorFromAnIndex)
{
    const TestImage image(40, 3, [](int32_t x, int32_t y) { return (x == 35 && y == 0) || (x == 2 && y == 2); });
    CornerGrid grid;
    grid.FromAlpha(image.pixels.data(), 40, 3, 0, 0);
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(grid.FindFirstSet(0, x, y));
    EXPECT_EQ(x, 35);
    EXPECT_EQ(y, 0);
    ASSERT_TRUE(grid.FindFirstSet(2 * 41, x, y));  // past the first region's corners
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 2);
}

TEST(CornerGridTest, ToggleRangeFlipsExactlyItsColumnsAcrossWords)
{
    // 70 x 3 corners: rows start at unaligned bit indices 70 and 140.
    const TestImage image(69, 2, [](int32_t x, int32_t) { return x % 3 == 0; });
    CornerGrid grid;
    grid.FromAlpha(image.pixels.data(), 69, 2, 0, 0);
    bool before[3][70];
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 70; ++x)
            before[y][x] = grid.Get(x, y);
    grid.ToggleRange(1, 3, 67);
    grid.ToggleRange(2, -5, 100);  // clipped to the row
    grid.ToggleRange(0, 10, 10);   // empty
    grid.ToggleRange(3, 0, 70);    // outside the grid
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 70; ++x) {
            const bool flipped = (y == 1 && x >= 3 && x < 67) || y == 2;
            EXPECT_EQ(grid.Get(x, y), before[y][x] != flipped) << x << ", " << y;
        }
}

}  // namespace
