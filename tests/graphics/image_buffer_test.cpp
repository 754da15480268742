#include "graphics/image_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(ImageBufferTest, SizesAreCheckedInSixtyFourBitsAgainstTheCap)
{
    const struct {
        int64_t width;
        int64_t height;
        ImageFormat format;
        bool allocates;
    } cases[] = {
        {4, 3, ImageFormat::RGBA32, true},
        {0, 3, ImageFormat::RGBA32, false},
        {4, -1, ImageFormat::RGB24, false},
        // A 16-fold capture of a 4K screen: 61440 x 34560 x 4 bytes, far above the cap.
        {61440, 34560, ImageFormat::RGBA32, false},
        // Products that wrap in 32 bits, and one that wraps in 64.
        {65536, 65536, ImageFormat::RGBA32, false},
        {INT64_MAX / 2, 4, ImageFormat::RGBA32, false},
        // One row above the cap (the cap itself is not allocated here: 512 MB).
        {8192, 16385, ImageFormat::RGBA32, false},
    };
    for (const auto& c : cases) {
        ImageBuffer image;
        EXPECT_EQ(image.Allocate(c.width, c.height, c.format), c.allocates) << c.width << " x " << c.height;
        EXPECT_EQ(image.Data() != nullptr, c.allocates);
        if (c.allocates) {
            EXPECT_EQ(image.RowBytes(), uint64_t(c.width) * ImageBuffer::BytesPerPixel(c.format));
        }
    }
}

TEST(ImageBufferTest, ConversionToThreeBytesKeepsTheColourOfEveryPixel)
{
    ImageBuffer image;
    ASSERT_TRUE(image.Allocate(5, 3, ImageFormat::RGBA32));
    for (int64_t y = 0; y < 3; ++y)
        for (int64_t x = 0; x < 5; ++x) {
            uint8_t* pixel = image.Pixel(x, y);
            pixel[0] = uint8_t(x);
            pixel[1] = uint8_t(y);
            pixel[2] = uint8_t(x * 10 + y);
            pixel[3] = 200;
        }
    image.ConvertToRGB24();
    EXPECT_EQ(image.Format(), ImageFormat::RGB24);
    EXPECT_EQ(image.RowBytes(), 15u);
    for (int64_t y = 0; y < 3; ++y)
        for (int64_t x = 0; x < 5; ++x) {
            const uint8_t* pixel = image.Pixel(x, y);
            EXPECT_EQ(pixel[0], uint8_t(x));
            EXPECT_EQ(pixel[1], uint8_t(y));
            EXPECT_EQ(pixel[2], uint8_t(x * 10 + y));
        }
}
