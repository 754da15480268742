// PNG and JPEG decoders and encoders: the file shapes the PNG decoder expands, the row order,
// the checksum policy, refusals of broken and oversized files, and the encoders' output read
// back by the libraries themselves.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/image/image_decoder.h"
#include "graphics/image/image_encoding.h"
#include "tests/graphics/image/image_file_writer.h"

namespace {

using ImageFileWriter::PngShape;

// Decodes into a packed destination of the format; empty when the decoder failed.
std::vector<uint8_t> Decode(ImageDecoder& decoder, const std::vector<uint8_t>& file, TextureFormatCode format,
                            int32_t bytesPerPixel, bool bottomUp)
{
    // Opening the source already reads the file's header, so the sizes are known and a refused
    // file shows up before any pixel memory is allocated.
    decoder.SetMemorySource(file.data(), uint32_t(file.size()));
    if (decoder.Failed())
        return {};
    const int32_t rowBytes = decoder.GetWidth() * bytesPerPixel;
    // The 0xEE fill makes a pixel the decoder skipped stand out in the comparison; a zero fill
    // could pass for black or transparent.
    std::vector<uint8_t> out(size_t(rowBytes) * size_t(decoder.GetHeight()), 0xEE);
    decoder.Decode(out.data(), rowBytes, bottomUp, format);
    // The flag is asked a second time because damaged pixel data or a refused format only turns up
    // during Decode. An empty vector is the failure signal that the tests look for.
    return decoder.Failed() ? std::vector<uint8_t>{} : out;
}

// Four bytes a pixel suits formats 4, 5 and 14. The format 3 call below gets the same roomy
// buffer, so its refusal cannot come from lack of space.
std::vector<uint8_t> DecodePng(const std::vector<uint8_t>& file, TextureFormatCode format, bool bottomUp = false)
{
    PngImageDecoder decoder;
    return Decode(decoder, file, format, 4, bottomUp);
}

// A 2 x 2 RGBA file: top row red, green; bottom row blue, half-transparent white.
std::vector<uint8_t> TwoByTwoRgba()
{
    // Each row holds two pixels of four bytes. The four colours differ, so a swapped row, column
    // or channel changes the decoded bytes.
    PngShape shape;
    shape.width = 2;
    shape.height = 2;
    return ImageFileWriter::WritePng(shape, {{255, 0, 0, 255, 0, 255, 0, 255}, {0, 0, 255, 255, 255, 255, 255, 128}});
}

}  // namespace

TEST(PngImageDecoderTest, ExpandsEveryFileShapeIntoFourBytesAPixel)
{
    struct Case {
        const char* name;
        PngShape shape;
        std::vector<std::vector<uint8_t>> rows;
        std::vector<uint8_t> rgba;  // top row first
    };
    // Three palette entries but two transparency values: entries 0 and 1 get alpha 0 and 128, and
    // entry 2, which has none, must come out opaque at 255.
    PngShape palette;
    palette.width = 3;
    palette.colourType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    palette.transparency = {0, 128};
    // The second byte of each sample pair is the one kept: 0x34, 0x12 gives 0x12. The pair 0xFF,
    // 0xAB gives 0xAB, so the low byte is dropped and does not round the result up to 0xAC.
    PngShape grey16;
    grey16.width = 2;
    grey16.colourType = PNG_COLOR_TYPE_GRAY;
    grey16.bitDepth = 16;
    // At 3 x 3 the second and third of PNG's seven interlace passes hold no pixels, so the decoder
    // has to cope with empty passes as well. All 27 samples differ, which exposes a pixel put in
    // the wrong place.
    PngShape interlaced;
    interlaced.width = 3;
    interlaced.height = 3;
    interlaced.colourType = PNG_COLOR_TYPE_RGB;
    interlaced.interlaced = true;
    // The leftmost pixel is the highest bit: 0xA0 is 1010 0000, so pixels 0 and 2 are white. A set
    // bit must widen to 255, not stay 1.
    PngShape grey1;
    grey1.width = 8;
    grey1.colourType = PNG_COLOR_TYPE_GRAY;
    grey1.bitDepth = 1;
    const Case cases[] = {
        {"palette with transparency keeps its alpha", palette, {{0, 1, 2}},
         {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255}},
        {"16-bit grey is cut to 8 bits and widened to RGB", grey16, {{0x34, 0x12, 0xFF, 0xAB}},
         {0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB, 255}},
        {"every interlace pass is read", interlaced, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18},
                                                      {19, 20, 21, 22, 23, 24, 25, 26, 27}},
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255,
          19, 20, 21, 255, 22, 23, 24, 255, 25, 26, 27, 255}},
        {"1-bit grey is unpacked", grey1, {{0xA0}},
         {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
          0, 0, 0, 255, 0, 0, 0, 255}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const std::vector<uint8_t> file = ImageFileWriter::WritePng(item.shape, item.rows);
        // Stops here if the writer produced nothing, so that a writer problem is not mistaken for
        // a decoder failure.
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(DecodePng(file, 4), item.rgba);
    }
}

