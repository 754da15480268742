// Pixel access by format: single-pixel rules, addressing, and block reads and writes.

#include "graphics/image/image_pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "math/half_float.h"
#include "tests/support/report_capture.h"

namespace {

// Comparisons with NaN are false, so a clamp made of plain comparisons can let it through. The
// tests below fix what has to happen to it.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Formats 15, 16 and 17 hold half floats and need the conversion tables before the first pixel is
// read or written.
class ImagePixels : public testing::Test {
protected:
    void SetUp() override { BuildHalfFloatTables(); }
};

// Takes ints so that the tables below can list plain numbers without a cast for each; every value
// is narrowed to one byte.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int value : values)
        bytes.push_back(uint8_t(value));
    return bytes;
}

// Copies the raw memory of the floats, four bytes each, so the comparison covers the exact bit
// pattern and not just the value.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// Turns bytes into text so that a failed comparison prints both pixels in readable form.
std::string Hex(const uint8_t* bytes, size_t count)
{
    std::string text;
    // Room for two digits, a blank and the terminator. The blank also follows the last byte, so
    // expected strings written by hand must end in one.
    char digits[4];
    for (size_t index = 0; index < count; ++index) {
        std::snprintf(digits, sizeof(digits), "%02x ", bytes[index]);
        text += digits;
    }
    return text;
}

TEST_F(ImagePixels, WritePixelStoresEachFormat)
{
    struct Case {
        // The colour is given as r, g, b, a for each format, while the stored bytes are in memory
        // order, so the pairs also fix the channel layout.
        TextureFormatCode format;
        ColorRGBAf colour;
        std::vector<uint8_t> stored;
    };
    // Packed formats are 16-bit words stored low byte first. For format 7, green 63 << 5 plus blue
    // 6 is 0x07E6, written as E6 07. For format 2, 0.5 x 15 = 7.5 rounds up to 8, and a, r, g, b =
    // 3, 15, 0, 8 make 0x3F08. In the half formats 65536 is past the largest finite value and
    // becomes infinity, 0x7C00, while NaN stays NaN, 0x7E00.
    const Case cases[] = {
        {4, {0.5f, 0.5f, 0.5f, 0.5f}, Bytes({128, 128, 128, 128})},
        {4, {NaN, 2.0f, -1.0f, 0.5f / 255.0f}, Bytes({0, 255, 0, 1})},  // NaN as 0; half steps go up
        {7, {-1.0f, 2.0f, 0.2f, 1.0f}, Bytes({0xE6, 0x07})},            // red 0, green 63, blue 6
        {1, {0.0f, 0.0f, 0.0f, 0.2f}, Bytes({51})},
        {2, {1.0f, 0.0f, 0.5f, 0.2f}, Bytes({0x08, 0x3F})},  // a 3, r 15, g 0, b 8
        {13, {1.0f, 0.0f, 0.5f, 0.2f}, Bytes({0x83, 0xF0})},
        {3, {1.0f, 0.0f, 0.2f, 0.4f}, Bytes({255, 0, 51})},
        {5, {1.0f, 0.0f, 0.2f, 0.4f}, Bytes({102, 255, 0, 51})},
        {8, {1.0f, 0.0f, 0.2f, 0.4f}, Bytes({51, 0, 255})},
        {14, {1.0f, 0.0f, 0.2f, 0.4f}, Bytes({51, 0, 255, 102})},
        {1000, {1.0f, 0.0f, 0.2f, 0.4f}, Bytes({102, 51, 0, 255})},
        {15, {1.0f, 9.0f, 9.0f, 9.0f}, Bytes({0x00, 0x3C})},
        {16, {-2.0f, 1.00048828125f, 9.0f, 9.0f}, Bytes({0x00, 0xC0, 0x00, 0x3C})},  // truncated, not rounded
        {17, {NaN, 65536.0f, 0.5f, 0.0f}, Bytes({0x00, 0x7E, 0x00, 0x7C, 0x00, 0x38, 0x00, 0x00})},
        {18, {2.5f, 9.0f, 9.0f, 9.0f}, FloatBytes({2.5f})},  // floats are not clamped
        {19, {-1.0f, 3.0f, 9.0f, 9.0f}, FloatBytes({-1.0f, 3.0f})},
        {20, {1.0f, 2.0f, 3.0f, 4.0f}, FloatBytes({1.0f, 2.0f, 3.0f, 4.0f})},
        {23, {1.0f, 2.0f, 3.0f, 4.0f}, FloatBytes({1.0f, 2.0f, 3.0f})},
        {6, {1.0f, 2.0f, 3.0f, 4.0f}, FloatBytes({4.0f, 1.0f, 2.0f, 3.0f})},
    };
    for (const Case& c : cases) {
        // The largest pixel takes 16 bytes, so 20 leave room for the guard byte that is checked
        // behind it.
        uint8_t pixel[20];
        std::memset(pixel, 0xAB, sizeof(pixel));
        Image::WritePixel(pixel, c.colour, c.format);
        EXPECT_EQ(Hex(pixel, c.stored.size()), Hex(c.stored.data(), c.stored.size())) << "format " << c.format;
        EXPECT_EQ(pixel[c.stored.size()], 0xAB) << "format " << c.format << " wrote past its pixel";
    }
}

