// The input image steps: byte order, dilation with and without chart ids, the 2 x 2 reduction
// and the post-processing that chains them.

#include "render/lighting/realtime/gi_input_image_steps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Image = std::vector<uint8_t>;

Image Blank(int32_t width, int32_t height) { return Image(size_t(width * height * 4), 0); }

void Put(Image& image, int32_t width, int32_t x, int32_t y, std::initializer_list<uint8_t> texel)
{
    std::copy(texel.begin(), texel.end(), image.begin() + (y * width + x) * 4);
}

uint8_t AlphaAt(const Image& image, int32_t width, int32_t x, int32_t y) { return image[size_t((y * width + x) * 4 + 3)]; }

TEST(GIInputImageStepsTest, ARGBToRGBAMovesTheFirstByteLast)
{
    Image image = {10, 20, 30, 40, 1, 2, 3, 4};
    ARGBToRGBA(image.data(), 2, 1);
    EXPECT_EQ(image, (Image{20, 30, 40, 10, 2, 3, 4, 1}));
}

// A covered texel at x = 0 of a 5 x 1 row: one pass covers x = 1, two passes x = 2.
TEST(GIInputImageStepsTest, EachDilationPassFillsOneMoreTexel)
{
    constexpr int32_t Width = 5;
    Image image = Blank(Width, 1);
    Put(image, Width, 0, 0, {200, 100, 50, 255});
    for (int32_t passes : {1, 2}) {
        Image out = Blank(Width, 1);
        PostProcessGIInput(image.data(), Width, 1, out.data(), 0, passes, true, nullptr);
        for (int32_t x = 0; x < Width; ++x)
            EXPECT_EQ(AlphaAt(out, Width, x, 0) != 0, x <= passes) << passes << " passes, x " << x;
        EXPECT_EQ(out[4], 200);  // the mean of one covered neighbour is that neighbour
        EXPECT_EQ(out[5], 100);
    }
}

TEST(GIInputImageStepsTest, DilationWeighsByCoverageAndLeavesIsolatedTexelsAlone)
{
    constexpr int32_t Width = 3;
    Image image = Blank(Width, 1);
    Put(image, Width, 0, 0, {255, 0, 0, 255});
    Put(image, Width, 2, 0, {0, 0, 255, 51});
    Image out = Blank(Width, 1);
    DilateOnce(image.data(), out.data(), Width, 1, nullptr);
    // W = 1 + a with a = 51 / 255; red = 1 / W, blue = a / W; alpha = W / 2 (2 covered).
    const float a = 51.0f / 255.0f;
    const float w = 1.0f + a;
    EXPECT_EQ(out[4], uint8_t(1.0f / w * 255.0f));
    EXPECT_EQ(out[5], 0);
    EXPECT_EQ(out[6], uint8_t(a / w * 255.0f));
    EXPECT_EQ(out[7], uint8_t(w / 2.0f * 255.0f));

    // No covered neighbour: the texel stays as it was, its colour included.
    Image lonely = Blank(3, 3);
    Put(lonely, 3, 1, 1, {9, 8, 7, 0});
    Image lonelyOut(lonely.size(), 0xEE);
    DilateOnce(lonely.data(), lonelyOut.data(), 3, 3, nullptr);
    EXPECT_EQ(lonelyOut, lonely);
}

TEST(GIInputImageStepsTest, WithChartIdsABorderTexelIsFilledOnlyFromItsOwnChart)
{
    constexpr int32_t Width = 3;
    Image image = Blank(Width, 1);
    Put(image, Width, 0, 0, {255, 0, 0, 255});  // chart 1
    Put(image, Width, 2, 0, {0, 255, 0, 255});  // chart 2
    const int32_t charts[Width] = {1, 2, 2};
    Image out = Blank(Width, 1);
    DilateOnce(image.data(), out.data(), Width, 1, charts);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[5], 255);
    EXPECT_EQ(out[7], 255);
}

TEST(GIInputImageStepsTest, TheReductionIsTheFloorOfTheMeanWithPackedRows)
{
    constexpr int32_t Width = 4;
    Image image = Blank(Width, 2);
    Put(image, Width, 0, 0, {1, 4, 255, 3});
    Put(image, Width, 1, 0, {2, 4, 255, 3});
    Put(image, Width, 0, 1, {2, 4, 255, 3});
    Put(image, Width, 1, 1, {2, 3, 254, 2});
    Put(image, Width, 2, 0, {8, 8, 8, 8});
    DownsampleBox2x2(image.data(), Width, 2);
    EXPECT_EQ(Image(image.begin(), image.begin() + 8), (Image{1, 3, 254, 2, 2, 2, 2, 2}));

    // Post-processing chains a pass and a level: 4 x 4 in, 2 x 2 out.
    Image big = Blank(4, 4);
    for (int32_t i = 0; i < 16; ++i)
        Put(big, 4, i % 4, i / 4, {uint8_t(i * 10), 0, 0, 255});
    Image out = Blank(2, 2);
    PostProcessGIInput(big.data(), 4, 4, out.data(), 1, 1, true, nullptr);
    EXPECT_EQ(out[0], (0 + 10 + 40 + 50) / 4);
    EXPECT_EQ(out[12], (100 + 110 + 140 + 150) / 4);
    Image copy = Blank(4, 4);
    PostProcessGIInput(big.data(), 4, 4, copy.data(), 1, 1, false, nullptr);
    EXPECT_EQ(copy, big);
}

}  // namespace
