/*
 * Turns a request into a descriptor plus the memory its pixel pointer refers to. Prepare decodes
 * the layout, checks the size and allocates; then either ConvertPixels or FillBlack writes the
 * pixels, using the layout info Prepare returned. The pointer leads to the engine image when its
 * bytes already have the requested form, and to ownedBuffer otherwise. The slot owns both
 * allocations, and copies never share them.
 */
#include "graphics/generated/image_slot.h"

#include <cstring>

#include "core/memory/labelled_new.h"
#include "graphics/generated/grey_pixel_rows.h"

namespace {

// The descriptor stores each side in 16 bits, so this is the largest side that fits.
constexpr int64_t MaximumSide = 0xFFFF;

// The request is a plain byte pointer with no promised alignment, hence the copy.
int32_t LoadI32(const uint8_t* bytes)
{
    int32_t value = 0;
    std::memcpy(&value, bytes, 4);
    return value;
}

}  // namespace

// Grey needs both bits of 0x0C, while 0x08 alone selects RGB24, so a grey layout also gets a
// three-byte engine image. On false, info is left as it was.
bool DecodeImageLayout(uint8_t layout, ImageLayoutInfo& info)
{
    if (!GeneratorLayout::IsKnownImageLayout(layout))
        return false;
    info.sixteenBits = (layout & GeneratorLayout::LayoutSixteenBits) != 0;
    info.grey = (layout & 0x0C) == 0x0C;
    info.engineFormat = (layout & 0x08) != 0 ? ImageFormat::RGB24 : ImageFormat::RGBA32;
    info.bytesPerPixel = GeneratorLayout::LayoutBytesPerPixel(layout);
    return true;
}

ImageSlot::~ImageSlot() { FreeImages(); }

// The copied descriptor still holds the other slot's pixel pointer, which has to be cleared
// because that memory belongs to the other slot. Width, height and image keep their empty
// defaults, so the first Prepare on the copy allocates.
ImageSlot::ImageSlot(const ImageSlot& other) : textureId(other.textureId)
{
    std::memcpy(descriptor, other.descriptor, sizeof(descriptor));
    SetDescriptorPixels(nullptr);
}

ImageSlot& ImageSlot::operator=(const ImageSlot& other)
{
    if (this == &other)
        return *this;
    FreeImages();
    textureId = other.textureId;
    std::memcpy(descriptor, other.descriptor, sizeof(descriptor));
    SetDescriptorPixels(nullptr);
    return *this;
}

void ImageSlot::FreeImages()
{
    DeleteLabelled(image, Label77);
    image = nullptr;
    MemFree(ownedBuffer, Label77);
    ownedBuffer = nullptr;
    width = height = 0;
}

void ImageSlot::SetDescriptorPixels(const uint8_t* pixels)
{
    std::memcpy(descriptor + GeneratorLayout::DescriptorPixels, &pixels, sizeof(pixels));
}

const uint8_t* ImageSlot::DescriptorPixels() const
{
    const uint8_t* pixels = nullptr;
    std::memcpy(&pixels, descriptor + GeneratorLayout::DescriptorPixels, sizeof(pixels));
    return pixels;
}