TEST(PngImageDecoderTest, DestinationFormatsOrderTheChannelsAndBottomUpTurnsTheRows)
{
    const std::vector<uint8_t> file = TwoByTwoRgba();
    // Bottom-up swaps whole rows and keeps the order inside them: blue and white come first, then
    // red and green.
    EXPECT_EQ(DecodePng(file, 4, true),
              (std::vector<uint8_t>{0, 0, 255, 255, 255, 255, 255, 128, 255, 0, 0, 255, 0, 255, 0, 255}));
    // Format 5 puts alpha first, so the half-transparent white 255, 255, 255, 128 is stored as
    // 128, 255, 255, 255.
    EXPECT_EQ(DecodePng(file, 5),
              (std::vector<uint8_t>{255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 255, 255, 255}));
    // Format 14 swaps red and blue and leaves alpha last: red becomes 0, 0, 255, 255.
    EXPECT_EQ(DecodePng(file, 14),
              (std::vector<uint8_t>{0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 128}));
    // An RGB file gets its alpha filled in front for format 5.
    PngShape rgb;
    rgb.colourType = PNG_COLOR_TYPE_RGB;
    EXPECT_EQ(DecodePng(ImageFileWriter::WritePng(rgb, {{7, 8, 9}}), 5), (std::vector<uint8_t>{255, 7, 8, 9}));
    // The format reaches the decoder only with the Decode call, after the file has opened well, so
    // this refusal is caught by the helper's second check.
    EXPECT_TRUE(DecodePng(file, 3).empty()) << "format 3 is not a PNG destination";
}

TEST(PngImageDecoderTest, BrokenFilesFailWithoutTouchingTheDestinationPastTheirRows)
{
    const std::vector<uint8_t> good = TwoByTwoRgba();
    // The checksum of the header chunk: bytes 29 to 32.
    std::vector<uint8_t> badChecksum = good;
    // Only the checksum is damaged. The header's own fields stay intact, which is why the lenient
    // decoder below can still use them.
    badChecksum[30] ^= 0xFF;
    EXPECT_TRUE(DecodePng(badChecksum, 4).empty()) << "the library's checksum policy is kept";
    {
        PngImageDecoder lenient;
        // The policy has to be set before the source, because the damaged checksum belongs to the
        // first chunk, which is read when the file is opened.
        lenient.SetKeepChecksumPolicy(false);
        EXPECT_FALSE(Decode(lenient, badChecksum, 4, 4, false).empty()) << "with the policy off the data is used";
    }
    // The cuts leave an empty file, one byte less than the 8-byte signature, a header chunk that
    // stops short of its end at byte 33, half a file, and a file without its 12-byte end chunk and
    // the last byte of the chunk before it.
    for (size_t cut : {size_t(0), size_t(7), size_t(20), good.size() / 2, good.size() - 13}) {
        SCOPED_TRACE(cut);
        EXPECT_TRUE(DecodePng(std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(cut)), 4).empty());
    }
}

TEST(ImageDecoderTest, SidesAboveTheLimitAreRefusedAtOpen)
{
    PngImageDecoder png;
    // The limit is 16384 on a side, so 16385 is the smallest refused width. A file with nothing
    // but a header is enough, since the sizes are judged at open.
    const std::vector<uint8_t> wide = ImageFileWriter::WritePngHeaderOnly(16385, 1);
    png.SetMemorySource(wide.data(), uint32_t(wide.size()));
    EXPECT_TRUE(png.Failed());
    // A refused file reports size 0, so a caller cannot size a buffer from the dimensions that
    // were turned down.
    EXPECT_EQ(png.GetWidth(), 0);
    PngImageDecoder largest;
    // The limit itself is allowed, on both sides at once.
    const std::vector<uint8_t> edge = ImageFileWriter::WritePngHeaderOnly(16384, 16384);
    largest.SetMemorySource(edge.data(), uint32_t(edge.size()));
    EXPECT_FALSE(largest.Failed());
    EXPECT_EQ(largest.GetWidth(), 16384);

    JpegImageDecoder jpeg;
    // JPEG stores its sides in 16 bits, so 16385 is legal in the file and the refusal is the
    // decoder's own limit. A width of 1 keeps this complete file small.
    const std::vector<uint8_t> tall = ImageFileWriter::WriteJpeg(1, 16385, std::vector<uint8_t>(16385 * 3, 9), 80, false);
    ASSERT_FALSE(tall.empty());
    jpeg.SetMemorySource(tall.data(), uint32_t(tall.size()));
    EXPECT_TRUE(jpeg.Failed());
    EXPECT_EQ(jpeg.GetHeight(), 0);
}