TEST_F(ImagePixels, WritePixelBytesStoresEachFormat)
{
    const ColorRGBA32 colour(0x12, 0x34, 0x56, 0x78);
    struct Case {
        TextureFormatCode format;
        std::vector<uint8_t> stored;
    };
    // The narrow formats end up with the top bits of each byte. For format 2 the leading digits 7,
    // 1, 3, 5 of a, r, g, b make 0x7135. For format 7 the fields 2, 13 and 10 make 0x11AA, stored
    // as AA 11.
    const Case cases[] = {
        {1, Bytes({0x78})},
        {2, Bytes({0x35, 0x71})},
        {3, Bytes({0x12, 0x34, 0x56})},
        {4, Bytes({0x12, 0x34, 0x56, 0x78})},
        {5, Bytes({0x78, 0x12, 0x34, 0x56})},
        {7, Bytes({0xAA, 0x11})},
        {8, Bytes({0x56, 0x34, 0x12})},
        {13, Bytes({0x57, 0x13})},
        {14, Bytes({0x56, 0x34, 0x12, 0x78})},
        {1000, Bytes({0x78, 0x56, 0x34, 0x12})},
    };
    for (const Case& c : cases) {
        uint8_t pixel[8];
        std::memset(pixel, 0xAB, sizeof(pixel));
        Image::WritePixelBytes(pixel, colour, c.format);
        EXPECT_EQ(Hex(pixel, c.stored.size()), Hex(c.stored.data(), c.stored.size())) << "format " << c.format;
    }
    // The half and float formats store the channels over 255.
    const std::pair<TextureFormatCode, ColorRGBAf> scaled[] = {
        {15, {1.0f, 1.0f, 1.0f, 1.0f}}, {16, {1.0f, 0.0f, 1.0f, 1.0f}}, {17, {1.0f, 0.0f, 0.2f, 0.6f}},
        {18, {1.0f, 1.0f, 1.0f, 1.0f}}, {19, {1.0f, 0.0f, 1.0f, 1.0f}}, {20, {1.0f, 0.0f, 0.2f, 0.6f}},
        {23, {1.0f, 0.0f, 0.2f, 1.0f}},
    };
    // The bytes 255, 0, 51 and 153 become 1, 0, 0.2 and 0.6. Channels that a format does not store
    // are read back as 1, which is why format 15 expects 1 for green although 0 was written.
    for (const auto& [format, expected] : scaled) {
        uint8_t pixel[16];
        Image::WritePixelBytes(pixel, ColorRGBA32(255, 0, 51, 153), format);
        ColorRGBAf read;
        Image::ReadPixel(pixel, format, read);
        EXPECT_EQ(read.r, expected.r) << format;
        EXPECT_EQ(read.g, expected.g) << format;
        // Half floats cannot hold 0.2 or 0.6 exactly, hence the tolerance; 0 and 1 are exact, so
        // red and green are compared for equality.
        EXPECT_NEAR(read.b, expected.b, 1e-3f) << format;
        EXPECT_NEAR(read.a, expected.a, 1e-3f) << format;
    }
}

