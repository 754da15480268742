// The picture conversion: the table entries, whole pixels, every pixel of varied planes over
// row widths of whole blocks and tails, the byte order, where odd sizes land, and records
// whose offsets or sizes do not fit their planes.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "modules/audio/video/yuv_frame_conversion.h"
#include "modules/audio/video/yuv_to_rgb_tables.h"

namespace {

// Planes of one flat colour with room around them, and a pixel buffer of width x height with
// its guard row and a fenced margin on either side, so that any write outside shows.
struct Fixture {
    static constexpr uint8_t Fence = 0xA5;

    Fixture(int32_t planeWidth, int32_t planeHeight, uint8_t y, uint8_t u, uint8_t v)
        : yPlane(size_t(planeWidth) * planeHeight, y),
          uPlane(size_t((planeWidth + 1) / 2) * ((planeHeight + 1) / 2), u),
          vPlane(uPlane.size(), v)
    {
        frame.yPlane = yPlane.data();
        frame.uPlane = uPlane.data();
        frame.vPlane = vPlane.data();
        frame.pictureWidth = planeWidth;
        frame.pictureHeight = planeHeight;
        frame.yStride = planeWidth;
        frame.chromaStride = (planeWidth + 1) / 2;
        frame.yWidth = planeWidth;
        frame.yHeight = planeHeight;
        frame.chromaWidth = (planeWidth + 1) / 2;
        frame.chromaHeight = (planeHeight + 1) / 2;
    }
    // A buffer of width x height pixels of 255 (alpha 255, colour 0) after its guard row.
    void Allocate(int32_t bufferWidth, int32_t bufferHeight)
    {
        width = bufferWidth;
        height = bufferHeight;
        storage.assign(Margin * 2 + size_t(width) * (height + 1) * 4, Fence);
        for (size_t pixel = 0; pixel < size_t(width) * (height + 1); ++pixel) {
            uint8_t* at = storage.data() + Margin + pixel * 4;
            at[0] = 255;
            at[1] = at[2] = at[3] = 0;
        }
    }
    uint8_t* Pixels() { return storage.data() + Margin + size_t(width) * 4; }
    const uint8_t* Pixel(int32_t x, int32_t row) { return Pixels() + (ptrdiff_t(row) * width + x) * 4; }
    bool MarginsIntact() const
    {
        for (size_t index = 0; index < Margin; ++index)
            if (storage[index] != Fence || storage[storage.size() - 1 - index] != Fence)
                return false;
        return true;
    }
    bool Convert() { return ConvertYuvFrame(frame, Pixels(), width, height); }