ImageSlotResult ImageSlot::Prepare(const uint8_t* request, ImageLayoutInfo& info)
{
    const uint8_t requestedLayout = request[GeneratorLayout::RequestLayout];
    if (!DecodeImageLayout(requestedLayout, info))
        return ImageSlotResult::UnknownLayout;
    const int64_t requestedWidth = LoadI32(request + GeneratorLayout::RequestWidth);
    const int64_t requestedHeight = LoadI32(request + GeneratorLayout::RequestHeight);
    if (requestedWidth <= 0 || requestedHeight <= 0 || requestedWidth > MaximumSide || requestedHeight > MaximumSide)
        return ImageSlotResult::BadSize;
    // The info is already filled at this point, so a caller can convert after Reused just as after
    // Ready.
    if (image != nullptr && width == requestedWidth && height == requestedHeight && layout == requestedLayout &&
        image->Format() == info.engineFormat)
        return ImageSlotResult::Reused;

    FreeImages();
    std::memcpy(descriptor + GeneratorLayout::DescriptorRequest, request, GeneratorLayout::RequestBytes);
    const uint16_t shortWidth = uint16_t(requestedWidth);
    const uint16_t shortHeight = uint16_t(requestedHeight);
    std::memcpy(descriptor + GeneratorLayout::DescriptorWidth, &shortWidth, 2);
    std::memcpy(descriptor + GeneratorLayout::DescriptorHeight, &shortHeight, 2);
    descriptor[GeneratorLayout::DescriptorLayout] = requestedLayout;
    descriptor[GeneratorLayout::DescriptorZero] = 0;
    descriptor[GeneratorLayout::DescriptorExtra] = request[GeneratorLayout::RequestExtra];
    // Cleared before anything is allocated, so the out-of-memory returns below leave no pointer to
    // freed pixels.
    SetDescriptorPixels(nullptr);

    image = NewLabelled<ImageBuffer>(Label77);
    if (!image->Allocate(requestedWidth, requestedHeight, info.engineFormat)) {
        FreeImages();
        return ImageSlotResult::OutOfMemory;
    }
    // Set only once the image exists, and before PixelCount below, which multiplies these two.
    width = requestedWidth;
    height = requestedHeight;
    layout = requestedLayout;
    if (info.grey || info.sixteenBits) {
        // The product needs 64 bits: 65535 x 65535 pixels at two bytes each are 8589672450 bytes.
        const uint64_t bytes = PixelCount() * info.bytesPerPixel;
        ownedBuffer = static_cast<uint8_t*>(MemAlloc(bytes, 16, Label77, AllocOptionAllowFailure));
        if (ownedBuffer == nullptr) {
            FreeImages();
            return ImageSlotResult::OutOfMemory;
        }
        SetDescriptorPixels(ownedBuffer);
    } else {
        SetDescriptorPixels(image->Data());
    }
    return ImageSlotResult::Ready;
}

void ImageSlot::ConvertPixels(const ImageLayoutInfo& info)
{
    if (image == nullptr || !(info.grey || info.sixteenBits) || ownedBuffer == nullptr)
        return;
    const uint32_t sourceBytes = ImageBuffer::BytesPerPixel(image->Format());
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* source = image->Pixel(0, y);
        // Target rows are packed without gaps, whereas source rows are located through Pixel, so
        // no assumption is made about the image's row spacing.
        const uint64_t rowStart = uint64_t(y) * uint64_t(width);
        if (info.grey && !info.sixteenBits && sourceBytes == 3) {
            GreyRowFromRgb(source, ownedBuffer + rowStart, width);
        } else if (info.grey && !info.sixteenBits) {
            uint8_t* target = ownedBuffer + rowStart;
            for (int64_t x = 0; x < width; ++x, source += sourceBytes)
                target[x] = uint8_t((uint32_t(source[0]) + source[1] + source[2]) / 3);
        } else if (info.grey) {
            uint8_t* target = ownedBuffer + rowStart * 2;
            for (int64_t x = 0; x < width; ++x, source += sourceBytes) {
                // Multiplying before dividing keeps the fraction that the 8-bit form drops. For
                // 10, 20, 31 the sum is 61 and 61 x 256 / 3 is 5205, or 0x1455, stored as 0x55
                // then 0x14; the 8-bit result would be 20, or 0x14.
                const uint32_t value = ((uint32_t(source[0]) + source[1] + source[2]) * 256) / 3;
                target[2 * x] = uint8_t(value);
                target[2 * x + 1] = uint8_t(value >> 8);
            }
        } else {
            // The loop below runs over channels, not pixels, and relies on the engine image having
            // one byte for each of them. A channel of 200 becomes 0xC8C8, or 51400.
            const uint32_t channels = info.bytesPerPixel / 2;
            uint8_t* target = ownedBuffer + rowStart * info.bytesPerPixel;
            const uint64_t count = uint64_t(width) * channels;
            // v x 257 is v in both bytes.
            for (uint64_t i = 0; i < count; ++i) {
                target[2 * i] = source[i];
                target[2 * i + 1] = source[i];
            }
        }
    }
}

void ImageSlot::FillBlack(const ImageLayoutInfo& info)
{
    if (image == nullptr)
        return;
    // The image is cleared row by row through Pixel, the packed buffer in one call. Layouts
    // without a buffer need only the first.
    for (int64_t y = 0; y < height; ++y)
        std::memset(image->Pixel(0, y), 0, uint64_t(width) * ImageBuffer::BytesPerPixel(image->Format()));
    if (ownedBuffer != nullptr)
        std::memset(ownedBuffer, 0, PixelCount() * info.bytesPerPixel);
}