TEST_F(ImagePixels, ReadPixel32ExpandsEachFormat)
{
    struct Case {
        TextureFormatCode format;
        std::vector<uint8_t> stored;
        ColorRGBA32 expected;
    };
    // Narrow fields widen so that their maximum becomes 255. A 4-bit digit is multiplied by 17:
    // 0x1234 in format 2 is a 1, r 2, g 3, b 4 and gives 17, 34, 51, 68. For 0x8410 in format 7,
    // red 16 gives 128 + 4 = 132 and green 32 gives 128 + 2 = 130. Float channels are clamped to
    // 0..1 with NaN as 0, and missing channels read as 255.
    const Case cases[] = {
        {7, Bytes({0x00, 0xF8}), {255, 0, 0, 255}},
        {7, Bytes({0xE0, 0x07}), {0, 255, 0, 255}},
        {7, Bytes({0x10, 0x84}), {132, 130, 132, 255}},  // fields 16, 32, 16 replicate their top bits
        {2, Bytes({0x00, 0xF0}), {0, 0, 0, 255}},
        {2, Bytes({0x34, 0x12}), {34, 51, 68, 17}},
        {13, Bytes({0x34, 0x12}), {17, 34, 51, 68}},
        {1, Bytes({7}), {255, 255, 255, 7}},
        {3, Bytes({1, 2, 3}), {1, 2, 3, 255}},
        {8, Bytes({1, 2, 3}), {3, 2, 1, 255}},
        {4, Bytes({1, 2, 3, 4}), {1, 2, 3, 4}},
        {5, Bytes({1, 2, 3, 4}), {2, 3, 4, 1}},
        {14, Bytes({1, 2, 3, 4}), {3, 2, 1, 4}},
        {17, Bytes({0x00, 0x40, 0x00, 0xBC, 0x00, 0x38, 0x00, 0x7E}), {255, 0, 128, 0}},  // 2, -1, 0.5, NaN
        {15, Bytes({0x00, 0x38}), {128, 255, 255, 255}},
        {20, FloatBytes({0.2f, NaN, 1e30f, -0.0f}), {51, 0, 255, 0}},
        {23, FloatBytes({0.2f, 0.4f, 0.6f}), {51, 102, 153, 255}},
        {6, FloatBytes({0.2f, 0.4f, 0.6f, 0.8f}), {102, 153, 204, 51}},
        {19, FloatBytes({0.2f, 0.4f}), {51, 102, 255, 255}},
    };
    for (const Case& c : cases) {
        ColorRGBA32 read;
        Image::ReadPixel32(c.stored.data(), c.format, read);
        // Word compares the four channels at once. The casts to int make the message print numbers
        // instead of characters.
        EXPECT_EQ(read.Word(), c.expected.Word()) << "format " << c.format << ": " << int(read.r) << ", "
                                                  << int(read.g) << ", " << int(read.b) << ", " << int(read.a);
    }
}

TEST_F(ImagePixels, ReadPixelGivesFloatsOfEachFormat)
{
    struct Case {
        TextureFormatCode format;
        std::vector<uint8_t> stored;
        ColorRGBAf expected;
    };
    // Unlike the 8-bit read, this one does not clamp: 0xC000 in format 15 comes back as -2. The
    // half 0x0001 is the smallest one above zero, 2 to the power -24, and must not be flushed to
    // 0. In format 7 a green field of 1 is 1/63, not a value rounded through 8 bits.
    const Case cases[] = {
        {7, Bytes({0x1F, 0xF8}), {1.0f, 0.0f, 1.0f, 1.0f}},
        {7, Bytes({0x20, 0x00}), {0.0f, 1.0f / 63.0f, 0.0f, 1.0f}},
        {2, Bytes({0xF0, 0x0F}), {1.0f, 1.0f, 0.0f, 0.0f}},
        {13, Bytes({0x0F, 0xF0}), {1.0f, 0.0f, 0.0f, 1.0f}},
        {1, Bytes({51}), {1.0f, 1.0f, 1.0f, 0.2f}},
        {5, Bytes({0, 255, 51, 0}), {1.0f, 0.2f, 0.0f, 0.0f}},
        {15, Bytes({0x00, 0xC0}), {-2.0f, 1.0f, 1.0f, 1.0f}},
        {16, Bytes({0x00, 0x3C, 0x01, 0x00}), {1.0f, std::ldexp(1.0f, -24), 1.0f, 1.0f}},
        {18, FloatBytes({5.0f}), {5.0f, 1.0f, 1.0f, 1.0f}},
        {23, FloatBytes({-1.0f, 2.0f, 3.0f}), {-1.0f, 2.0f, 3.0f, 1.0f}},
        {6, FloatBytes({4.0f, 1.0f, 2.0f, 3.0f}), {1.0f, 2.0f, 3.0f, 4.0f}},
    };
    for (const Case& c : cases) {
        ColorRGBAf read;
        Image::ReadPixel(c.stored.data(), c.format, read);
        EXPECT_EQ(read, c.expected) << "format " << c.format << ": " << read.r << ", " << read.g << ", " << read.b
                                    << ", " << read.a;
    }
}

