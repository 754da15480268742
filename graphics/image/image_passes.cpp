/*
 * Derives new pixels or blocks from ones already in memory: smaller mip levels, repeated edges,
 * larger block images, rebuilt normals. The mip builder walks level by level through one buffer,
 * wrapping each level or slice in a tight view for ImageReference::Convert, and averages pairs of
 * reduced slices when the image has depth. The block copies first turn pixel sizes into block
 * counts, check these against both buffers and only then write. Nothing is kept between calls.
 */
#include "graphics/image/image_passes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "math/half_float.h"

namespace {

void ReportError(const char* message)
{
    Report(message, 0, "", 0, ReportMode::Error, 0, 0, 0);
}

// Averages a second reduced slice into the first, element by element in the format's units.
void AverageSlices(uint8_t* into, const uint8_t* other, size_t bytes, TextureFormatCode format)
{
    // Half bit patterns cannot be averaged as integers, so both values are widened to float and
    // the mean is converted back. The memcpy calls avoid any assumption about the alignment of the
    // slices.
    if (TextureFormat::IsHalf(format)) {
        for (size_t i = 0; i + 2 <= bytes; i += 2) {
            uint16_t a, b;
            std::memcpy(&a, into + i, 2);
            std::memcpy(&b, other + i, 2);
            float fa, fb;
            HalfToFloat(a, fa);
            HalfToFloat(b, fb);
            const uint16_t mean = FloatToHalf((fa + fb) * 0.5f);
            std::memcpy(into + i, &mean, 2);
        }
    } else if (TextureFormat::IsFloat(format)) {
        for (size_t i = 0; i + 4 <= bytes; i += 4) {
            float a, b;
            std::memcpy(&a, into + i, 4);
            std::memcpy(&b, other + i, 4);
            const float mean = (a + b) * 0.5f;
            std::memcpy(into + i, &mean, 4);
        }
    } else {
        // The sum is formed in int, so 255 + 255 does not wrap before the shift. The mean rounds
        // down: 10 and 13 give 11.
        for (size_t i = 0; i < bytes; ++i)
            into[i] = uint8_t((into[i] + other[i]) >> 1);
    }
}

ImageReference View(uint8_t* pixels, int32_t width, int32_t height, TextureFormatCode format)
{
    // The stride is exactly width x bytes per pixel, with no row padding. GenerateMipChain steps
    // between slices and levels by the same sizes, so a padded stride here would make the two
    // disagree.
    ImageReference view;
    view.Init(width, height, width * int32_t(TextureFormat::BytesPerPixel(format)), format, pixels);
    return view;
}

}  // namespace

void GenerateMipChain(uint8_t* pixels, int32_t width, int32_t height, int32_t depth, TextureFormatCode format)
{
    // A zero side is tested before the other conditions because it alone earns a warning; the
    // checks that follow return silently.
    if (width == 0 || height == 0) {
        char message[96];
        std::snprintf(message, sizeof(message), "Cannot build mip levels of an image of %d x %d", int(width),
                      int(height));
        Report(message, 0, "", 0, ReportMode::Warning, 0, 0, 0);
        return;
    }
    if (pixels == nullptr || !ImageReference::IsValidImage(width, height, format) || depth < 1)
        return;
    const size_t bpp = TextureFormat::BytesPerPixel(format);
    // Level 0 is already present, so it is taken off the count and the loop runs once for each
    // level still to be built.
    const int32_t levels = TextureFormat::MipCountForSize(width, height, depth) - 1;
    uint8_t* scratch = nullptr;
    uint8_t* level = pixels;
    for (int32_t i = 0; i < levels; ++i) {
        // Halving rounds down and stops at 1, so a narrow side stays at 1 while the other keeps
        // shrinking: 5 x 2 becomes 2 x 1, then 1 x 1.
        const int32_t nextWidth = std::max(width / 2, 1), nextHeight = std::max(height / 2, 1);
        const int32_t nextDepth = std::max(depth / 2, 1);
        const size_t sliceBytes = size_t(width) * bpp * size_t(height);
        const size_t nextSliceBytes = size_t(nextWidth) * bpp * size_t(nextHeight);
        // The next level starts behind all slices of the current one. For 4 x 4 pixels of 4 bytes
        // and depth 2, a slice takes 64 bytes and the next level starts 128 bytes further on.
        uint8_t* next = level + sliceBytes * size_t(depth);
        if (depth < 2) {
            ImageReference::Convert(View(level, width, height, format), View(next, nextWidth, nextHeight, format), 2);
        } else {
            // Volumes: two slices reduced and averaged into one; an odd last slice is dropped.
            if (scratch == nullptr)
                scratch = static_cast<uint8_t*>(
                    MemAlloc((size_t(nextWidth) * size_t(nextHeight) + 1) * bpp, 16, LabelTempThread, 0));
            // The scratch slice is sized for the first reduced level, the largest one, so later
            // levels reuse it. As depth only shrinks, the allocation happens on the first pass or
            // not at all, and a failure leaves the levels behind level 0 unwritten.
            if (scratch == nullptr)
                return;
            // Slices 2s and 2s + 1 feed target slice s. Depth is at least 2 in this branch, so 2s
            // + 1 stays in range: depth 5 gives two targets, from slices 0 and 1 and slices 2 and
            // 3.
            for (int32_t slice = 0; slice < nextDepth; ++slice) {
                uint8_t* target = next + nextSliceBytes * size_t(slice);
                ImageReference::Convert(View(level + sliceBytes * size_t(2 * slice), width, height, format),
                                        View(target, nextWidth, nextHeight, format), 2);
                ImageReference::Convert(View(level + sliceBytes * size_t(2 * slice + 1), width, height, format),
                                        View(scratch, nextWidth, nextHeight, format), 2);
                AverageSlices(target, scratch, nextSliceBytes, format);
            }
        }
        level = next;
        width = nextWidth, height = nextHeight, depth = nextDepth;
    }
    MemFree(scratch, LabelTempThread);
}