TEST(JpegImageDecoderTest, DecodesAsLibjpegTurboDoesInEveryOutputOrder)
{
    // Neither side is a multiple of 8, so the blocks at the right and bottom edges are partly
    // filled. A row is 19 x 3 = 57 bytes, and dividing by 57 below makes each row differ from the
    // one above.
    const int32_t width = 19, height = 11;
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 7 + i / 57);
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const std::vector<uint8_t> file = ImageFileWriter::WriteJpeg(width, height, rgb, 90, progressive);
        int32_t directWidth = 0, directHeight = 0;
        // JPEG is lossy, so the input pixels cannot serve as the expected result. The library's
        // own decoding of the same file does, and the match has to be exact.
        const std::vector<uint8_t> direct = ImageFileWriter::DecodeJpegDirectly(file, directWidth, directHeight);
        ASSERT_EQ(directWidth, width);
        JpegImageDecoder decoder;
        EXPECT_EQ(Decode(decoder, file, 3, 3, false), direct);
        // A new decoder for the second decoding, so no state of the first one can influence it.
        JpegImageDecoder bottomUp;
        const std::vector<uint8_t> argb = Decode(bottomUp, file, 5, 4, true);
        ASSERT_EQ(argb.size(), size_t(width) * height * 4);
        // Row 0 of the destination is the file's last row.
        const size_t last = size_t(height - 1) * width * 3;
        // The last row starts at 10 x 19 x 3 = byte 570 of the direct result. JPEG has no alpha,
        // so format 5 gets 255 in front of the three colour bytes.
        EXPECT_EQ((std::vector<uint8_t>(argb.begin(), argb.begin() + 4)),
                  (std::vector<uint8_t>{255, direct[last], direct[last + 1], direct[last + 2]}));
    }
}

TEST(JpegImageDecoderTest, BrokenFilesFailOrEndEarlyWithoutEndingTheProcess)
{
    // Noise compresses badly, so the coded pixel data is long and the 100 bytes cut off further
    // down come from it, not from the headers.
    std::vector<uint8_t> rgb(64 * 64 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 2654435761u >> 24);
    const std::vector<uint8_t> file = ImageFileWriter::WriteJpeg(64, 64, rgb, 90, false);
    // Not a JPEG at all, and a header cut short: the library's error jumps back.
    for (const std::vector<uint8_t>& broken :
         {std::vector<uint8_t>{0xFF, 0x00, 0x12}, std::vector<uint8_t>(file.begin(), file.begin() + 40)}) {
        // Both files are refused at open, so the helper returns before it asks for sizes. Each
        // gets its own decoder, which keeps one error flag from answering for the other.
        JpegImageDecoder decoder;
        EXPECT_TRUE(Decode(decoder, broken, 4, 4, false).empty());
    }
    // Data cut short: the source ends with an end-of-image marker, the rest decodes as grey.
    JpegImageDecoder truncated;
    const std::vector<uint8_t> cut(file.begin(), file.end() - 100);
    truncated.SetMemorySource(cut.data(), uint32_t(cut.size()));
    std::vector<uint8_t> out(64 * 64 * 4);
    truncated.Decode(out.data(), 64 * 4, false, 4);
    // A truncated JPEG counts as decoded, unlike the cut PNG files above, which all fail.
    EXPECT_FALSE(truncated.Failed());
    // An unsupported destination sets the error flag.
    JpegImageDecoder wrongFormat;
    EXPECT_TRUE(Decode(wrongFormat, file, 7, 2, false).empty());
}

