/*
 * Turns crunched streams into DXT blocks and compresses RGBA32 pixels into DXT1 or DXT5 blocks.
 * The unpacking path opens a decompression context, checks the stream's own description against
 * the texture the caller expects, sizes one buffer for the full chains of the images, then fills
 * it level by level. The context is closed on each way out, and the buffer is freed on failure.
 * The compressing path keeps no state between calls: it gathers 4 x 4 pixel blocks, pads those at
 * the edges and writes the results one after another.
 */
#include "graphics/texture/texture_block_codecs.h"

#include <stb/stb_dxt.h>

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "platform/crunch/crunch_layer.h"

namespace {

// The loop's own stop: a stream never has more levels than this.
constexpr int32_t LevelLimit = 16;

void ReportCrunchError(const char* message)
{
    ReportAt(message, ReportMode::Error);
}

TextureFormatCode DxtFormatFor(uint32_t crunchFormat, TextureFormatCode unchanged)
{
    // Codes other than 0 to 2 keep the format the caller passed in, so that value then sizes the
    // buffer and is handed back.
    switch (crunchFormat) {
    case 0: return 10;
    case 1: return 11;
    case 2: return 12;
    default: return unchanged;
    }
}

}  // namespace

uint8_t* UnpackCrunchedToDXT(const void* data, uint32_t& size, TextureFormatCode& format, int32_t levelCount,
                             int32_t width, int32_t height, int32_t imageCount, MemoryLabel label)
{
    Crunch::Context* context = Crunch::BeginDecompression(data, size);
    Crunch::TextureInfo info;
    // Set before the query, which receives the record with its size already filled in.
    info.structSize = Crunch::InfoRecordBytes;
    // The query stands first in the chain, so the fields of info are compared only after it
    // succeeded. The stream may hold more levels than asked for, but not fewer.
    const bool matches = Crunch::GetTextureInfo(data, size, info) && imageCount > 0 && levelCount > 0 &&
                         info.width == uint32_t(width) && info.height == uint32_t(height) &&
                         info.faces == uint32_t(imageCount) && info.levels >= uint32_t(levelCount);
    if (!matches) {
        Crunch::EndDecompression(context);
        ReportCrunchError(FormatString("Invalid crunched data for a texture of %d x %d with %d images and %d levels",
                                       width, height, imageCount, levelCount)
                              .c_str());
        return nullptr;
    }
    const TextureFormatCode dxtFormat = DxtFormatFor(info.format, format);
    const uint64_t imageSize = TextureFormat::FullChainSizeInBytes64(width, height, dxtFormat);
    const uint64_t total = imageSize * uint64_t(imageCount);
    // The size is returned in 32 bits, so a larger total is refused here. A null buffer skips the
    // level loop and ends in the failure branch after it.
    uint8_t* buffer = total > UINT32_MAX ? nullptr
                                         : static_cast<uint8_t*>(MemAlloc(size_t(total), 16, label, 0));
    uint32_t levelWidth = uint32_t(width), levelHeight = uint32_t(height);
    for (int32_t level = 0; buffer != nullptr && level < levelCount; ++level) {
        // Each image's destination holds what is left of that image's chain.
        const uint64_t levelOffset = TextureFormat::TotalSizeInBytes64(width, height, dxtFormat, level);
        void* destinations[6] = {};
        uint32_t remaining[6] = {};
        for (int32_t image = 0; image < imageCount && image < 6; ++image) {
            // The clamp keeps the subtraction on the next line from wrapping: an offset past the
            // chain leaves 0 bytes remaining instead of a huge count.
            destinations[image] = buffer + uint64_t(image) * imageSize + std::min(levelOffset, imageSize);
            remaining[image] = uint32_t(imageSize - std::min(levelOffset, imageSize));
        }
        // Pitch is counted in rows of blocks, rounded up: a level 10 wide has (10 + 3) / 4 = 3
        // blocks, which at 8 bytes each gives 24.
        const uint32_t rowPitch = (levelWidth + 3) / 4 * info.bytesPerBlock;
        if (context == nullptr || level >= LevelLimit ||
            !Crunch::DecompressLevel(context, destinations, remaining, uint32_t(imageCount), rowPitch,
                                     uint32_t(level))) {
            MemFree(buffer, label);
            Crunch::EndDecompression(context);
            ReportCrunchError(
                FormatString("Crunched texture data: level %d of %d x %d does not decompress", level, width, height)
                    .c_str());
            return nullptr;
        }
        levelWidth = std::max(levelWidth / 2, 1u);
        levelHeight = std::max(levelHeight / 2, 1u);
    }
    if (context == nullptr || buffer == nullptr) {
        MemFree(buffer, label);
        Crunch::EndDecompression(context);
        ReportCrunchError("Crunched texture data: the decompression context was lost");
        return nullptr;
    }
    Crunch::EndDecompression(context);
    // Written only on success: until here size is still the stream's length, and a failed call
    // leaves the caller's size and format as they were.
    size = uint32_t(total);
    format = dxtFormat;
    return buffer;
}

void CompressImageDXT(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* destination, bool alpha,
                      bool quality)
{
    if (width <= 0 || height <= 0 || rgba == nullptr || destination == nullptr)
        return;
    // The library's tables are constant data: no initialisation, so any thread may compress.
    const size_t blockBytes = alpha ? 16 : 8;
    const int32_t mode = quality ? STB_DXT_DITHER : STB_DXT_NORMAL;
    for (int32_t top = 0; top < height; top += 4) {
        const int32_t rows = std::min(4, height - top);
        for (int32_t left = 0; left < width; left += 4) {
            const int32_t columns = std::min(4, width - left);
            uint8_t block[64];
            for (int32_t y = 0; y < rows; ++y) {
                for (int32_t x = 0; x < 4; ++x) {
                    // Missing columns repeat the block's own: one valid column fills all,
                    // two repeat as 0 1 0 1, three repeat column 1 into column 3.
                    const int32_t column = x < columns ? x : (columns == 3 ? 1 : x % columns);
                    // Block rows are 16 bytes apart, four pixels of 4 bytes. In an image 5 wide
                    // the second block has one valid column, so its four pixels per row all read
                    // column 4.
                    std::memcpy(block + 16 * y + 4 * x,
                                rgba + 4 * (size_t(top + y) * size_t(width) + size_t(left + column)), 4);
                }
            }
            // Missing rows repeat the block's rows from the top.
            for (int32_t y = rows; y < 4; ++y)
                std::memcpy(block + 16 * y, block + 16 * (y - rows), 16);
            // The 64 bytes are complete by now, even at the bottom edge: with 3 valid rows, row 3
            // is a copy of row 0. Output is packed without gaps, so a 5 x 5 image with alpha
            // writes 4 blocks, 64 bytes.
            stb_compress_dxt_block(destination, block, alpha ? 1 : 0, mode);
            destination += blockBytes;
        }
    }
}
