#pragma once
// In-place passes over an image view driven by the format's layout record instead of
// per-format code: filling selected channels with one colour, and flipping rows.

#include <cstdint>

#include "graphics/image/image_reference.h"

// Moves a value held in a source bit field into a destination field so that the top bits of
// the two fields line up: ((v >> right) << left) & effectiveMask.
struct ChannelMaskMapping {
    uint32_t left = 0;
    uint32_t right = 0;
    uint32_t sourceWidth = 0;
    uint32_t effectiveMask = 0;
    uint32_t destinationMask = 0;

    static ChannelMaskMapping Build(uint32_t sourceMask, uint32_t destinationMask);
    uint32_t Apply(uint32_t value) const { return ((value >> right) << left) & effectiveMask; }
};

namespace ImageFill {

// colour: bytes red, green, blue, alpha; flags bit 0 the colour channels, bit 1 alpha.
void FillChannels(const ImageReference& image, const uint8_t colour[4], uint32_t flags);

}  // namespace ImageFill

namespace ImageFlip {

void FlipVertically(const ImageReference& image);

}  // namespace ImageFlip
