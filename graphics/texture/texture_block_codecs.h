#pragma once
// The glue between texture pixel blocks and the two block codecs: crunched streams turned
// into plain DXT blocks before upload or pixel access, and RGBA32 levels compressed into
// DXT1 or DXT5 blocks.

#include <cstdint>

#include "core/memory/memory_label.h"
#include "graphics/image/texture_format.h"

// Decompresses a crunched stream into one buffer holding every image with its full mip chain,
// image after image (the TextureImageData layout), allocated 16-byte aligned under label; the
// caller frees it with the same label. On success size holds the buffer's bytes and format
// the DXT format (10, 11 or 12). The stream must describe exactly this texture: equal width
// and height, imageCount images, at least levelCount levels. Null after one error report
// otherwise: invalid crunched data, a level that does not decompress (or lies past level
// 16), or a context lost by the end.
uint8_t* UnpackCrunchedToDXT(const void* data, uint32_t& size, TextureFormatCode& format, int32_t levelCount,
                             int32_t width, int32_t height, int32_t imageCount, MemoryLabel label);

// Compresses one RGBA32 level into ceil(width / 4) x ceil(height / 4) blocks, row by row:
// DXT5 (alpha block, then colour block) with alpha, else DXT1. Edge blocks repeat their own
// pixels into the missing columns and rows. quality selects the compressor's mode 1.
void CompressImageDXT(int32_t width, int32_t height, const uint8_t* rgba, uint8_t* destination, bool alpha,
                      bool quality);
