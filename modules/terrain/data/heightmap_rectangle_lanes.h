#pragma once
// The heightmap's rectangle read: x-major 16-bit samples into z-major normalised heights. The
// result is written band by band of eight rows, in address order, so that a fresh result is
// first touched page after page rather than across all its pages at once; the samples of a band
// come in 8 x 8 tiles, transposed eight lanes wide where the processor has AVX2. Each height is
// float(sample) / Heightmap::SampleNormaliser, the same bits on either path.

#include <cstdint>

namespace HeightmapLanes {

// out[j * outRowLength + i] = float(columns[i * columnLength + j]) / SampleNormaliser for
// i < xCount and j < zCount; nothing else in out is written.
void ReadHeightRows(const int16_t* columns, int64_t columnLength, int32_t xCount, int32_t zCount, float* out,
                    int64_t outRowLength);

}  // namespace HeightmapLanes
