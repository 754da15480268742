// The conversion engine: stepping, kernels, the cached input rows, clipping and refusals.

#include "graphics/image/image_blit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/image/pixel_row_converters.h"
#include "graphics/image/row_scaling_kernels.h"
#include "math/half_float.h"
#include "tests/support/report_capture.h"

namespace {

class ImageBlit : public testing::Test {
protected:
    void SetUp() override { BuildHalfFloatTables(); }
};

struct Image {
    std::vector<uint8_t> bytes;
    ImageReference view;
    Image(int32_t width, int32_t height, TextureFormatCode format, uint8_t fill = 0)
        : bytes(size_t(width) * height * TextureFormat::BytesPerPixel(format) + 16, fill)
    {
        view.Init(width, height, width * int32_t(TextureFormat::BytesPerPixel(format)), format, bytes.data());
    }
    uint8_t* Pixel(int32_t x, int32_t y) { return view.data + y * view.rowBytes + x * int32_t(TextureFormat::BytesPerPixel(view.format)); }
};

void Randomise(Image& image, uint32_t seed)
{
    std::mt19937 random(seed);
    for (uint8_t& byte : image.bytes)
        byte = uint8_t(random());
}

TEST_F(ImageBlit, SteppingOfBothAxisRules)
{
    const BilinearStepping grow = ComputeBilinearStepping(2, 3);
    EXPECT_EQ(grow.step, 32768u);
    EXPECT_EQ(grow.start, 0u);
    const BilinearStepping shrink = ComputeBilinearStepping(4, 2);
    EXPECT_EQ(shrink.step, 131072u);
    EXPECT_EQ(shrink.start, 32768u);
    EXPECT_EQ(ComputeBilinearStepping(1, 1).step, 0u);  // divides by 1, not by 0
    // Wide views step in 64 bits: (40000 << 16) overflows 32-bit arithmetic.
    EXPECT_EQ(ComputeBilinearStepping(40000, 20000).step, 131072u);
    EXPECT_EQ(ComputeBilinearStepping(40000, 40001).step, uint32_t((39999ull << 16) / 40000));

    // Nearest 4 -> 2 picks source pixels 1 and 3.
    Image source(4, 1, 1), destination(2, 1, 1);
    for (int i = 0; i < 4; ++i)
        source.bytes[size_t(i)] = uint8_t(10 * (i + 1));
    BlitImage(source.view, destination.view, 1);
    EXPECT_EQ(destination.bytes[0], 20);
    EXPECT_EQ(destination.bytes[1], 40);
    // Bilinear 2 -> 3: the ends stay, the middle is the mean.
    Image pair(2, 1, 1), three(3, 1, 1);
    pair.bytes[0] = 10, pair.bytes[1] = 30;
    BlitImage(pair.view, three.view, 2);
    EXPECT_EQ(std::vector<uint8_t>(three.bytes.begin(), three.bytes.begin() + 3), (std::vector<uint8_t>{10, 20, 30}));
}

TEST_F(ImageBlit, ByteKernelsTruncateWithTheirWeightPrecision)
{
    auto run = [](PixelRowFunction kernel, const void* upper, const void* lower, uint32_t xStart, uint32_t yFraction,
                  void* out) {
        PixelRowJob job;
        job.source = upper;
        job.nextSource = lower;
        job.destination = out;
        job.count = 1;
        job.xStart = xStart;
        job.xStep = 0;
        job.yFraction = yFraction;
        kernel(job);
    };
    const uint8_t upper[2] = {10, 20}, lower[2] = {30, 40};
    uint8_t out = 0;
    run(RowScalingKernels::ByteBilinear(1), upper, lower, 0x8000, 0x8000, &out);
    EXPECT_EQ(out, 25);
    const uint8_t bright[2] = {255, 0};
    run(RowScalingKernels::ByteBilinear(1), bright, bright, 0xFF00, 0, &out);
    EXPECT_EQ(out, 0);  // (255 x 1 + 0 x 255) >> 8

    const uint16_t upper565[2] = {0x0000, 0x0000}, lower565[2] = {0xFFFF, 0xFFFF};
    uint16_t out16 = 0xAAAA;
    run(RowScalingKernels::ByteBilinear(7), upper565, lower565, 0, 0x07FF, &out16);
    EXPECT_EQ(out16, 0x0000);  // fy has only the top five bits: 0
    const uint16_t left4444[2] = {0x0000, 0xFFFF};
    run(RowScalingKernels::ByteBilinear(2), left4444, left4444, 0x0FFF, 0, &out16);
    EXPECT_EQ(out16, 0x0000);  // fx 0

    // The vector 32-bit kernel equals the per-channel rule on random rows and positions.
    std::mt19937 random(3);
    std::vector<uint8_t> rowA(4 * 64), rowB(4 * 64);
    for (uint8_t& byte : rowA)
        byte = uint8_t(random());
    for (uint8_t& byte : rowB)
        byte = uint8_t(random());
    for (uint32_t count : {1u, 2u, 5u, 31u}) {
        PixelRowJob job;
        job.source = rowA.data();
        job.nextSource = rowB.data();
        job.count = count;
        job.xStart = random() % 0x10000;
        job.xStep = 0x10000 + random() % 0x8000;
        job.yFraction = random() % 0x10000;
        std::vector<uint8_t> vector(4 * count), scalar(4 * count);
        job.destination = vector.data();
        RowScalingKernels::ByteBilinear(4)(job);
        job.destination = scalar.data();
        RowScalingKernels::Bilinear32Scalar(job);
        EXPECT_EQ(vector, scalar) << count;
    }
}

// Enlargements land their last pixel on the last source column with a zero fraction: the
// sanitizer build would catch a read of the column past it in these exact-size buffers.
TEST_F(ImageBlit, EnlargementReadsNoColumnPastTheSource)
{
    for (TextureFormatCode format : {1, 3, 4, 7, 2}) {
        const uint32_t bytes = TextureFormat::BytesPerPixel(format);
        std::vector<uint8_t>* rows = new std::vector<uint8_t>[2]{std::vector<uint8_t>(3 * bytes, 7),
                                                                 std::vector<uint8_t>(3 * bytes, 9)};
        const BilinearStepping x = ComputeBilinearStepping(3, 17);
        PixelRowJob job;
        job.source = rows[0].data();
        job.nextSource = rows[1].data();
        job.count = 17;
        job.xStart = x.start;
        job.xStep = x.step;
        std::vector<uint8_t> out(17 * bytes);
        job.destination = out.data();
        RowScalingKernels::ByteBilinear(format)(job);
        delete[] rows;
    }
    std::vector<float> floats(3 * 4, 0.5f);
    const BilinearStepping x = ComputeBilinearStepping(3, 17);
    PixelRowJob job;
    job.source = floats.data();
    job.nextSource = floats.data();
    job.count = 17;
    job.xStart = x.start;
    job.xStep = x.step;
    job.yWeight = 0.0f;
    std::vector<float> out(17 * 4);
    job.destination = out.data();
    RowScalingKernels::FloatBilinear(20)(job);
    EXPECT_EQ(out.back(), 0.5f);
}

TEST_F(ImageBlit, HalfKernelBlendsAsFloats)
{
    const uint16_t upper[2] = {0x3C00, 0x4000}, lower[2] = {0x3C00, 0x4000};
    uint16_t out = 0;
    PixelRowJob job;
    job.source = upper;
    job.nextSource = lower;
    job.destination = &out;
    job.count = 1;
    job.xStart = 0x8000;
    job.yWeight = 0.0f;
    RowScalingKernels::FloatBilinear(15)(job);
    EXPECT_EQ(out, 0x3E00);  // 1.5
}

// A bilinear enlargement that converts on input converts each source row once and at most
// one per destination row: the two cached rows swap when the lower becomes the upper.
TEST_F(ImageBlit, CachedInputRowsConvertEachSourceRowOnce)
{
    static int32_t conversions;
    static std::vector<const void*> converted;
    conversions = 0;
    converted.clear();
    Image source(5, 4, 3), destination(9, 13, 5);
    Randomise(source, 5);
    RowConversionPlan inPlan;
    inPlan.first = [](const PixelRowJob& job) {
        ++conversions;
        converted.push_back(job.source);
        PixelRowConverters::ByteConverter(3, 5)(job);
    };
    RowConversionPlan outPlan;
    ScaleByteImage(source.view, destination.view, 2, 5, RowScalingKernels::ByteBilinear(5), true, inPlan, false,
                   outPlan);
    EXPECT_EQ(conversions, 4);
    for (size_t i = 0; i < converted.size(); ++i)
        for (size_t j = i + 1; j < converted.size(); ++j)
            EXPECT_NE(converted[i], converted[j]);

    // The same blit through the public entry gives the same pixels.
    Image again(9, 13, 5);
    BlitImage(source.view, again.view, 2);
    EXPECT_EQ(again.bytes, destination.bytes);
}

TEST_F(ImageBlit, OverlapCopiesClippingAndRefusals)
{
    // Same format, other size, mode 0: only the overlap, the rest as it was.
    Image small(2, 2, 4, 0x11), large(3, 3, 4, 0xEE);
    BlitImage(small.view, large.view, 0);
    EXPECT_EQ(*large.Pixel(1, 1), 0x11);
    EXPECT_EQ(*large.Pixel(2, 1), 0xEE);
    EXPECT_EQ(*large.Pixel(0, 2), 0xEE);

    // BlitImageAt with x = -3: five pixels from source column 3; x = 5 copies nothing.
    Image wide(10, 1, 1), narrow(5, 1, 1, 0xEE);
    for (int i = 0; i < 10; ++i)
        wide.bytes[size_t(i)] = uint8_t(i);
    BlitImageAt(wide.view, narrow.view, -3, 0);
    EXPECT_EQ(std::vector<uint8_t>(narrow.bytes.begin(), narrow.bytes.begin() + 5),
              (std::vector<uint8_t>{3, 4, 5, 6, 7}));
    Image untouched(5, 1, 1, 0xEE);
    BlitImageAt(wide.view, untouched.view, 5, 0);
    EXPECT_EQ(untouched.bytes[0], 0xEE);
    // A view of a refused format has no pixels: nothing happens.
    std::vector<uint8_t> blocks(64, 0x55);
    ImageReference compressed;
    compressed.Init(8, 8, 16, 10, blocks.data());
    Image target(8, 8, 4, 0xEE);
    BlitImageAt(compressed, target.view, 0, 0);
    EXPECT_EQ(target.bytes[0], 0xEE);

    // A pair without a converter: one report naming both formats, nothing written.
    ReportCapture reports;
    Image format21(4, 4, 21, 0x33), rgba(4, 4, 4, 0xEE);
    BlitImage(format21.view, rgba.view, 0);
    BlitImage(format21.view, rgba.view, 2);
    Image bigger(8, 8, 4, 0xEE);
    BlitImage(format21.view, bigger.view, 2);
    EXPECT_EQ(reports.CountContaining({"21", "4"}), 3u);
    EXPECT_EQ(rgba.bytes[0], 0xEE);
    EXPECT_EQ(bigger.bytes[0], 0xEE);
}

TEST_F(ImageBlit, FloatScalingStaysInFloatFormats)
{
    ReportCapture reports;
    Image half(4, 4, 15, 0x3C), fullHalf(8, 8, 17, 0xEE);
    ScaleFloatImage(half.view, fullHalf.view);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(fullHalf.bytes[0], 0xEE);

    Image floats(5, 3, 20);
    std::mt19937 random(9);
    for (size_t i = 0; i < 5 * 3 * 4; ++i) {
        const float value = float(random() % 1000) / 999.0f;
        std::memcpy(floats.bytes.data() + 4 * i, &value, 4);
    }
    Image nearest(7, 6, 20), bilinear(7, 6, 20);
    BlitImage(floats.view, nearest.view, 1);
    BlitImage(floats.view, bilinear.view, 2);
    EXPECT_EQ(nearest.bytes, bilinear.bytes);

    // A half image scaled into a byte image is scaled as halves, then converted.
    Image halves(2, 1, 15), bytes(3, 1, 1);
    const uint16_t values[2] = {0x0000, 0x3C00};  // 0 and 1
    std::memcpy(halves.bytes.data(), values, 4);
    Image bytesRgba(3, 1, 4);
    BlitImage(halves.view, bytesRgba.view, 2);
    EXPECT_EQ(bytesRgba.bytes[0], 0);
    EXPECT_EQ(bytesRgba.bytes[4], 128);  // 0.5 x 255 + 0.5
    EXPECT_EQ(bytesRgba.bytes[8], 255);
    EXPECT_EQ(bytesRgba.bytes[9], 255);  // green missing: opaque
    EXPECT_EQ(reports.Count(), 1u);
}

}  // namespace