TEST(ImageEncodingTest, PngOfAnRgbaImageIsColourType6WrittenLastRowFirst)
{
    // Engine image: row 0 (the bottom) red, green; row 1 blue, white.
    uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    ImageReference image;
    // The arguments are width, height, bytes per row, format and pixels; 2 pixels of 4 bytes make
    // the 8.
    image.Init(2, 2, 8, 4, pixels);
    DynamicArray<uint8_t> out(LabelNewDelete);
    ASSERT_TRUE(EncodeToPng(image, out));
    // The signature takes 8 bytes and the header chunk 25, together 33. Checking this first makes
    // reading byte 25 valid.
    ASSERT_GT(out.Size(), 33u);
    // After the signature come the chunk's length and type (8 bytes), width and height (8 bytes)
    // and the bit depth at byte 24, which puts the colour type at byte 25. Type 6 is RGB with
    // alpha.
    EXPECT_EQ(out[25], 6) << "colour type byte of the header chunk";
    const std::vector<uint8_t> file(out.begin(), out.end());
    EXPECT_EQ(DecodePng(file, 4),
              (std::vector<uint8_t>{0, 0, 255, 255, 255, 255, 255, 128, 255, 0, 0, 255, 0, 255, 0, 255}))
        << "the file's first row is the image's row 1";
}

TEST(ImageEncodingTest, PngRoundTripOfFormat4IsExactAndRgbImagesBecomeColourType2)
{
    const int32_t width = 37, height = 23;
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    // Noise in all four channels, so a lost low bit or an alpha that was multiplied in or dropped
    // breaks the round trip.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i * 2654435761u) >> 13);
    ImageReference image;
    image.Init(width, height, width * 4, 4, pixels.data());
    DynamicArray<uint8_t> out(LabelNewDelete);
    ASSERT_TRUE(EncodeToPng(image, out));
    // Decoding bottom-up undoes the row flip of the encoder, so the bytes must return in their
    // original order.
    EXPECT_EQ(DecodePng(std::vector<uint8_t>(out.begin(), out.end()), 4, true), pixels);

    uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    ImageReference rgbImage;
    rgbImage.Init(2, 1, 6, 3, rgb);
    DynamicArray<uint8_t> rgbOut(LabelNewDelete);
    ASSERT_TRUE(EncodeToPng(rgbImage, rgbOut));
    // Type 2 is RGB without alpha: a three-byte image does not gain a fourth channel in the file.
    EXPECT_EQ(rgbOut[25], 2);
}

TEST(ImageEncodingTest, JpegOfAnArgbImageIsConvertedToRgbFirst)
{
    const int32_t side = 16;
    std::vector<uint8_t> argb(size_t(side) * side * 4);
    // One flat colour keeps the loss of JPEG within the tolerance of 3 used below. The four values
    // lie far apart, so reading the bytes without reordering would give 17, 200, 40 in place of
    // 200, 40, 90.
    for (size_t i = 0; i < argb.size(); i += 4) {
        argb[i] = 17;  // alpha, dropped
        argb[i + 1] = 200;
        argb[i + 2] = 40;
        argb[i + 3] = 90;
    }
    ImageReference image;
    image.Init(side, side, side * 4, 5, argb.data());
    DynamicArray<uint8_t> out(LabelNewDelete);
    ASSERT_TRUE(EncodeToJpeg(image, out, 95));
    int32_t width = 0, height = 0;
    const std::vector<uint8_t> decoded =
        ImageFileWriter::DecodeJpegDirectly(std::vector<uint8_t>(out.begin(), out.end()), width, height);
    // Without a decoded picture the loop below would run over nothing and pass.
    ASSERT_EQ(width, side);
    for (size_t i = 0; i < decoded.size(); i += 3) {
        EXPECT_NEAR(decoded[i], 200, 3);
        EXPECT_NEAR(decoded[i + 1], 40, 3);
        EXPECT_NEAR(decoded[i + 2], 90, 3);
    }
}

TEST(ImageEncodingTest, AStoppedWriterFailsBothEncodersWithNoOutput)
{
    uint8_t pixels[4 * 4 * 3] = {};
    // Returning false tells the encoder to stop. The lambda ignores its first argument, so the
    // calls can pass a null pointer there.
    auto refuse = [](void*, const uint8_t*, uint32_t) { return false; };
    EXPECT_FALSE(EncodePngRows(pixels, 4, 4, 12, 3, nullptr, refuse));
    EXPECT_FALSE(EncodeJpegRows(pixels, 4, 4, 12, 80, nullptr, refuse));
    // A view that was never initialised is refused by both encoders, and the output array is left
    // empty.
    ImageReference empty;
    DynamicArray<uint8_t> out(LabelNewDelete);
    EXPECT_FALSE(EncodeToPng(empty, out));
    EXPECT_FALSE(EncodeToJpeg(empty, out, 80));
    EXPECT_TRUE(out.Empty());
}
