#pragma once
// ImageReference: the one description of a rectangle of pixels in memory {format, width,
// height, row bytes, data}. Textures hand out references to their mip levels, the image
// coders and blitters read and fill them, and capture code builds them over its own buffers.
//
// Invariant: data is non-null only when the shape passes IsValidImage; every function that
// sets a shape stores null otherwise, and a reference with null data is an empty image.
//
// Ownership is by convention, not by type: a reference never frees what it points at unless
// the buffer is an owned one, made by AllocatePixels (row bytes x height + PaddingBytes,
// 16-byte aligned, under PixelLabel, the padding zeroed, the pixels not cleared). Whoever
// made an owned buffer frees it with FreePixels; Reallocate does so for the buffer it
// replaces. Views over texture data or caller buffers are never freed through the reference.
//
// Sizes: row bytes x height is computed in 64 bits; a row that does not fit the 32-bit row
// bytes field leaves the image empty. No state; callers serialise access to one image.

#include <cstdint>

#include "core/memory/memory_label.h"
#include "graphics/image/texture_format.h"

struct ImageReference {
    static constexpr MemoryLabel PixelLabel = MemoryLabel::LabelNewDelete;
    static constexpr uint32_t PaddingBytes = 16;

    TextureFormatCode format = TextureFormat::None;
    int32_t width = 0;
    int32_t height = 0;
    // Bytes from one row to the next, row y + 1 at the higher address; 0 is allowed for a
    // one-row view.
    int32_t rowBytes = 0;
    // Pixel (0, 0); pixel (x, y) is at data + y x rowBytes + x x BytesPerPixel(format).
    uint8_t* data = nullptr;

    // Width and height above 0 and a format image views accept: 1 to 8, 13 to 21, 23 and 1000.
    static bool IsValidImage(int32_t width, int32_t height, TextureFormatCode format);

    // Stores the shape; data only when the shape is valid.
    void Init(int32_t width, int32_t height, int32_t rowBytes, TextureFormatCode format, void* data);

    // An owned buffer of rowBytes x height pixel bytes; null for a negative size, or (after
    // a report from MemAlloc) for one past its size limit.
    static uint8_t* AllocatePixels(int32_t rowBytes, int32_t height);
    // The same for a byte count already computed; options are MemAlloc's.
    static uint8_t* AllocatePixelBytes(uint64_t pixelBytes, uint32_t options);
    static void FreePixels(uint8_t* pixels);

    // The shape with packed rows and a new owned buffer when the shape is valid, null data
    // otherwise. The previous buffer is not freed.
    void Reset(int32_t width, int32_t height, TextureFormatCode format);
    // The shape with packed rows, keeping the owned buffer when it is large enough (exact:
    // when the requirement is the same), else freeing it and allocating a new one. An empty
    // image, or one whose new shape is not valid, never keeps a buffer.
    void Reallocate(int32_t width, int32_t height, TextureFormatCode format, bool exact);

    // A view of the rectangle clipped to the image; a negative x or y moves the origin to 0
    // without shortening the size. An empty image gives an empty view of its format.
    ImageReference SubImage(int32_t x, int32_t y, int32_t width, int32_t height) const;

    // ---- Whole-image operations (each does nothing when an image involved has null data) ----

    // Mode 0 copies or converts the overlap; 1 and 2 scale the whole source onto the whole
    // destination with nearest or bilinear sampling.
    static void Convert(const ImageReference& source, const ImageReference& destination, int32_t mode);
    // Modes 0 to 2 as Convert; 3 resamples with the resampling library's filters.
    static void BlitWithMode(const ImageReference& destination, const ImageReference& source, int32_t mode);
    // The source into the destination with its pixel (0, 0) at (x, y), clipped on all sides.
    static void BlitAt(const ImageReference& destination, int32_t x, int32_t y, const ImageReference& source);
    // Resamples through a format the library takes; equal sizes only convert.
    static void BlitResampled(const ImageReference& source, const ImageReference& destination, bool sRGB);

    // This image reshaped to other's shape (Reallocate) and other converted into it.
    void CopyFrom(const ImageReference& other, bool exact);
    // A new owned buffer of the given shape filled from other (BlitWithMode, modes 0 to 3),
    // then this image's old buffer freed and the new one adopted. other may be this image.
    void ReformatFrom(const ImageReference& other, int32_t newWidth, int32_t newHeight, TextureFormatCode newFormat,
                      int32_t mode);
    // ReformatFrom this image itself when the shape changes.
    void Reformat(int32_t newWidth, int32_t newHeight, TextureFormatCode newFormat, int32_t mode);
    // An owned image of the shape; with data, a view of it converted in (mode 0).
    void ConstructFromData(int32_t newWidth, int32_t newHeight, int32_t sourceRowBytes, TextureFormatCode newFormat,
                           const void* source);

    // Sets the colour channels (mask bit 0) and/or alpha (bit 1) of every pixel; colour is
    // bytes red, green, blue, alpha. Half and float formats are refused with an error.
    void FillChannels(const uint8_t colour[4], uint32_t channelMask) const;
    // Row 0 with row height - 1, and so on, in place.
    void FlipVertically() const;
};

// Copies a run of count pixels between formats. Equal formats copy the bytes (the runs may
// overlap); different formats convert through one-row views with mode 0.
void ConvertPixelRun(const void* source, TextureFormatCode sourceFormat, void* destination,
                     TextureFormatCode destinationFormat, int32_t count);
