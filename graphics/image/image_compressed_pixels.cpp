// Decoding the blocks under a rectangle of a compressed level for pixel reads.

#include <cstdio>

#include "core/memory/memory_manager.h"
#include "graphics/image/block_decoders.h"
#include "graphics/image/image_pixels.h"
#include "graphics/image/image_pixels_internal.h"

namespace Image {

DecodedRegion DecodeCompressedRegion(const void* data, int32_t width, int32_t height, TextureFormatCode format,
                                     int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight)
{
    // The rectangle is widened to whole 4 x 4 blocks, so x0 and y0 tell where the decoded pixels
    // begin in the level. After a failed allocation the sides are already set, so success shows in
    // pixels and not in them.
    DecodedRegion region;
    const uint32_t blockBytes = BlockDecoders::BlockBytes(format);
    if (blockBytes == 0 || data == nullptr)
        return region;
    // The caller's rectangle must lie inside the level, whose blocks are all the data holds.
    if (x < 0 || y < 0 || blockWidth < 1 || blockHeight < 1 || int64_t(x) + blockWidth > width ||
        int64_t(y) + blockHeight > height) {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "Cannot decode the rectangle (%d, %d) %d x %d of a %d x %d compressed level", int(x), int(y),
                      int(blockWidth), int(blockHeight), int(width), int(height));
        ImagePixelRules::ReportPixelError(message);
        return region;
    }
    // In a level 12 wide, x 5 and blockWidth 6 give x0 4 and width (11 - 4 + 3) & ~3 = 8. At the
    // edge of a level 10 wide, x 9 and blockWidth 1 give pixels 8 to 11, past the level but inside
    // its last block.
    region.x0 = x & ~3;
    region.y0 = y & ~3;
    region.width = int32_t(((int64_t(x) + blockWidth - region.x0) + 3) & ~int64_t(3));
    region.height = int32_t(((int64_t(y) + blockHeight - region.y0) + 3) & ~int64_t(3));
    region.isFloat = format == 24;
    // Output format and pixel size must change together, as both the allocation and the row
    // offsets rely on pixelBytes.
    const TextureFormatCode outputFormat = region.isFloat ? 20 : 4;
    const size_t pixelBytes = region.isFloat ? 16 : 4;
    region.pixels = static_cast<uint8_t*>(
        MemAlloc(size_t(region.width) * size_t(region.height) * pixelBytes, 16, LabelTempThread, 0));
    if (region.pixels == nullptr)
        return region;
    // Rounded up, since a partly covered last block is stored whole. With 3 blocks per row, x0 4
    // and y0 8 start at block 2 * 3 + 1 = 7.
    const int64_t blocksPerRow = (int64_t(width) + 3) / 4;
    const auto* blocks = static_cast<const uint8_t*>(data);
    for (int32_t row = 0; row < region.height; row += 4) {
        const int64_t blockRow = (region.y0 + row) / 4;
        const uint8_t* source = blocks + (blockRow * blocksPerRow + region.x0 / 4) * blockBytes;
        DecodeBlocks(format, outputFormat, region.width, 4, source, region.width,
                     region.pixels + size_t(row) * size_t(region.width) * pixelBytes);
    }
    return region;
}

void FreeDecodedRegion(DecodedRegion& region)
{
    MemFree(region.pixels, LabelTempThread);
    region.pixels = nullptr;
}

}  // namespace Image