void PadEdges(const ImageReference& image, int32_t validWidth, int32_t validHeight)
{
    if (image.data == nullptr)
        return;
    // The repeated pixels sit at valid side - 1, so a valid side of 0 would read in front of the
    // row or image, and one above the image side would read behind it.
    if (validWidth < 1 || validHeight < 1 || validWidth > image.width || validHeight > image.height) {
        char message[128];
        std::snprintf(message, sizeof(message), "Cannot pad a %d x %d image from a valid area of %d x %d",
                      int(image.width), int(image.height), int(validWidth), int(validHeight));
        ReportError(message);
        return;
    }
    const int64_t bpp = TextureFormat::BytesPerPixel(image.format);
    // Rows are found through the view's own stride, in 64 bits, so rows with padding work and
    // large images do not overflow the offset.
    auto row = [&](int32_t y) { return image.data + int64_t(y) * image.rowBytes; };
    if (bpp > 0)
        for (int32_t y = 0; y < validHeight; ++y)
            for (int32_t x = validWidth; x < image.width; ++x)
                std::memcpy(row(y) + x * bpp, row(y) + (validWidth - 1) * bpp, size_t(bpp));
    // Each lower row is built from the last valid row alone: its valid columns are copied, then
    // its last valid pixel fills the rest. In a 4 x 4 image with a valid area of 3 x 2, rows 2 and
    // 3 take columns 0 to 2 from row 1 and column 3 from pixel (2, 1).
    for (int32_t y = validHeight; y < image.height; ++y) {
        std::memcpy(row(y), row(validHeight - 1), size_t(int64_t(validWidth) * bpp));
        if (bpp > 0)
            for (int32_t x = validWidth; x < image.width; ++x)
                std::memcpy(row(y) + x * bpp, row(validHeight - 1) + (validWidth - 1) * bpp, size_t(bpp));
    }
}

int32_t CompressedBlockSide(TextureFormatCode format)
{
    // Any code not listed counts as 4 x 4, uncompressed ones included; callers must pass a block
    // format for the result to mean anything.
    switch (format) {
    case 49: case 55: return 5;
    case 50: case 56: return 6;
    case 51: case 57: return 8;
    case 52: case 58: return 10;
    case 53: case 59: return 12;
    default: return 4;
    }
}

uint32_t CompressedBlockBytes(TextureFormatCode format)
{
    switch (format) {
    case 10: case 26: case 34: case 35: case 41: case 42: case 45: case 46: return 8;
    default: return 16;
    }
}

uint64_t CompressedLevelBytes(TextureFormatCode format, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const int64_t side = CompressedBlockSide(format);
    // Partly covered blocks count whole. A 10 x 10 level in format 10 has 3 x 3 blocks of 8 bytes,
    // 72 in all; in format 49, with side 5, it has 2 x 2 blocks of 16 bytes, 64 in all.
    return uint64_t((width + side - 1) / side) * uint64_t((height + side - 1) / side) * CompressedBlockBytes(format);
}