TEST_F(ImagePixels, FloatFormatsGiveTheWrittenColourBack)
{
    // Negative, huge and fractional values together would reveal a clamp or a detour through a
    // narrower type.
    const ColorRGBAf colour(-3.5f, 1e20f, 0.1f, 7.0f);
    // These two formats store all four channels as full floats, so the whole colour can return
    // unchanged; 18, 19 and 23 drop channels.
    for (TextureFormatCode format : {6, 20}) {
        uint8_t pixel[16];
        Image::WritePixel(pixel, colour, format);
        ColorRGBAf read;
        Image::ReadPixel(pixel, format, read);
        EXPECT_EQ(read, colour) << format;
    }
}

TEST_F(ImagePixels, UnsupportedFormatsReportAndLeaveTheDestination)
{
    ReportCapture reports;
    const uint8_t source[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The list holds codes that lie next to supported ones, such as 0, 21 and 1001, as well as
    // compressed formats such as 10.
    for (TextureFormatCode format : {0, 9, 10, 12, 21, 22, 24, 37, 1001}) {
        // Clearing for each format keeps the count of four below tied to the four calls of this
        // round.
        reports.Clear();
        uint8_t pixel[16] = {};
        Image::WritePixel(pixel, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), format);
        Image::WritePixelBytes(pixel, ColorRGBA32(1, 2, 3, 4), format);
        EXPECT_EQ(Hex(pixel, 16), Hex(std::vector<uint8_t>(16).data(), 16)) << format;
        // Starting at 9 shows that a refused read leaves the caller's variable alone; a reader
        // that reset it to zero would be noticed.
        ColorRGBA32 bytes(9, 9, 9, 9);
        Image::ReadPixel32(source, format, bytes);
        EXPECT_EQ(bytes.Word(), ColorRGBA32(9, 9, 9, 9).Word()) << format;
        ColorRGBAf floats(9.0f, 9.0f, 9.0f, 9.0f);
        Image::ReadPixel(source, format, floats);
        EXPECT_EQ(floats, ColorRGBAf(9.0f, 9.0f, 9.0f, 9.0f)) << format;
        // Two writes and two reads give four reports, and each has to name the format code.
        EXPECT_EQ(reports.CountContaining({"unsupported", std::to_string(format).c_str()}), 4u) << format;
    }
    // Format 6 has no 8-bit write; image views of format 1000 are written, never read.
    reports.Clear();
    uint8_t pixel[16] = {};
    Image::WritePixelBytes(pixel, ColorRGBA32(1, 2, 3, 4), 6);
    ColorRGBAf floats;
    Image::ReadPixel(source, 1000, floats);
    ColorRGBA32 bytes;
    Image::ReadPixel32(source, 1000, bytes);
    // Each of the three refused calls reports once, and the refused write leaves the pixel at
    // zero.
    EXPECT_EQ(reports.Count(), 3u);
    EXPECT_EQ(pixel[0], 0);
}

// ---- Addressing --------------------------------------------------------------------------

