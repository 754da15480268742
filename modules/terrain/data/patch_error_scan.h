#pragma once
// The two sweeps of a patch refresh, over raw x-major samples (sample (x, z) at x * rowLength
// + z). Both walk whole rows of samples along z, where the samples lie next to each other,
// and fold each row into a running column result, so the work per sample is a few vector
// operations whatever the level: the per-patch scan ran a three-sample inner loop at level 1
// that did not vectorise.
//
// A block of patches is the patches [pxFirst, pxLast] x [pzFirst, pzLast] of one level; the
// results go to out[pz * patchesPerSide + px], the level's own numbering.

#include <cstdint>

struct PatchBlock {
    int32_t pxFirst = 0;
    int32_t pxLast = -1;
    int32_t pzFirst = 0;
    int32_t pzLast = -1;
    bool Empty() const { return pxLast < pxFirst || pzLast < pzFirst; }
};

// Level-of-detail errors (level 1 and above): for every patch the largest absolute difference
// between a sample and the bilinear surface of the level's grid cell that holds it, divided
// by normaliser. False, with out untouched, when the row buffers cannot be allocated.
bool ScanPatchErrors(const int16_t* samples, int32_t rowLength, int32_t level, int32_t patchesPerSide,
                     const PatchBlock& block, float normaliser, float* out);

// Lowest and highest sample of every level-0 patch (17 x 17 samples) of the block, divided by
// normaliser, into bounds[2 * index] and bounds[2 * index + 1]. False, with bounds untouched,
// when the column buffers cannot be allocated.
bool ScanLevelZeroBounds(const int16_t* samples, int32_t rowLength, int32_t patchesPerSide, const PatchBlock& block,
                         float normaliser, float* bounds);