bool CopyCompressedBlocks(TextureFormatCode format, const uint8_t* source, size_t sourceBytes, int32_t sourceWidth,
                          int32_t sourceHeight, uint8_t* destination, size_t destinationBytes,
                          int32_t destinationWidth, int32_t destinationHeight, bool zeroFill)
{
    const int64_t side = CompressedBlockSide(format);
    const size_t blockBytes = CompressedBlockBytes(format);
    const int64_t sourceColumns = sourceWidth > 0 ? (sourceWidth + side - 1) / side : 0;
    const int64_t sourceRows = sourceHeight > 0 ? (sourceHeight + side - 1) / side : 0;
    const int64_t destinationColumns = destinationWidth > 0 ? (destinationWidth + side - 1) / side : 0;
    const int64_t destinationRows = destinationHeight > 0 ? (destinationHeight + side - 1) / side : 0;
    // The fit is judged in blocks, not pixels: with side 4, a source 8 wide fits a destination 5
    // wide, as both have two columns. An empty source passes too, but still needs a pointer that
    // is not null.
    if (source == nullptr || destination == nullptr || sourceColumns > destinationColumns ||
        sourceRows > destinationRows || CompressedLevelBytes(format, sourceWidth, sourceHeight) > sourceBytes ||
        CompressedLevelBytes(format, destinationWidth, destinationHeight) > destinationBytes) {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "Cannot copy compressed blocks of %d x %d in format %d into %d x %d: the sizes do not fit",
                      int(sourceWidth), int(sourceHeight), int(format), int(destinationWidth),
                      int(destinationHeight));
        ReportError(message);
        return false;
    }
    const size_t sourcePitch = size_t(sourceColumns) * blockBytes;
    const size_t destinationPitch = size_t(destinationColumns) * blockBytes;
    // Both sides are tightly packed but have different pitches, so the copy goes row by row.
    // Without zeroFill, the destination blocks to the right and below keep their old bytes.
    for (int64_t row = 0; row < sourceRows; ++row) {
        uint8_t* target = destination + size_t(row) * destinationPitch;
        std::memcpy(target, source + size_t(row) * sourcePitch, sourcePitch);
        if (zeroFill)
            std::memset(target + sourcePitch, 0, destinationPitch - sourcePitch);
    }
    if (zeroFill && destinationRows > sourceRows)
        std::memset(destination + size_t(sourceRows) * destinationPitch, 0,
                    size_t(destinationRows - sourceRows) * destinationPitch);
    return true;
}

uint32_t ExpandDXT1ToDXT5(const uint8_t* source, size_t sourceBytes, int32_t sourceWidth, int32_t sourceHeight,
                          uint8_t* destination, size_t destinationBytes, int32_t destinationWidth)
{
    const int64_t columns = sourceWidth > 0 ? (int64_t(sourceWidth) + 3) / 4 : 0;
    const int64_t rows = sourceHeight > 0 ? (int64_t(sourceHeight) + 3) / 4 : 0;
    const int64_t destinationColumns = destinationWidth > 0 ? (int64_t(destinationWidth) + 3) / 4 : 0;
    const uint64_t pitch = uint64_t(destinationColumns) * 16;
    // With no rows the pitch is returned before the pointers are looked at, so null buffers are
    // accepted here. A destination 10 pixels wide has 3 blocks per row and a pitch of 48.
    if (rows == 0)
        return uint32_t(pitch);
    if (source == nullptr || destination == nullptr || columns > destinationColumns ||
        uint64_t(columns * rows * 8) > sourceBytes || pitch * uint64_t(rows) > destinationBytes) {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "Cannot widen DXT1 blocks of %d x %d into a destination %d pixels wide: the sizes do not fit",
                      int(sourceWidth), int(sourceHeight), int(destinationWidth));
        ReportError(message);
        return 0;
    }
    for (int64_t row = 0; row < rows; ++row) {
        for (int64_t column = 0; column < columns; ++column) {
            uint8_t* block = destination + size_t(row) * pitch + size_t(column) * 16;
            // Both alpha end points 255 and every index 7: opaque.
            std::memset(block, 0xFF, 8);
            // A DXT5 block is 8 bytes of alpha followed by 8 bytes of colour, so the DXT1 block
            // moves unchanged into the second half.
            std::memcpy(block + 8, source + size_t(row * columns + column) * 8, 8);
        }
    }
    return uint32_t(pitch);
}

void UnpackNormalMapPixels(uint8_t* rgba, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint8_t* pixel = rgba + 4 * i;
        const float x = float(pixel[3]) / 255.0f * 2.0f - 1.0f;
        const float y = float(pixel[1]) / 255.0f * 2.0f - 1.0f;
        const float radicand = 1.0f - x * x - y * y;
        // A negative radicand gives NaN, which fails the range test as well.
        const float z = std::sqrt(radicand) * 255.0f;
        // With alpha and green both 128, x and y are about 0.004, z comes to about 254.996 and
        // blue is cut to 254. With both 255 the radicand is -1 and blue falls back to 255.
        const int32_t blue = z >= 0.0f && z <= 255.0f ? int32_t(z) : 255;
        // Red must take the old alpha before alpha is overwritten with 255 two lines further down.
        pixel[0] = pixel[3];
        pixel[2] = uint8_t(blue);
        pixel[3] = 255;
    }
}

void UnpackNormalMap(const ImageReference& image)
{
    // The pixel loop assumes four bytes per pixel with alpha last, so other formats are left as
    // they are, without a report.
    if (image.data == nullptr || image.format != 4)
        return;
    for (int32_t y = 0; y < image.height; ++y)
        UnpackNormalMapPixels(image.data + int64_t(y) * image.rowBytes, size_t(image.width));
}
