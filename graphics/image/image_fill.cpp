/*
 * Fills chosen channels of an image with one colour, and turns images upside down in place. A fill
 * works out one packed pixel value and one write mask from the format's channel masks, then runs a
 * loop picked by pixel size that merges the value into every pixel and keeps the bits outside the
 * mask. Channel values reach their places through a mask mapping that lines up the highest bits of
 * two masks. Both operations change the pixels the view points to, not the view.
 */
#include "graphics/image/image_fill.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "core/log/report.h"
#include "graphics/image/image_pixels_internal.h"
#include "graphics/image/pixel_row_converters.h"

namespace {

using ImagePixelRules::Load;
using ImagePixelRules::Store;

// Position of the highest set bit counted from 1, and 0 for zero: 0x07E0 gives 11.
uint32_t BitLength(uint32_t value)
{
    return 32u - uint32_t(std::countl_zero(value));
}

template <class Unit>
void FillMasked(uint8_t* row, int32_t count, uint32_t value, uint32_t keep)
{
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* pixel = row + sizeof(Unit) * size_t(i);
        // The value is OR-ed in unmasked, so it must have no bits inside keep; FillChannels
        // ensures that before calling.
        Store<Unit>(pixel, Unit(value | (keep & Load<Unit>(pixel))));
    }
}

// Three bytes as a little-endian 24-bit number.
void FillMaskedTriples(uint8_t* row, int32_t count, uint32_t value, uint32_t keep)
{
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* pixel = row + 3 * size_t(i);
        // Going byte by byte avoids touching a fourth byte, which belongs to the next pixel or
        // lies past the row.
        const uint32_t old = uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16;
        const uint32_t result = value | (keep & old);
        pixel[0] = uint8_t(result), pixel[1] = uint8_t(result >> 8), pixel[2] = uint8_t(result >> 16);
    }
}

using FillFunction = void (*)(uint8_t*, int32_t, uint32_t, uint32_t);

FillFunction FillFor(uint32_t bytesPerPixel)
{
    switch (bytesPerPixel) {
    case 1: return &FillMasked<uint8_t>;
    case 2: return &FillMasked<uint16_t>;
    case 3: return &FillMaskedTriples;
    case 4: return &FillMasked<uint32_t>;
    // Other pixel sizes have no loop, and FillChannels then leaves the image unchanged.
    default: return nullptr;
    }
}

uint32_t Map(uint32_t value, uint32_t sourceMask, uint32_t destinationMask)
{
    return ChannelMaskMapping::Build(sourceMask, destinationMask).Apply(value);
}

}  // namespace

ChannelMaskMapping ChannelMaskMapping::Build(uint32_t sourceMask, uint32_t destinationMask)
{
    ChannelMaskMapping mapping;
    if (sourceMask == 0 || destinationMask == 0)
        return mapping;
    // Lining up the top bits keeps a channel's most significant part when it narrows. From 0xFF00
    // to 0x07E0 the lengths are 16 and 11, so right is 5, left is 0, and the effective mask is
    // 0x07E0 & 0x07F8 = 0x07E0.
    const int32_t difference = int32_t(BitLength(destinationMask)) - int32_t(BitLength(sourceMask));
    mapping.left = difference >= 1 ? uint32_t(difference) : 0;
    mapping.right = difference >= 1 ? 0 : uint32_t(-difference);
    // The destination bits that shifted source bits can reach: widening 0x0F to 0xFF shifts left
    // by 4 and covers 0xF0.
    mapping.effectiveMask = destinationMask & ((sourceMask >> mapping.right) << mapping.left);
    mapping.destinationMask = destinationMask;
    mapping.sourceWidth = BitLength(sourceMask) - uint32_t(std::countr_zero(sourceMask));
    return mapping;
}

namespace ImageFill {

void FillChannels(const ImageReference& image, const uint8_t colour[4], uint32_t flags)
{
    if (TextureFormat::IsHalf(image.format) || TextureFormat::IsFloat(image.format)) {
        char message[96];
        std::snprintf(message, sizeof(message), "Filling channels does not support format %d", int(image.format));
        Report(message, 0, "", 0, ReportMode::Error, 0, 0, 0);
        return;
    }
    if (image.data == nullptr)
        return;
    const TextureFormatLayout& layout = *TextureFormat::GetLayout(image.format);
    const FillFunction fill = FillFor(TextureFormat::BytesPerPixel(image.format));
    if (fill == nullptr)
        return;
    // Bit 0 of flags selects the colour channels and bit 1 alpha; with neither set, the mask is 0
    // and every pixel keeps its value.
    const bool colourBits = (flags & 1) != 0, alphaBits = (flags & 2) != 0;
    uint32_t writeMask = 0, value = 0;
    // A single-channel layout takes the weighted grey of the colour in place of its three
    // components. Alpha is moved to the top byte to match the source mask it is mapped from.
    if (layout.single.bitCount != 0) {
        writeMask = (colourBits ? layout.single.mask : 0) | (alphaBits ? layout.alpha.mask : 0);
        const uint32_t grey = LuminanceWeights::Grey(colour[0], colour[1], colour[2]);
        value = Map(grey, 0xFF, layout.single.mask) | Map(uint32_t(colour[3]) << 24, 0xFF000000u, layout.alpha.mask);
    } else {
        writeMask = (colourBits ? layout.red.mask | layout.green.mask | layout.blue.mask : 0) |
                    (alphaBits ? layout.alpha.mask : 0);
        // Red sits in the lowest byte whatever the machine's byte order, matching the source masks
        // below: 255, 128, 0, 255 packs to 0xFF0080FF.
        const uint32_t packed =
            uint32_t(colour[0]) | uint32_t(colour[1]) << 8 | uint32_t(colour[2]) << 16 | uint32_t(colour[3]) << 24;
        value = Map(packed, 0xFF, layout.red.mask) | Map(packed, 0xFF00, layout.green.mask) |
                Map(packed, 0xFF0000, layout.blue.mask) | Map(packed, 0xFF000000u, layout.alpha.mask);
    }
    // Drops the channels not selected, which would otherwise be OR-ed over the bits being kept.
    value &= writeMask;
    for (int32_t row = 0; row < image.height; ++row)
        fill(image.data + int64_t(row) * image.rowBytes, image.width, value, ~writeMask);
}

}  // namespace ImageFill

namespace ImageFlip {

// Rows exchange whole: the unit a row is swapped in cannot change the result, so one byte
// swap serves every layout with a per-pixel size; padding beyond the pixels stays.
void FlipVertically(const ImageReference& image)
{
    if (image.width <= 0 || image.height <= 0 || image.data == nullptr)
        return;
    const size_t bytes = size_t(image.width) * TextureFormat::BytesPerPixel(image.format);
    if (bytes == 0)
        return;
    uint8_t* top = image.data;
    uint8_t* bottom = image.data + int64_t(image.height - 1) * image.rowBytes;
    // The pointers close in from both ends. With 5 rows, 0 and 4 then 1 and 3 are swapped, and the
    // middle row stays; with an even count they cross and the loop ends.
    while (top < bottom) {
        std::swap_ranges(top, top + bytes, bottom);
        top += image.rowBytes;
        bottom -= image.rowBytes;
    }
}

}  // namespace ImageFlip

// Const covers the view's own fields; the pixels behind data are still written.
void ImageReference::FillChannels(const uint8_t colour[4], uint32_t channelMask) const
{
    ImageFill::FillChannels(*this, colour, channelMask);
}

void ImageReference::FlipVertically() const
{
    ImageFlip::FlipVertically(*this);
}
