#pragma once
// The image steps that turn a rendered albedo or emission image into a library input: the
// read-back's byte order fixed, gaps between charts filled by dilation, and 2 x 2 box
// reduction. Texels are four bytes with the coverage (alpha) in the fourth.

#include <cstdint>

#include "core/containers/dynamic_array.h"

// A texel is filled when more than this many of its 3 x 3 neighbours are covered.
constexpr float DilationFillThreshold = 0.5f;

// The memory the steps work in. A caller that runs them often keeps one, so that its buffers
// are taken and touched once rather than at every call; they grow to the largest image seen.
class GIInputWorkBuffers {
public:
    explicit GIInputWorkBuffers(MemoryLabel label);

    // Room for an image of width x height texels; false when the memory is refused.
    bool Prepare(int32_t width, int32_t height);

    // Two images the passes write in turn.
    DynamicArray<uint8_t> images[2];
    // Per row, one bit per texel that has coverage, with a clear bit before the first texel;
    // and in the same form the texels a pass can fill.
    DynamicArray<uint64_t> coverage;
    DynamicArray<uint64_t> fillable;
    // Four rows of each texel's share of a fill (colour times coverage, and the coverage), one
    // empty texel at either end: three about the row being filled and one that stays zero.
    DynamicArray<float> shares;
};

// (b0, b1, b2, b3) -> (b1, b2, b3, b0) for every texel, in place.
void ARGBToRGBA(uint8_t* texels, int32_t width, int32_t height);

// One dilation pass from source into target (different buffers of width x height texels):
// covered texels are copied; an uncovered one becomes the coverage-weighted mean of its covered
// 3 x 3 neighbours (only those of its own chart when chart ids are given), or stays as it was
// when too few are covered. False (target untouched) when the work memory is refused.
bool DilateOnce(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, const int32_t* chartIds);

// In place: each output texel is the floor of the mean of its 2 x 2 source block; rows are
// packed at width / 2. Width and height are even.
void DownsampleBox2x2(uint8_t* texels, int32_t width, int32_t height);

// Without post-processing the image is copied to out; otherwise dilated (passes times) and
// reduced (levels times), and the result (width >> levels by height >> levels) copied to out.
// False, with out untouched, when the work memory is refused.
bool PostProcessGIInput(const uint8_t* image, int32_t width, int32_t height, uint8_t* out, int32_t levels,
                        int32_t passes, bool postProcess, const int32_t* chartIds, GIInputWorkBuffers& work);
// The same in work memory of its own (temporary memory, given back on return).
bool PostProcessGIInput(const uint8_t* image, int32_t width, int32_t height, uint8_t* out, int32_t levels,
                        int32_t passes, bool postProcess, const int32_t* chartIds);