TEST_F(ImagePixels, CoordinatesOutsideTheImageClampOrRepeat)
{
    // Wider than 32 bits, so a caller can pass the neighbour of an extreme coordinate without
    // overflow.
    struct Case {
        int64_t coordinate;
        int32_t size;
        bool clamp;
        int64_t expected;
    };
    // Repeating needs a remainder that is never negative. In C++ -5 % 4 is -1, but the column
    // wanted is 3, and INT32_MIN on a size of 3 must give 1. A size of zero or less answers 0 in
    // both modes, which also avoids a division by zero.
    const Case cases[] = {
        {-1, 4, false, 3},         {-5, 4, false, 3},  {-4, 4, false, 0},  {4, 4, false, 0},
        {9, 4, false, 1},          {-1, 4, true, 0},   {9, 4, true, 3},    {2, 4, true, 2},
        {INT32_MIN, 3, false, 1},  {INT32_MAX, 3, false, 1},               {INT32_MIN, 3, true, 0},
        {5, 0, false, 0},          {5, 0, true, 0},    {-5, -2, false, 0}, {-5, -2, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Image::AddressCoordinate(c.coordinate, c.size, c.clamp), c.expected)
            << c.coordinate << " on " << c.size << (c.clamp ? " clamped" : " repeated");
}

// A 4 x 4 image in format 4 whose pixel (x, y) is (x, y, 10 x y + x, 255).
class AddressedImage : public ImagePixels {
protected:
    void SetUp() override
    {
        // The override replaces the base version, so the half-float tables are built only if it is
        // called here.
        ImagePixels::SetUp();
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                Image::WritePixelBytes(pixels + 4 * (4 * y + x), ColorRGBA32(uint8_t(x), uint8_t(y), uint8_t(10 * y + x), 255),
                                       4);
    }
    // The expected colour for a position, with each byte divided by 255 as in a float read. The
    // blue value 10 x y + x differs for each of the 16 pixels, so a wrong address cannot match by
    // chance.
    static ColorRGBAf Pixel(int x, int y)
    {
        return ColorRGBAf(float(x) / 255.0f, float(y) / 255.0f, float(10 * y + x) / 255.0f, 1.0f);
    }
    uint8_t pixels[64] = {};
};

TEST_F(AddressedImage, GetPixelAddressesOutsideCoordinates)
{
    struct Case {
        int32_t x, y;
        bool clamp;
        int expectedX, expectedY;
    };
    // Each axis is addressed on its own: repeated, 7 becomes 3 and 9 becomes 1. INT32_MIN is a
    // multiple of 4 and lands on column 0, and INT32_MAX is one below a multiple and lands on row
    // 3.
    const Case cases[] = {
        {-1, -1, false, 3, 3}, {-1, -1, true, 0, 0}, {-5, 0, false, 3, 0},     {7, 9, true, 3, 3},
        {7, 9, false, 3, 1},   {2, 1, false, 2, 1},  {INT32_MIN, INT32_MAX, false, 0, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Image::GetPixel(pixels, 4, 4, 4, c.clamp, c.x, c.y), Pixel(c.expectedX, c.expectedY))
            << c.x << ", " << c.y << (c.clamp ? " clamped" : " repeated");
}

TEST_F(AddressedImage, GetPixelBilinearBlendsTheFourNeighbours)
{
    // A coordinate is multiplied by the side with no half-pixel shift, so 0, 0 hits the first
    // pixel exactly and gives it back unblended.
    EXPECT_EQ(Image::GetPixelBilinear(pixels, 4, 4, 4, false, 0.0f, 0.0f), Pixel(0, 0));
    // Halfway between columns 1 and 2 of row 2.
    const ColorRGBAf between = Image::GetPixelBilinear(pixels, 4, 4, 4, true, 1.5f / 4.0f, 0.5f);
    // 1.5 / 4 x 4 is column 1.5, the mean of red 1 and 2. The row is 0.5 x 4 = 2 exactly, so row 3
    // adds nothing to green.
    EXPECT_FLOAT_EQ(between.r, 1.5f / 255.0f);
    EXPECT_FLOAT_EQ(between.g, 2.0f / 255.0f);
    // Past the right edge: repeat blends column 3 with column 0, clamp keeps column 3.
    EXPECT_FLOAT_EQ(Image::GetPixelBilinear(pixels, 4, 4, 4, false, 3.5f / 4.0f, 0.0f).r, 1.5f / 255.0f);
    EXPECT_FLOAT_EQ(Image::GetPixelBilinear(pixels, 4, 4, 4, true, 3.5f / 4.0f, 0.0f).r, 3.0f / 255.0f);
    // Coordinates scripts may pass: NaN reads as 0, huge values stay defined and in range.
    EXPECT_EQ(Image::GetPixelBilinear(pixels, 4, 4, 4, false, NaN, NaN), Pixel(0, 0));
    // Converting a float that is out of range to an integer is undefined in C++. 5.4e8 x 4 is just
    // above the 32-bit maximum, while 1e30 and infinity exceed 64 bits as well.
    for (float u : {1e30f, -1e30f, std::numeric_limits<float>::infinity(), 5.4e8f}) {
        const ColorRGBAf colour = Image::GetPixelBilinear(pixels, 4, 4, 4, false, u, u);
        // Which pixel is hit does not matter for such input. Red just has to stay within the 0 to
        // 3 found in the image, which a NaN would fail too.
        EXPECT_TRUE(colour.r >= 0.0f && colour.r <= 3.0f / 255.0f) << u;
        // Alpha is 1 in every pixel, so a blend differs from 1 if its weights do not add up to 1.
        EXPECT_EQ(colour.a, 1.0f) << u;
    }
}

TEST_F(AddressedImage, SetPixelWritesTheAddressedPixelOfAView)
{
    ImageReference view;
    view.Init(4, 4, 16, 4, pixels);
    // Repeated, -1 and 5 address pixel 3, 1. The same pair clamped, further down, addresses 0, 3.
    Image::SetPixel(view, -1, 5, false, ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f));
    EXPECT_EQ(Image::GetPixel(pixels, 4, 4, 4, false, 3, 1), ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f));
    Image::SetPixel(view, -1, 5, true, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Image::GetPixel(pixels, 4, 4, 4, false, 0, 3), ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
    // Empty views and images do nothing.
    ImageReference empty;
    Image::SetPixel(empty, 0, 0, true, ColorRGBAf());
    // A null image and a width of 0 both answer the default colour without reading a pixel.
    EXPECT_EQ(Image::GetPixel(nullptr, 4, 4, 4, true, 0, 0), ColorRGBAf());
    EXPECT_EQ(Image::GetPixel(pixels, 0, 4, 4, true, 0, 0), ColorRGBAf());
}

TEST_F(ImagePixels, UndecodableAndUnreadableFormatsAnswerTheUnsupportedColour)
{
    ReportCapture reports;
    uint8_t data[256] = {};
    ColorRGBAf floats[4];
    ColorRGBA32 bytes[4];
    // Formats 30 and 34 are ones that pixel access does not decode, and 9 and 21 are codes the
    // single-pixel readers refuse too. The two colour reads answer opaque white, while the block
    // reads return false.
    for (TextureFormatCode format : {30, 34, 9, 21}) {
        reports.Clear();
        EXPECT_EQ(Image::GetPixel(data, 8, 8, format, false, 5, 6), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)) << format;
        EXPECT_EQ(Image::GetPixelBilinear(data, 8, 8, format, false, 0.5f, 0.5f), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f))
            << format;
        EXPECT_FALSE(Image::GetPixels(data, 8, 8, format, 0, 0, 2, 2, floats)) << format;
        EXPECT_FALSE(Image::GetPixels32(data, 8, 8, format, 0, 0, 2, 2, bytes)) << format;
        // One report for each of the four calls: the bilinear read blends four neighbours, yet it
        // must not complain four times.
        EXPECT_EQ(reports.CountContaining({"unsupported"}), 4u) << format;
    }
}

