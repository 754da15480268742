#pragma once
// Software decoders of the seven block-compressed formats: DXT1 (10), DXT3 (11), DXT5 (12),
// BC6H (24, the unsigned variant), BC7 (25), BC4 (26) and BC5 (27). Blocks cover 4 x 4
// pixels, stored block row by block row; a level of w x h pixels has ceil(w / 4) x
// ceil(h / 4) blocks, and the decoders write whole blocks, so the destination needs room for
// ceil(w / 4) x 4 columns and ceil(h / 4) x 4 rows at its pitch.
//
// Output: ColorRGBA32 bytes (r, g, b, a) for every format, except that BC6H writes four
// halves for output format 17 and four floats for 20. BC4 gives (v, 0, 0, 0) and BC5
// (r, g, 0, 0).
//
// Malformed blocks never fail and never read past their 16 bytes: a BC7 block without a mode
// bit is transparent black, a BC6H block with a reserved mode opaque black.
//
// Pure functions over caller buffers; any thread.

#include <cstddef>
#include <cstdint>

#include "graphics/image/texture_format.h"

namespace BlockDecoders {

constexpr int32_t BlockSide = 4;

// Bytes of one block of a decodable format; 0 for any other.
uint32_t BlockBytes(TextureFormatCode format);
bool CanDecode(TextureFormatCode format);

// Reads count bits (up to 8, least significant first) at bitPosition and advances it; count
// 0 returns 0. Bits past the block's 16 bytes read as 0.
uint32_t ReadBlockBits(const uint8_t* block, uint32_t& bitPosition, uint32_t count);

// One block into 16 pixels, row-major.
void DecodeDXT1Block(const uint8_t* block, uint8_t* rgba);
void DecodeDXT3Block(const uint8_t* block, uint8_t* rgba);
void DecodeDXT5Block(const uint8_t* block, uint8_t* rgba);
void DecodeBC4Block(const uint8_t* block, uint8_t* rgba);
void DecodeBC5Block(const uint8_t* block, uint8_t* rgba);
void DecodeBC7Block(const uint8_t* block, uint8_t* rgba);
// Half bits of red, green and blue per pixel (alpha is 1.0).
void DecodeBC6HBlock(const uint8_t* block, uint16_t* rgb);

}  // namespace BlockDecoders

// Decodes a level; false (nothing written) for a format without a decoder. pitch is counted
// in destination pixels.
bool DecodeBlocks(TextureFormatCode format, TextureFormatCode outputFormat, int32_t width, int32_t height,
                  const void* source, int32_t pitch, void* destination);
// The same call in the argument order of the texture code; the level and destination height
// are not used.
bool DecodeImageBlocks(TextureFormatCode format, TextureFormatCode outputFormat, int32_t width, int32_t height,
                       int32_t mipLevel, const void* source, int32_t pitch, int32_t destinationHeight,
                       void* destination);
