/*
 * Stores one generated image as a 20-byte header followed by a single LZ4 block, and restores it.
 * Header fields are packed and unpacked byte by byte, so neither struct padding nor the host's
 * byte order reaches the file. Read builds its result in a local record and hands the pixels over
 * as the last step, while Write compresses into a temporary block before it touches the file.
 * ImageBytes gives the uncompressed size that Read demands.
 */
#include "graphics/generated/cache_file.h"

#include <cstring>
#include <string>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "files/codecs/lz4_codec.h"

// Clears the pointer so the record no longer refers to the freed block; size, format and flags
// keep their values.
void CachedImage::FreePixels()
{
    MemFree(pixels, Label77);
    pixels = nullptr;
}

namespace {

uint32_t LoadU32(const uint8_t* bytes)
{
    // Each byte is widened to unsigned first, because shifting a promoted int by 24 could reach
    // the sign bit. The bytes 01 0D 00 F0 give 0xF0000D01.
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

void StoreU32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

// A temporary block that frees itself.
struct TemporaryBlock {
    // A failed allocation leaves bytes null instead of aborting, so users must test it before use.
    explicit TemporaryBlock(size_t size) : bytes(static_cast<uint8_t*>(MemAlloc(size, 16, LabelTempThread, AllocOptionAllowFailure))) {}
    ~TemporaryBlock() { MemFree(bytes, LabelTempThread); }
    // A copy would free the same block twice.
    TemporaryBlock(const TemporaryBlock&) = delete;
    TemporaryBlock& operator=(const TemporaryBlock&) = delete;
    uint8_t* bytes;
};

}  // namespace

namespace CacheFile {

uint64_t ImageBytes(uint32_t width, uint32_t height, TextureFormatCode textureFormat, uint32_t mipCount)
{
    // The header keeps each side in 16 bits, so 65535 is the largest side that can be stored.
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF)
        return 0;
    const int32_t mips = mipCount != 0 ? int32_t(mipCount) : TextureFormat::MipCountForSize(int32_t(width), int32_t(height), 1);
    return TextureFormat::TotalSizeInBytes64(int32_t(width), int32_t(height), textureFormat, mips);
}

bool CheckHeader(File& file)
{
    uint8_t magic[4];
    uint8_t compressed[4];
    // Offset 12 holds the compressed size: a stored 100 requires a file of 120 bytes. A file too
    // short for either field fails here.
    if (file.ReadAt(0, magic, 4) != 4 || file.ReadAt(12, compressed, 4) != 4)
        return false;
    return LoadU32(magic) == Magic && file.GetSize() == uint64_t(LoadU32(compressed)) + HeaderBytes;
}

bool Read(File& file, CachedImage& image, TextureFormatCode textureFormat)
{
    uint8_t header[HeaderBytes];
    if (file.ReadAt(0, header, HeaderBytes) != HeaderBytes || LoadU32(header) != Magic)
        return false;
    // Everything is gathered here, so an early return leaves the caller's image untouched.
    CachedImage read;
    // Low byte first: 00 04 gives 1024.
    read.width = uint16_t(header[4] | (header[5] << 8));
    read.height = uint16_t(header[6] | (header[7] << 8));
    read.format = header[8];
    read.flags = header[9];
    read.mipCount = header[10];
    const uint32_t compressedSize = LoadU32(header + 12);
    const uint32_t uncompressedSize = LoadU32(header + 16);
    if (compressedSize == 0 || uncompressedSize == 0)
        return false;
    // The sizes are checked against each other and the image before anything is allocated.
    if (uint64_t(uncompressedSize) != ImageBytes(read.width, read.height, textureFormat, read.mipCount))
        return false;
    if (file.GetSize() != uint64_t(compressedSize) + HeaderBytes)
        return false;
    // No block that LZ4 makes from this many bytes exceeds the bound, so a larger compressed size
    // is refused before allocating.
    Lz4Compressor bound;
    if (uncompressedSize > Lz4Compressor::MaxInputSize || compressedSize > bound.GetBound(uncompressedSize))
        return false;
    TemporaryBlock block(compressedSize);
    if (block.bytes == nullptr || file.ReadAt(HeaderBytes, block.bytes, compressedSize) != compressedSize)
        return false;
    read.pixels = static_cast<uint8_t*>(MemAlloc(uncompressedSize, 16, Label77, AllocOptionAllowFailure));
    if (read.pixels == nullptr)
        return false;
    Lz4Decompressor decoder;
    size_t sourceSize = compressedSize;
    size_t decodedSize = uncompressedSize;
    if (!decoder.Decompress(block.bytes, sourceSize, read.pixels, decodedSize) || decodedSize != uncompressedSize) {
        // CachedImage has no destructor, so this path must free the pixels itself; the temporary
        // block goes on its own.
        read.FreePixels();
        return false;
    }
    // The old pixels go first, since the assignment copies only the pointer and would lose them.
    // Ownership then passes to image.
    image.FreePixels();
    image = read;
    return true;
}

bool Write(const CachedImage& image, uint32_t uncompressedSize, File& file)
{
    Lz4Compressor compressor;
    // LZ4's bound is 0 for input beyond its limit, which the next test turns into a failure.
    const uint32_t bound = compressor.GetBound(uncompressedSize);
    if (image.pixels == nullptr || uncompressedSize == 0 || bound == 0) {
        ReportAt("A generated image has no pixels to cache", ReportMode::Error);
        return false;
    }
    TemporaryBlock block(bound);
    if (block.bytes == nullptr) {
        const std::string message = "No memory to compress a generated image of " + std::to_string(uncompressedSize) + " bytes";
        ReportAt(message.c_str(), ReportMode::Error);
        return false;
    }
    // Goes in as the block's capacity and comes back as the bytes produced, which the header
    // records.
    size_t compressedSize = bound;
    if (!compressor.Compress(image.pixels, uncompressedSize, block.bytes, compressedSize, 0) || compressedSize == 0) {
        ReportAt("Compressing a generated image for the cache failed", ReportMode::Error);
        return false;
    }
    // Zeroing also sets the reserved byte 11, which nothing below fills.
    uint8_t header[HeaderBytes] = {};
    StoreU32(header, Magic);
    header[4] = uint8_t(image.width);
    header[5] = uint8_t(image.width >> 8);
    header[6] = uint8_t(image.height);
    header[7] = uint8_t(image.height >> 8);
    header[8] = image.format;
    header[9] = image.flags;
    header[10] = image.mipCount;
    StoreU32(header + 12, uint32_t(compressedSize));
    StoreU32(header + 16, uncompressedSize);
    if (!file.Write(header, HeaderBytes) || !file.Write(block.bytes, compressedSize)) {
        ReportAt("Writing a generated image to the cache failed", ReportMode::Error);
        return false;
    }
    return true;
}

}  // namespace CacheFile