// ---- Blocks ------------------------------------------------------------------------------

TEST_F(ImagePixels, SetPixelsRefusesBadBlocksBeforeWriting)
{
    struct Case {
        const char* what;
        TextureFormatCode format;
        int32_t x, y, blockWidth, blockHeight, colourCount;
        const char* message;
    };
    // Some cases break more than one rule, and the expected message then fixes the order of the
    // checks. Zero width also disagrees with the 4 colours but reports the block size; 65536 x
    // 65536 also leaves the image but reports the colours. That product is 2 to the power 32,
    // which would wrap to 0 in 32 bits, and INT32_MAX + 2 would wrap to a negative edge. Formats 2
    // and 14 can be written one pixel at a time but not as blocks.
    const Case cases[] = {
        {"compressed", 10, 0, 0, 2, 2, 4, "compressed"},
        {"zero width", 4, 0, 0, 0, 2, 4, "block size"},
        {"2 x 3 with 5 colours", 4, 0, 0, 2, 3, 5, "colours"},
        {"a product past 32 bits", 4, 0, 0, 65536, 65536, INT32_MAX, "colours"},
        {"past the right edge", 4, 3, 0, 2, 2, 4, "out of bounds"},
        {"negative y", 4, 0, -1, 2, 2, 4, "out of bounds"},
        {"a sum past 32 bits", 4, INT32_MAX, 0, 2, 1, 4, "out of bounds"},
        {"format 2", 2, 0, 0, 2, 2, 4, "unsupported"},
        {"format 14", 14, 0, 0, 2, 2, 4, "unsupported"},
    };
    // White is non-zero in each channel, so even one written pixel shows up against the zeroed
    // image.
    const std::vector<ColorRGBAf> colours(16, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    for (const Case& c : cases) {
        // A new capture for each case, so the count of 1 belongs to this call alone.
        ReportCapture reports;
        uint8_t image[4 * 4 * 4] = {};
        EXPECT_FALSE(Image::SetPixels(image, 4, 4, c.format, c.x, c.y, c.blockWidth, c.blockHeight, c.colourCount,
                                      colours.data()))
            << c.what;
        EXPECT_EQ(reports.Count(), 1u) << c.what;
        EXPECT_EQ(reports.CountContaining({c.message}), 1u) << c.what;
        EXPECT_EQ(Hex(image, sizeof(image)), Hex(std::vector<uint8_t>(64).data(), 64)) << c.what;
    }
}

TEST_F(ImagePixels, SetPixelsWritesRowMajorFromTheFirstRow)
{
    uint8_t image[4 * 3 * 2] = {};
    const ColorRGBAf colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    ASSERT_TRUE(Image::SetPixels(image, 4, 3, 7, 1, 1, 2, 2, 4, colours));
    // The block starts at column 1 of row 1, index 4 + 1 = 5. Red and green go to indices 5 and 6,
    // and blue and white one image row further on, to 9 and 10; the pixels around them stay zero.
    const uint16_t expected[12] = {0, 0, 0, 0, 0, 0xF800, 0x07E0, 0, 0, 0x001F, 0xFFFF, 0};
    EXPECT_EQ(std::memcmp(image, expected, sizeof(image)), 0) << Hex(image, sizeof(image));
}

TEST_F(ImagePixels, GetPixelsReportsOneBoundTheLastThatFails)
{
    struct Case {
        int32_t x, y, blockWidth, blockHeight;
        const char* reported;
    };
    // Several bounds can fail at once, but one message comes out, for the last failure. With x =
    // -1, y = 3 and a 2 x 2 block, the bottom edge 5 exceeds 4 and hides the negative x. With both
    // coordinates negative, y is the one named.
    const Case cases[] = {
        {-1, 3, 2, 2, "height"},          // x negative and y + height beyond: only the height
        {-1, -1, 2, 2, "y (-1) is negative"},
        {3, 0, 2, 1, "width (4)"},
        {0, INT32_MAX, 1, 1, "height (4)"},  // the sum passes the 32-bit range
        {0, 0, 0, 1, "block size"},
        {0, 0, 1, -3, "block size"},
    };
    uint8_t image[4 * 4 * 4] = {};
    ColorRGBAf floats[16];
    ColorRGBA32 bytes[16];
    for (const Case& c : cases) {
        ReportCapture reports;
        EXPECT_FALSE(Image::GetPixels(image, 4, 4, 4, c.x, c.y, c.blockWidth, c.blockHeight, floats));
        EXPECT_FALSE(Image::GetPixels32(image, 4, 4, 4, c.x, c.y, c.blockWidth, c.blockHeight, bytes));
        // The float read and the 8-bit read each report once. The assertion also makes sure there
        // is a first report for the messages below to print.
        ASSERT_EQ(reports.Count(), 2u) << c.reported;
        EXPECT_EQ(reports.CountContaining({c.reported}), 2u) << reports.Reports()[0].text;
        // Selects the case in which x is negative and y is not, where the message must not mention
        // the negative coordinate at all.
        if (c.x < 0 && c.y >= 0) {
            EXPECT_EQ(reports.CountContaining({"negative"}), 0u) << reports.Reports()[0].text;
        }
    }
    EXPECT_FALSE(Image::GetPixels(nullptr, 4, 4, 4, 0, 0, 1, 1, floats));
}

// The block reads go several pixels at a time; they must give exactly what the per-pixel rules
// give, for every format, block widths that leave a tail, and offsets inside the image.
TEST_F(ImagePixels, BlockReadsMatchThePerPixelRules)
{
    std::mt19937 random(43);
    // Neither side is a multiple of 4 or 8, so reading a whole row also leaves a few pixels over.
    const int32_t width = 21, height = 9;
    for (TextureFormatCode format : {1, 3, 4, 5, 7, 14, 17, 20}) {
        const uint32_t bytesPerPixel = TextureFormat::BytesPerPixel(format);
        std::vector<uint8_t> image(size_t(width) * height * bytesPerPixel);
        for (uint8_t& byte : image)
            byte = uint8_t(random());
        struct Block {
            int32_t x, y, width, height;
        };
        // The blocks are the whole image, an inner one 13 pixels wide, the single last pixel,
        // where reading ahead would leave the buffer, and a single row of 7 that may be too short
        // for a wide step.
        for (const Block& block : {Block{0, 0, width, height}, Block{3, 2, 13, 5}, Block{20, 8, 1, 1}, Block{1, 4, 7, 1}}) {
            SCOPED_TRACE(testing::Message() << "format " << format << " block at " << block.x << ", " << block.y
                                            << " of " << block.width << " x " << block.height);
            std::vector<ColorRGBAf> floats(size_t(block.width) * block.height);
            std::vector<ColorRGBA32> bytes(floats.size());
            ASSERT_TRUE(Image::GetPixels(image.data(), width, height, format, block.x, block.y, block.width,
                                         block.height, floats.data()));
            ASSERT_TRUE(Image::GetPixels32(image.data(), width, height, format, block.x, block.y, block.width,
                                           block.height, bytes.data()));
            for (int32_t row = 0; row < block.height; ++row) {
                for (int32_t column = 0; column < block.width; ++column) {
                    const uint8_t* pixel =
                        image.data() + (size_t(block.y + row) * width + size_t(block.x + column)) * bytesPerPixel;
                    ColorRGBAf expectedFloat;
                    ColorRGBA32 expectedBytes;
                    // The single-pixel readers, whose results are pinned by the tables above,
                    // serve as the reference here.
                    Image::ReadPixel(pixel, format, expectedFloat);
                    Image::ReadPixel32(pixel, format, expectedBytes);
                    // The result is packed by the block's width, while the source address above
                    // steps by the width of the image.
                    const size_t index = size_t(row) * block.width + size_t(column);
                    // Bitwise, so that NaN channels of the half and float formats compare too.
                    ASSERT_EQ(std::memcmp(&floats[index], &expectedFloat, sizeof(ColorRGBAf)), 0)
                        << "float pixel " << column << ", " << row;
                    ASSERT_EQ(bytes[index].Word(), expectedBytes.Word()) << "8-bit pixel " << column << ", " << row;
                }
            }
        }
    }
}

}  // namespace

