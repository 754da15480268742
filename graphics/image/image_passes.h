#pragma once
// Whole-image passes: in-place mip chains of 2D and volume images, edge extension of an image
// whose valid content is smaller than its buffer, copies of block-compressed data into larger
// block images (with the DXT1-to-DXT5 widening), and the rebuilding of two-channel normal
// maps.
//
// The block copies take their buffer sizes in bytes and do nothing, after an error report,
// when the blocks they would read or write do not fit them. No state; any thread.

#include <cstddef>
#include <cstdint>

#include "graphics/image/image_reference.h"

// Fills levels 1 to n - 1 behind level 0 in place (levels back to back, each w x bpp x h x d
// bytes). Zero sides warn; formats image views refuse leave the chain untouched.
void GenerateMipChain(uint8_t* pixels, int32_t width, int32_t height, int32_t depth, TextureFormatCode format);

// Repeats column validWidth - 1 and row validHeight - 1 into the rest of the image. The valid
// sides must lie in [1, image side]; others are refused with a report.
void PadEdges(const ImageReference& image, int32_t validWidth, int32_t validHeight);

// Block side and block bytes of a compressed format as the block copies count them.
int32_t CompressedBlockSide(TextureFormatCode format);
uint32_t CompressedBlockBytes(TextureFormatCode format);
// Bytes of a tightly packed level of blocks.
uint64_t CompressedLevelBytes(TextureFormatCode format, int32_t width, int32_t height);

// Copies the source blocks into the top-left of a larger block image; with zeroFill the rest
// of the destination is cleared. False (after a report) when a size does not fit.
bool CopyCompressedBlocks(TextureFormatCode format, const uint8_t* source, size_t sourceBytes, int32_t sourceWidth,
                          int32_t sourceHeight, uint8_t* destination, size_t destinationBytes,
                          int32_t destinationWidth, int32_t destinationHeight, bool zeroFill);

// Widens DXT1 blocks into DXT5 blocks with an opaque alpha block, into a destination of
// ceil(destinationWidth / 4) blocks per row. Returns that row pitch in bytes, 0 when refused.
uint32_t ExpandDXT1ToDXT5(const uint8_t* source, size_t sourceBytes, int32_t sourceWidth, int32_t sourceHeight,
                          uint8_t* destination, size_t destinationBytes, int32_t destinationWidth);

// For normal maps kept with X in alpha and Y in green: (a, g, z, 255) with z rebuilt.
void UnpackNormalMapPixels(uint8_t* rgba, size_t count);
void UnpackNormalMap(const ImageReference& image);
