#pragma once
// ImageBuffer: an owned rectangle of pixels in one of the two formats that screen captures
// use, format 4 (four bytes per pixel: red, green, blue, alpha) as the device reads the back
// buffer, and format 3 (three bytes: red, green, blue) as the PNG is written. The pixels live
// in one owned pixel buffer of the image views (ImageReference::AllocatePixelBytes): row
// bytes x height plus 16 zero bytes after the last pixel, under label 8.
//
// Sizes are 64-bit: a capture at factor 16 reaches gigabytes. An image above
// MaximumPixelBytes is refused (Allocate answers false) rather than letting the allocation
// fail, which would end the process. One thread at a time; the owner frees it.

#include <cstdint>

#include "graphics/image/image_reference.h"

enum class ImageFormat : int32_t {
    RGB24 = 3,
    RGBA32 = 4,
};

class ImageBuffer {
public:
    static constexpr uint64_t MaximumPixelBytes = 512ull * 1024 * 1024;
    static constexpr uint32_t PaddingBytes = ImageReference::PaddingBytes;

    ImageBuffer() = default;
    ~ImageBuffer() { Free(); }
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    static uint32_t BytesPerPixel(ImageFormat format) { return format == ImageFormat::RGB24 ? 3 : 4; }

    // A width x height image of the format (pixels not cleared); false, with no image, for a
    // size of 0, one above the cap, or an allocation that failed.
    bool Allocate(int64_t width, int64_t height, ImageFormat format);
    void Free();

    // Format 4 to format 3 in place: each pixel drops its alpha, rows stay packed.
    void ConvertToRGB24();

    uint8_t* Pixel(int64_t x, int64_t y) { return data + uint64_t(y) * rowBytes + uint64_t(x) * BytesPerPixel(format); }
    const uint8_t* Pixel(int64_t x, int64_t y) const
    {
        return data + uint64_t(y) * rowBytes + uint64_t(x) * BytesPerPixel(format);
    }

    int64_t Width() const { return width; }
    int64_t Height() const { return height; }
    uint64_t RowBytes() const { return rowBytes; }
    ImageFormat Format() const { return format; }
    uint8_t* Data() { return data; }
    const uint8_t* Data() const { return data; }

private:
    int64_t width = 0;
    int64_t height = 0;
    uint64_t rowBytes = 0;
    ImageFormat format = ImageFormat::RGBA32;
    uint8_t* data = nullptr;
};