namespace {

// No fixture is needed: the formats that are scaled here hold bytes, and the half-float format 16
// is refused before any conversion.
TEST(PremultiplyAndOpaque, ScalesColourChannelsByAlphaThroughTheLayout)
{
    struct Case {
        TextureFormatCode format;
        float factor;
        std::vector<uint8_t> before;
        std::vector<uint8_t> after;
    };
    // A channel becomes channel x factor x alpha / 510, cut to a whole number and capped at 255,
    // and alpha is then set to 255. With factor 2 and alpha 255 the colour is unchanged. 51 x 2 x
    // 128 / 510 = 25.6 gives 25, and 200 x 4 x 255 / 510 = 400 gives 255. A negative or NaN factor
    // gives black. The last three cases repeat the arithmetic with alpha and the colours in other
    // byte positions.
    const Case cases[] = {
        {4, 2.0f, Bytes({200, 100, 0, 255}), Bytes({200, 100, 0, 255})},
        {4, 2.0f, Bytes({200, 100, 51, 128}), Bytes({100, 50, 25, 255})},  // 200 x 2 x 128 / 510 = 100.4
        {4, 4.0f, Bytes({200, 100, 10, 255}), Bytes({255, 200, 20, 255})},  // capped at 255
        {4, -1.0f, Bytes({200, 100, 10, 255}), Bytes({0, 0, 0, 255})},
        {4, NaN, Bytes({200, 100, 10, 255}), Bytes({0, 0, 0, 255})},
        {5, 2.0f, Bytes({128, 200, 100, 51}), Bytes({255, 100, 50, 25})},   // a, r, g, b
        {14, 2.0f, Bytes({51, 100, 200, 128}), Bytes({25, 50, 100, 255})},  // b, g, r, a
        {1000, 2.0f, Bytes({128, 51, 100, 200}), Bytes({255, 25, 50, 100})},  // a, b, g, r
    };
    for (const Case& c : cases) {
        // Two rows of one pixel, 8 bytes apart: the bytes between the rows stay.
        uint8_t pixels[12] = {};
        std::memcpy(pixels, c.before.data(), 4);
        std::memset(pixels + 4, 0xAB, 4);
        std::memcpy(pixels + 8, c.before.data(), 4);
        // The arguments are one pixel wide, two rows, and 8 bytes from one row to the next, twice
        // the size of the pixel.
        PremultiplyAndOpaque(pixels, 1, 2, 8, c.format, c.factor);
        EXPECT_EQ(Hex(pixels, 4), Hex(c.after.data(), 4)) << "format " << c.format << " factor " << c.factor;
        EXPECT_EQ(Hex(pixels + 8, 4), Hex(c.after.data(), 4)) << "format " << c.format;
        EXPECT_EQ(pixels[4], 0xAB);
    }

    ReportCapture reports;
    // Formats without four 8-bit channels are refused, including format 3, which has bytes but no
    // alpha to multiply by.
    for (TextureFormatCode format : {7, 16, 18, 22, 3}) {
        uint8_t pixel[4] = {1, 2, 3, 4};
        PremultiplyAndOpaque(pixel, 1, 1, 4, format, 2.0f);
        EXPECT_EQ(Hex(pixel, 4), "01 02 03 04 ") << format;
    }
    // The capture is not cleared in the loop, so the total is one report for each of the five
    // formats.
    EXPECT_EQ(reports.CountContaining({"unsupported"}), 5u);
}

}  // namespace
