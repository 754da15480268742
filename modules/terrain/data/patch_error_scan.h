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

// One level's block of a scan and where its errors go.
struct LevelBlock {
    int32_t level = 1;
    int32_t patchesPerSide = 1;
    PatchBlock block;
    float* out = nullptr;
};

// One sweep over the sample rows for every level at once, each row read from memory once:
// - levels (1 and above; others are skipped): the level-of-detail errors, for every patch the
//   largest absolute difference between a sample and the bilinear surface of the level's grid
//   cell that holds it, divided by normaliser, into out[pz * patchesPerSide + px];
// - levelZeroBounds, when given: the lowest and highest sample of every level-0 patch (17 x 17
//   samples) divided by normaliser, into out[2 * index] and out[2 * index + 1].
// False, with the outputs untouched, when the row buffers cannot be allocated.
bool ScanPatches(const int16_t* samples, int32_t rowLength, const LevelBlock* levels, int32_t levelCount,
                 const LevelBlock* levelZeroBounds, float normaliser);
