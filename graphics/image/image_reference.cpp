/*
 * Keeps the shape fields and the pixel pointer of an image in step while it is described,
 * allocated, reshaped or clipped. Init, Reset and Reallocate each pass the new shape through
 * IsValidImage before data may become non-null, and SubImage builds its view through Init. Owned
 * memory comes from AllocatePixelBytes and goes back through FreePixels, both under PixelLabel.
 * ConvertPixelRun wraps two raw runs as one-row images to reach Convert.
 */
#include "graphics/image/image_reference.h"

#include <algorithm>
#include <cstring>

#include "core/memory/memory_manager.h"

namespace {

// Packed row bytes of a shape; -1 when the row does not fit the 32-bit field.
int64_t PackedRowBytes(int32_t width, TextureFormatCode format)
{
    const uint64_t bytes = TextureFormat::RowBytes64(width, format);
    return bytes > uint64_t(INT32_MAX) ? -1 : int64_t(bytes);
}

// What a shape needs of an owned buffer, as Reallocate compares it.
int64_t Requirement(int32_t height, int32_t rowBytes, TextureFormatCode format)
{
    // The pixel size is part of the sum, so equal byte counts can still differ: 64 x 64 at 4 bytes
    // gives 16388, 256 x 64 at 1 byte gives 16385.
    return int64_t(height) * rowBytes + int64_t(TextureFormat::BytesPerPixel(format));
}

}  // namespace

bool ImageReference::IsValidImage(int32_t width, int32_t height, TextureFormatCode format)
{
    if (width <= 0 || height <= 0)
        return false;
    // Block-compressed formats such as 10 to 12 fail here, since addressing by x and BytesPerPixel
    // needs whole pixels.
    return (format >= 1 && format <= 8) || (format >= 13 && format <= 21) || format == 23 ||
           format == TextureFormat::ImageViewABGR;
}

void ImageReference::Init(int32_t newWidth, int32_t newHeight, int32_t newRowBytes, TextureFormatCode newFormat,
                          void* newData)
{
    format = newFormat;
    width = newWidth;
    height = newHeight;
    rowBytes = newRowBytes;
    // A rejected shape is still stored, but newData is dropped without being freed, so the caller
    // must keep its own pointer.
    data = IsValidImage(newWidth, newHeight, newFormat) ? static_cast<uint8_t*>(newData) : nullptr;
}

uint8_t* ImageReference::AllocatePixelBytes(uint64_t pixelBytes, uint32_t options)
{
    auto* block = static_cast<uint8_t*>(MemAlloc(size_t(pixelBytes + PaddingBytes), 16, PixelLabel, options));
    if (block != nullptr)
        std::memset(block + pixelBytes, 0, PaddingBytes);
    return block;
}

uint8_t* ImageReference::AllocatePixels(int32_t newRowBytes, int32_t newHeight)
{
    // Checked before the casts below, which would turn a negative value into a huge unsigned one.
    if (newRowBytes < 0 || newHeight < 0)
        return nullptr;
    return AllocatePixelBytes(uint64_t(newRowBytes) * uint64_t(newHeight), 0);
}

void ImageReference::FreePixels(uint8_t* pixels)
{
    if (pixels != nullptr)
        MemFree(pixels, PixelLabel);
}

void ImageReference::Reset(int32_t newWidth, int32_t newHeight, TextureFormatCode newFormat)
{
    const int64_t packed = PackedRowBytes(newWidth, newFormat);
    format = newFormat;
    width = newWidth;
    height = newHeight;
    rowBytes = packed < 0 ? 0 : int32_t(packed);
    // A failed allocation also leaves null here, with the requested shape already stored.
    data = packed >= 0 && IsValidImage(newWidth, newHeight, newFormat) ? AllocatePixels(rowBytes, newHeight) : nullptr;
}

void ImageReference::Reallocate(int32_t newWidth, int32_t newHeight, TextureFormatCode newFormat, bool exact)
{
    const int64_t packed = PackedRowBytes(newWidth, newFormat);
    const int32_t newRowBytes = packed < 0 ? 0 : int32_t(packed);
    // Taken before the fields are overwritten. It measures the current shape, not the original
    // allocation, so growing back after a kept shrink allocates again.
    const int64_t oldRequirement = Requirement(height, rowBytes, format);
    const int64_t newRequirement = Requirement(newHeight, newRowBytes, newFormat);
    const bool valid = packed >= 0 && IsValidImage(newWidth, newHeight, newFormat);
    const bool fits = exact ? oldRequirement == newRequirement : oldRequirement >= newRequirement;
    format = newFormat;
    width = newWidth;
    height = newHeight;
    rowBytes = newRowBytes;
    // A kept buffer must hold pixels: an empty image gets a new one, an invalid shape none,
    // so that the invariant on data holds after every call.
    if (fits && valid && data != nullptr)
        return;
    // Freed before allocating, so the two buffers never coexist; the old pixels are lost even if
    // the allocation fails.
    FreePixels(data);
    data = valid ? AllocatePixels(newRowBytes, newHeight) : nullptr;
}

ImageReference ImageReference::SubImage(int32_t x, int32_t y, int32_t subWidth, int32_t subHeight) const
{
    ImageReference view;
    view.format = format;
    if (data == nullptr)
        return view;
    // 64 bits: x + width may pass INT32_MAX.
    const int64_t left = x < 0 ? 0 : std::min(x, width);
    const int64_t top = y < 0 ? 0 : std::min(y, height);
    // With width 100, x 90 and subWidth 20 this gives min(110, 100) - 90 = 10. An origin at or
    // past the edge gives 0, and Init then stores null.
    const int64_t clippedWidth = std::max<int64_t>(std::min<int64_t>(left + subWidth, width) - left, 0);
    const int64_t clippedHeight = std::max<int64_t>(std::min<int64_t>(top + subHeight, height) - top, 0);
    uint8_t* origin = data + top * rowBytes + left * int64_t(TextureFormat::BytesPerPixel(format));
    // The parent's row bytes are kept, so each step down skips the pixels outside the view.
    view.Init(int32_t(clippedWidth), int32_t(clippedHeight), rowBytes, format, origin);
    return view;
}

void ConvertPixelRun(const void* source, TextureFormatCode sourceFormat, void* destination,
                     TextureFormatCode destinationFormat, int32_t count)
{
    if (count <= 0 || source == nullptr || destination == nullptr)
        return;
    if (sourceFormat == destinationFormat) {
        if (source != destination)
            std::memmove(destination, source, size_t(count) * TextureFormat::BytesPerPixel(sourceFormat));
        return;
    }
    ImageReference from, to;
    // Row bytes of 0 suffice because only row 0 exists.
    from.Init(count, 1, 0, sourceFormat, const_cast<void*>(source));
    to.Init(count, 1, 0, destinationFormat, destination);
    ImageReference::Convert(from, to, 0);
}
