#include "graphics/image_buffer.h"


#include "graphics/image/image_reference.h"

bool ImageBuffer::Allocate(int64_t newWidth, int64_t newHeight, ImageFormat newFormat)
{
    Free();
    if (newWidth <= 0 || newHeight <= 0)
        return false;
    const uint64_t bytesPerPixel = BytesPerPixel(newFormat);
    // Each factor is below the cap before it is multiplied, so the product cannot wrap.
    if (uint64_t(newWidth) > MaximumPixelBytes / bytesPerPixel ||
        uint64_t(newHeight) > MaximumPixelBytes / (uint64_t(newWidth) * bytesPerPixel))
        return false;
    const uint64_t newRowBytes = uint64_t(newWidth) * bytesPerPixel;
    const uint64_t size = newRowBytes * uint64_t(newHeight);
    // Option 1: a refused allocation answers null instead of ending the process.
    uint8_t* block = ImageReference::AllocatePixelBytes(size, 1);
    if (block == nullptr)
        return false;
    width = newWidth;
    height = newHeight;
    rowBytes = newRowBytes;
    format = newFormat;
    data = block;
    return true;
}

void ImageBuffer::Free()
{
    ImageReference::FreePixels(data);
    data = nullptr;
    width = height = 0;
    rowBytes = 0;
}

void ImageBuffer::ConvertToRGB24()
{
    if (data == nullptr || format != ImageFormat::RGBA32)
        return;
    // Front to back: the destination never passes the source.
    const uint64_t count = uint64_t(width) * uint64_t(height);
    uint8_t* destination = data;
    const uint8_t* source = data;
    for (uint64_t pixel = 0; pixel < count; ++pixel, source += 4, destination += 3) {
        destination[0] = source[0];
        destination[1] = source[1];
        destination[2] = source[2];
    }
    format = ImageFormat::RGB24;
    rowBytes = uint64_t(width) * 3;
}
