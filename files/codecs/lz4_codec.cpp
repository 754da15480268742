/*
 * Runs one-call LZ4 block coding for both interfaces, checking sizes before they are narrowed to
 * int for the library.
 */
#include "files/codecs/lz4_codec.h"

#include <lz4.h>

namespace {

// Both LZ4 calls take int sizes.
constexpr size_t Lz4SizeLimit = 0x7FFFFFFF;

}  // namespace

// Incompressible input can grow by one byte per 255 plus a fixed 16: 1000 bytes give 1000 + 3 + 16
// = 1019.
uint32_t Lz4Compressor::GetBound(uint32_t size) const
{
    if (size > MaxInputSize)
        return 0;
    return size + size / 255 + 16;
}

// Sizes at or above the limit answer false with dstSize untouched; a failure inside LZ4 sets it to
// 0.
bool Lz4Compressor::Compress(const void* src, size_t srcSize, void* dst, size_t& dstSize, int32_t)
{
    if (srcSize >= Lz4SizeLimit || dstSize >= Lz4SizeLimit)
        return false;
    const int result = LZ4_compress_default(static_cast<const char*>(src), static_cast<char*>(dst), int(srcSize),
                                            int(dstSize));
    dstSize = result > 0 ? size_t(result) : 0;
    return result > 0;
}

bool Lz4Compressor::BeginStream(void*&, int32_t) { return false; }

void Lz4Compressor::EndStream(void*) {}

bool Lz4Compressor::CompressStream(void*, const void*, size_t&, void*, size_t&, bool) { return false; }

bool Lz4Decompressor::Decompress(const void* src, size_t& srcSize, void* dst, size_t& dstSize)
{
    if (srcSize >= Lz4SizeLimit || dstSize >= Lz4SizeLimit)
        return false;
    const int result = LZ4_decompress_safe(static_cast<const char*>(src), static_cast<char*>(dst), int(srcSize),
                                           int(dstSize));
    // A negative result means malformed input or too little room; a block that decodes to 0 bytes
    // also answers false.
    dstSize = result > 0 ? size_t(result) : 0;
    return result > 0;
}

bool Lz4Decompressor::BeginStream(void*&) { return false; }

void Lz4Decompressor::EndStream(void*) {}

bool Lz4Decompressor::DecompressStream(void*, const void*, size_t&, void*, size_t&, bool) { return false; }
