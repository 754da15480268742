#pragma once
// Generated-content cache files: one output image of a generated material, compressed with LZ4,
// in the material's folder of the local file cache.
//
// Layout, little-endian, field by field:
//   0  u32 magic 0xF0000D01     4  u16 width      6  u16 height      8  u8 generator format
//   9  u8 flags                 10 u8 mip count (0: the full chain)  11 u8 reserved (0)
//   12 u32 compressed size c    16 u32 uncompressed size u           20 c bytes, one LZ4 block
// A file is valid when its magic matches and its size is exactly c + 20.
//
// A read trusts nothing it finds: u must equal the image's size for its width, height, mip
// count and the output's active format (computed in 64 bits) before anything is allocated,
// c must fit the bytes LZ4 can make of u, and the block must decode to exactly u bytes.
// Otherwise the read fails, allocating nothing that outlives it, and the caller deletes the
// file and computes the output again.
//
// Threads: any one thread per file.

#include <cstdint>

#include "files/file.h"
#include "graphics/image/texture_format.h"

// One output image in memory; pixels under Label77, owned by whoever holds the record.
struct CachedImage {
    uint8_t* pixels = nullptr;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t format = 0;
    uint8_t flags = 0;
    uint8_t mipCount = 0;

    void FreePixels();
};

namespace CacheFile {

constexpr uint32_t Magic = 0xF0000D01u;
constexpr uint32_t HeaderBytes = 20;

// The magic at the start and a file size of exactly c + 20.
bool CheckHeader(File& file);
// The image of a valid file (CheckHeader holds) into image, its pixels replaced only on
// success; textureFormat is the output's active format, which sizes the pixels. Failures are
// silent.
bool Read(File& file, CachedImage& image, TextureFormatCode textureFormat);
// Writes the image's first uncompressedSize pixel bytes. Failures other than a file that could
// not be written are reported.
bool Write(const CachedImage& image, uint32_t uncompressedSize, File& file);

// The byte size of an image of that size, format and mip count (0: the full chain), as reads
// require and writes store it; 0 when the size has no pixels, saturating at UINT64_MAX.
uint64_t ImageBytes(uint32_t width, uint32_t height, TextureFormatCode textureFormat, uint32_t mipCount);

}  // namespace CacheFile
