// Grey rows from RGB pixels: every pixel of rows of several lengths (whole blocks of 32 and 16,
// rows just short of a wide block's reach, tails, shorter than a block) equals (r + g + b) / 3,
// including the largest sums.

#include "graphics/generated/grey_pixel_rows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(GreyPixelRows, EveryPixelIsTheExactThirdOfItsSumWhateverTheRowLength)
{
    for (const int64_t width : {0, 1, 15, 16, 17, 32, 33, 34, 35, 37, 64, 66, 255, 1000}) {
        std::vector<uint8_t> source(size_t(width) * 3);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t((i * 97 + i / 3 * 31) % 256);
        // Extremes at both ends: a full white and a sum of 764.
        if (width >= 2) {
            source[0] = source[1] = source[2] = 255;
            source[source.size() - 3] = 254;
            source[source.size() - 2] = source[source.size() - 1] = 255;
        }
        std::vector<uint8_t> target(size_t(width) + 1, 0xEE);
        GreyRowFromRgb(source.data(), target.data(), width);
        for (int64_t x = 0; x < width; ++x) {
            const uint32_t sum = uint32_t(source[size_t(3 * x)]) + source[size_t(3 * x + 1)] + source[size_t(3 * x + 2)];
            ASSERT_EQ(target[size_t(x)], sum / 3) << "width " << width << ", pixel " << x;
        }
        EXPECT_EQ(target[size_t(width)], 0xEE) << "nothing written past the row";
    }
}

}  // namespace
