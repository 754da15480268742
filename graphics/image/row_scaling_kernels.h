#pragma once
// Row scaling kernels: one destination row of a rescaled image from one or two source rows,
// walking the source in 16.16 fixed point (p = xStart + i x xStep, column p >> 16). Nearest
// kernels copy the pixel at the column; bilinear kernels blend it with the next column and
// the same two pixels of the lower row. A position whose 16-bit fraction is 0 reads no
// neighbour column, so the last pixel of an enlargement (which lands exactly on the last
// source column) never reads past the row.
//
// Byte kernels blend with the top w bits of the fractions (w = 8 for byte channels, 5 for
// 565, 4 for 4444), truncating at every step; float kernels blend in single precision; half
// kernels widen exactly, blend as floats and narrow with the truncating FloatToHalf.

#include "graphics/image/pixel_row_job.h"
#include "graphics/image/texture_format.h"

namespace RowScalingKernels {

// By bytes per pixel, 1 to 4; null for any other size.
PixelRowFunction Nearest(uint32_t bytesPerPixel);
// By byte-family member (the grey byte included); null outside the family.
PixelRowFunction ByteBilinear(TextureFormatCode format);
// By float-family member; null outside the family.
PixelRowFunction FloatBilinear(TextureFormatCode format);

// The plain per-channel form of the 32-bit byte kernel, beside which the vector form is
// tested.
void Bilinear32Scalar(const PixelRowJob& job);

}  // namespace RowScalingKernels