    static constexpr size_t Margin = 64;
    std::vector<uint8_t> yPlane, uPlane, vPlane;
    YuvFrameDesc frame;
    std::vector<uint8_t> storage;
    int32_t width = 0;
    int32_t height = 0;
};

TEST(YuvToRgbTablesTest, EntriesAtTheEdgesOfTheStudioRange)
{
    const YuvToRgbTables& tables = YuvToRgbTables::Get();
    EXPECT_EQ(tables.luma[0], -19);
    EXPECT_EQ(tables.luma[16], 0);
    EXPECT_EQ(tables.luma[235], 254);
    EXPECT_EQ(tables.redV[0], -204);
    EXPECT_EQ(tables.blueU[255], 256);
    EXPECT_EQ(tables.Clamp()[-384], 0);
    EXPECT_EQ(tables.Clamp()[-1], 0);
    EXPECT_EQ(tables.Clamp()[200], 200);
    EXPECT_EQ(tables.Clamp()[639], 255);
}

TEST(YuvFrameConversionTest, ColoursBecomeArgbPixelsWithAlphaLeftAlone)
{
    struct Case {
        uint8_t y, u, v;
        uint8_t r, g, b;
    };
    const Case cases[] = {{16, 128, 128, 0, 0, 0}, {235, 128, 128, 254, 254, 254}, {81, 90, 240, 254, 0, 0}};
    for (const Case& colour : cases) {
        Fixture fixture(4, 4, colour.y, colour.u, colour.v);
        fixture.Allocate(4, 4);
        ASSERT_TRUE(fixture.Convert());
        for (int32_t row = 0; row < 4; ++row) {
            for (int32_t x = 0; x < 4; ++x) {
                const uint8_t* pixel = fixture.Pixel(x, row);
                EXPECT_EQ(pixel[0], 255) << int(colour.y);
                EXPECT_EQ(pixel[1], colour.r) << int(colour.y);
                EXPECT_EQ(pixel[2], colour.g) << int(colour.y);
                EXPECT_EQ(pixel[3], colour.b) << int(colour.y);
            }
        }
    }
}

// Rows of varied samples, as wide as blocks of eight columns and with tails of every kind:
// each pixel is the tables' sum, clamped, and each alpha byte stays as it was.
TEST(YuvFrameConversionTest, EveryPixelOfVariedPlanesIsTheClampedSumOfItsTableEntries)
{
    const YuvToRgbTables& tables = YuvToRgbTables::Get();
    const uint8_t* clamp = tables.Clamp();
    for (const int32_t width : {7, 8, 9, 15, 16, 17, 40}) {
        Fixture fixture(width, 3, 0, 0, 0);
        for (size_t index = 0; index < fixture.yPlane.size(); ++index)
            fixture.yPlane[index] = uint8_t(index * 37 + 11);
        for (size_t index = 0; index < fixture.uPlane.size(); ++index) {
            fixture.uPlane[index] = uint8_t(index * 53 + 200);
            fixture.vPlane[index] = uint8_t(index * 29 + 7);
        }
        fixture.Allocate(width, 3);
        for (int32_t x = 0; x < width; ++x)
            *const_cast<uint8_t*>(fixture.Pixel(x, 1)) = uint8_t(x);
        ASSERT_TRUE(fixture.Convert()) << width;
        EXPECT_TRUE(fixture.MarginsIntact()) << width;
        for (int32_t row = 0; row < 3; ++row) {
            for (int32_t x = 0; x < width; ++x) {
                const size_t chroma = size_t(row / 2) * size_t(fixture.frame.chromaStride) + size_t(x / 2);
                const int32_t luma = tables.luma[fixture.yPlane[size_t(row) * size_t(width) + size_t(x)]];
                const uint8_t u = fixture.uPlane[chroma];
                const uint8_t v = fixture.vPlane[chroma];
                const uint8_t* pixel = fixture.Pixel(x, 2 - row);
                ASSERT_EQ(pixel[0], row == 1 ? uint8_t(x) : 255) << width << ": " << x << ", " << row;
                ASSERT_EQ(pixel[1], clamp[luma + tables.redV[v]]) << width << ": " << x << ", " << row;
                ASSERT_EQ(pixel[2], clamp[luma - tables.greenU[u] - tables.greenV[v]]) << width << ": " << x << ", " << row;
                ASSERT_EQ(pixel[3], clamp[luma + tables.blueU[u]]) << width << ": " << x << ", " << row;
            }
        }
    }
}

TEST(YuvFrameConversionTest, RowsAreStoredBottomFirstAndOddSizesStayInsideTheAllocation)
{
    struct Case {
        int32_t width, height;
        bool guardWritten;
    };
    for (const Case size : {Case{5, 4, false}, Case{4, 5, true}, Case{5, 5, true}, Case{1, 1, true}}) {
        // The plane holds one more row than the picture, as a coded frame rounded up does.
        Fixture fixture(size.width, size.height + 1, 235, 128, 128);
        fixture.frame.pictureWidth = size.width;
        fixture.frame.pictureHeight = size.height;
        // Picture row 0 (the top) is black: it must land in the last buffer row.
        std::memset(fixture.yPlane.data(), 16, size_t(size.width));
        fixture.Allocate(size.width, size.height);
        ASSERT_TRUE(fixture.Convert()) << size.width << "x" << size.height;
        EXPECT_TRUE(fixture.MarginsIntact()) << size.width << "x" << size.height;
        for (int32_t x = 0; x < size.width; ++x) {
            EXPECT_EQ(fixture.Pixel(x, size.height - 1)[1], 0) << x;
            if (size.height > 1) {
                EXPECT_EQ(fixture.Pixel(x, 0)[1], 254) << x;
            }
            // The guard row takes the odd height's partner row, and nothing else.
            EXPECT_EQ(fixture.Pixel(x, -1)[1], size.guardWritten ? 254 : 0) << x;
            EXPECT_EQ(fixture.Pixel(x, -1)[0], 255) << x;
        }
    }
}

TEST(YuvFrameConversionTest, APictureLargerThanTheBufferIsClampedToIt)
{
    Fixture fixture(16, 16, 235, 128, 128);
    fixture.Allocate(6, 4);
    ASSERT_TRUE(fixture.Convert());
    EXPECT_TRUE(fixture.MarginsIntact());
    EXPECT_EQ(fixture.Pixel(5, 3)[1], 254);
    EXPECT_EQ(fixture.Pixel(0, 0)[1], 254);
}

TEST(YuvFrameConversionTest, RecordsThatDoNotFitTheirPlanesAreRefusedBeforeAnythingIsRead)
{
    struct Case {
        const char* name;
        void (*change)(YuvFrameDesc&);
    };
    const Case cases[] = {
        {"x offset past the luma width", [](YuvFrameDesc& f) { f.pictureX = 2; }},
        {"y offset past the luma height", [](YuvFrameDesc& f) { f.pictureY = 1; }},
        {"luma plane narrower than the picture", [](YuvFrameDesc& f) { f.yWidth = 7; }},
        {"chroma plane too narrow", [](YuvFrameDesc& f) { f.chromaWidth = 3; }},
        {"chroma plane too short", [](YuvFrameDesc& f) { f.chromaHeight = 3; }},
        {"stride shorter than a row", [](YuvFrameDesc& f) { f.yStride = 7; }},
        {"negative offset", [](YuvFrameDesc& f) { f.pictureX = -2; }},
        {"no U plane", [](YuvFrameDesc& f) { f.uPlane = nullptr; }},
        {"chroma step other than 1", [](YuvFrameDesc& f) { f.chromaStep = 2; }},
    };
    for (const Case& refused : cases) {
        Fixture fixture(8, 8, 235, 128, 128);
        refused.change(fixture.frame);
        fixture.Allocate(8, 8);
        EXPECT_FALSE(fixture.Convert()) << refused.name;
        EXPECT_EQ(fixture.Pixel(0, 0)[1], 0) << refused.name;
        EXPECT_TRUE(fixture.MarginsIntact()) << refused.name;
    }
}

TEST(YuvFrameConversionTest, ANegativeStrideReadsAPlaneStoredBottomRowFirst)
{
    Fixture fixture(4, 4, 235, 128, 128);
    // The last stored row is the picture's top: black.
    std::memset(fixture.yPlane.data() + 12, 16, 4);
    fixture.frame.yPlane = fixture.yPlane.data() + 12;
    fixture.frame.yStride = -4;
    fixture.frame.uPlane = fixture.uPlane.data() + 2;
    fixture.frame.vPlane = fixture.vPlane.data() + 2;
    fixture.frame.chromaStride = -2;
    fixture.Allocate(4, 4);
    ASSERT_TRUE(fixture.Convert());
    EXPECT_EQ(fixture.Pixel(0, 3)[1], 0);
    EXPECT_EQ(fixture.Pixel(0, 0)[1], 254);
}

}  // namespace
