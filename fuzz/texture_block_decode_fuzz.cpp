// Fuzz target of the software block decoders and the compressed pixel reads over them.
//
// Input: byte 0 picks one of the seven decodable formats (modulo 7); bytes 1 and 2 are the
// level's width and height, each modulo 64, plus 1; the rest are the blocks, copied into a
// buffer of exactly the level's block bytes (zero-padded when the input is short). The level
// is decoded by DecodeBlocks into a destination of exactly the whole-block size, then read
// back whole through Image::GetPixels32 and at one pixel through Image::GetPixel.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_log_capture.h"
#include "graphics/image/block_decoders.h"
#include "graphics/image/image_pixels.h"
#include "math/half_float.h"

namespace {

constexpr TextureFormatCode Formats[7] = {10, 11, 12, 24, 25, 26, 27};
constexpr size_t HeaderSize = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    BuildHalfFloatTables();
    if (size < HeaderSize)
        return 0;
    const TextureFormatCode format = Formats[data[0] % 7];
    const int32_t width = data[1] % 64 + 1, height = data[2] % 64 + 1;
    const int32_t columns = (width + 3) / 4, rows = (height + 3) / 4;
    const size_t blockBytes = size_t(columns) * size_t(rows) * BlockDecoders::BlockBytes(format);
    std::vector<uint8_t> blocks(blockBytes, 0);
    std::memcpy(blocks.data(), data + HeaderSize, std::min(blockBytes, size - HeaderSize));

    // Exact sizes: the sanitizers see any write past the whole blocks or read past the level.
    const size_t pixelBytes = format == 24 ? 16 : 4;
    std::vector<uint8_t> decoded(size_t(columns) * 4 * size_t(rows) * 4 * pixelBytes);
    if (!DecodeBlocks(format, format == 24 ? 20 : 4, width, height, blocks.data(), columns * 4, decoded.data()))
        __builtin_trap();
    std::vector<ColorRGBA32> read(size_t(width) * size_t(height));
    if (!Image::GetPixels32(blocks.data(), width, height, format, 0, 0, width, height, read.data()))
        __builtin_trap();
    // The whole read agrees with the decode for the 8-bit formats.
    if (format != 24)
        for (int32_t y = 0; y < height; ++y)
            if (std::memcmp(read.data() + size_t(y) * size_t(width), decoded.data() + size_t(y) * columns * 16,
                            size_t(width) * 4) != 0)
                __builtin_trap();
    (void)Image::GetPixel(blocks.data(), width, height, format, false, width - 1 + data[1], height + data[2]);
    return 0;
}
