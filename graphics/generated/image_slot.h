#pragma once
// ImageSlot: what an image input of a generated material keeps between the generator's requests
// for its pixels: the bound texture, the pixel descriptor handed to the generator (the
// generator library's layout), the texture's pixels in the engine layout (RGB or RGBA, 8 bits),
// and the buffer of the layouts that are not the engine's own (grey, 16 bits a channel).
//
// A request (GeneratorLayout::Request*) names a size and a layout. Sizes are 64-bit here; a
// side of 0 or less or above 65535, or a layout the library does not define, is refused before
// anything is allocated. A request of the slot's current size and layout reuses its memory.
//
// Conversions (from the engine image, 3 bytes a pixel for grey layouts):
//   grey, 8 bits:    (r + g + b) / 3
//   grey, 16 bits:   ((r + g + b) x 256) / 3, 0 to 65280
//   colour, 16 bits: v x 257 per channel, 0 to 65535
//   colour, 8 bits:  the engine image itself
// 16-bit values are little-endian.
//
// Threads: one generator thread at a time, inside a run of the job copy that owns the slot.

#include <cstdint>

#include "graphics/image_buffer.h"
#include "platform/generator/generator_library.h"

struct ImageLayoutInfo {
    ImageFormat engineFormat = ImageFormat::RGBA32;
    uint32_t bytesPerPixel = 4;  // of the generator's pixels
    bool grey = false;
    bool sixteenBits = false;
};

// False for a layout the generator library does not define.
bool DecodeImageLayout(uint8_t layout, ImageLayoutInfo& info);

enum class ImageSlotResult : int32_t { Ready = 0, Reused = 1, UnknownLayout = 2, BadSize = 3, OutOfMemory = 4 };

struct ImageSlot {
    ImageSlot() = default;
    ~ImageSlot();
    // A copy keeps the texture and the descriptor and starts without image and buffer.
    ImageSlot(const ImageSlot& other);
    ImageSlot& operator=(const ImageSlot& other);

    // Sets the slot up for a request (the descriptor filled, the image and the buffer sized),
    // or finds it already set up for one of that size and layout.
    ImageSlotResult Prepare(const uint8_t* request, ImageLayoutInfo& info);
    // The generator's pixels from the engine image, for the layout Prepare decoded.
    void ConvertPixels(const ImageLayoutInfo& info);
    // Black, transparent pixels in every layout: what an input without a texture gives.
    void FillBlack(const ImageLayoutInfo& info);
    void FreeImages();

    // The pixels the descriptor points at.
    const uint8_t* DescriptorPixels() const;
    uint64_t PixelCount() const { return uint64_t(width) * uint64_t(height); }

    int32_t textureId = 0;
    uint8_t descriptor[GeneratorLayout::DescriptorBytes] = {};
    ImageBuffer* image = nullptr;    // label 77 record, pixels as ImageBuffer keeps them
    uint8_t* ownedBuffer = nullptr;  // label 77, grey and 16-bit layouts
    int64_t width = 0;
    int64_t height = 0;
    uint8_t layout = 0;

private:
    void SetDescriptorPixels(const uint8_t* pixels);
};
