// Image slots: the generator's pixels in every layout from a texture's pixels, black without a
// texture, refused requests, and reuse of a slot for a request of its size and layout.

#include "graphics/generated/image_slot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds the raw bytes a generator request consists of. Bytes not set here stay zero, so a test
// can later compare the whole request with the copy in the slot's descriptor.
std::vector<uint8_t> Request(int32_t width, int32_t height, uint8_t layout, uint8_t extra = 0)
{
    std::vector<uint8_t> request(GeneratorLayout::RequestBytes, 0);
    std::memcpy(&request[GeneratorLayout::RequestWidth], &width, 4);
    std::memcpy(&request[GeneratorLayout::RequestHeight], &height, 4);
    request[GeneratorLayout::RequestLayout] = layout;
    request[GeneratorLayout::RequestExtra] = extra;
    return request;
}

// Fills the engine image as the read-back of a texture of one colour would.
void Paint(ImageSlot& slot, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // The image's own format decides how much of the colour is copied: a format of three bytes per
    // pixel takes r, g and b and drops a.
    const uint32_t bytes = ImageBuffer::BytesPerPixel(slot.image->Format());
    for (int64_t y = 0; y < slot.height; ++y) {
        for (int64_t x = 0; x < slot.width; ++x) {
            uint8_t* pixel = slot.image->Pixel(x, y);
            const uint8_t colour[4] = {r, g, b, a};
            std::memcpy(pixel, colour, bytes);
        }
    }
}

std::vector<uint8_t> Handed(const ImageSlot& slot, uint32_t bytesPerPixel)
{
    // Reads through the descriptor, not the slot's buffer, so a test sees the pixels the generator
    // would be given. They are taken as one run without gaps between rows.
    const uint8_t* pixels = slot.DescriptorPixels();
    return std::vector<uint8_t>(pixels, pixels + slot.PixelCount() * bytesPerPixel);
}

TEST(ImageSlotTest, EveryLayoutGetsItsConversionOfTheTexture)
{
    struct Case {
        uint8_t layout;
        uint8_t r, g, b;
        std::vector<uint8_t> firstPixel;
    };
    // Paint adds an alpha of 40 in each case, which shows up in layouts 0 and 16 alone. Grey
    // rounds down: 10 + 20 + 31 = 61 gives 20. In the 16-bit colour layouts 128 x 257 = 0x8080, so
    // both bytes of a channel are equal.
    const Case cases[] = {
        {0, 10, 20, 30, {10, 20, 30, 40}},
        {8, 10, 20, 30, {10, 20, 30}},
        {12, 255, 255, 255, {255}},              // grey 8 bits of white
        {12, 10, 20, 31, {20}},                  // (10 + 20 + 31) / 3
        {28, 255, 255, 255, {0x00, 0xFF}},       // grey 16 bits of white: 65280
        {16, 1, 128, 255, {1, 1, 128, 128, 255, 255, 40, 40}},  // v x 257
        {24, 1, 128, 255, {1, 1, 128, 128, 255, 255}},
    };
    for (const Case& c : cases) {
        ImageSlot slot;
        ImageLayoutInfo info;
        // Width and height differ so that swapping them would show, and the extra byte is 7
        // because 0 is what an unset byte holds.
        const std::vector<uint8_t> request = Request(3, 2, c.layout, 7);
        // Prepare has to come first: Paint writes into the image it sets up, and the conversion
        // needs the layout info it fills in.
        ASSERT_EQ(slot.Prepare(request.data(), info), ImageSlotResult::Ready) << int(c.layout);
        Paint(slot, c.r, c.g, c.b, 40);
        slot.ConvertPixels(info);
        const std::vector<uint8_t> pixels = Handed(slot, info.bytesPerPixel);
        EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + ptrdiff_t(c.firstPixel.size())), c.firstPixel)
            << int(c.layout);
        // The image has one colour, so the last pixel must equal the first; a conversion that
        // stops short fails here.
        EXPECT_EQ(std::vector<uint8_t>(pixels.end() - ptrdiff_t(c.firstPixel.size()), pixels.end()), c.firstPixel)
            << int(c.layout) << ", last pixel";
        uint16_t width = 0;
        std::memcpy(&width, slot.descriptor + GeneratorLayout::DescriptorWidth, 2);
        EXPECT_EQ(width, 3);
        EXPECT_EQ(slot.descriptor[GeneratorLayout::DescriptorLayout], c.layout);
        EXPECT_EQ(slot.descriptor[GeneratorLayout::DescriptorExtra], 7);
        EXPECT_EQ(std::memcmp(slot.descriptor + GeneratorLayout::DescriptorRequest, request.data(), request.size()), 0);

        // Without a texture: black in every layout.
        slot.FillBlack(info);
        // The slot still holds converted, non-zero pixels at this point, so a fill that skipped
        // bytes would be noticed. Alpha is expected to be 0 as well.
        for (const uint8_t byte : Handed(slot, info.bytesPerPixel))
            ASSERT_EQ(byte, 0) << int(c.layout);
    }
}

TEST(ImageSlotTest, RequestsOfUnknownLayoutsOrSizesAreRefused)
{
    struct Case {
        int32_t width, height;
        uint8_t layout;
        ImageSlotResult expected;
    };
    // The descriptor keeps the width in two bytes. 65535 is the largest that fits, while 65536
    // would wrap to 0.
    const Case cases[] = {
        {4, 4, 4, ImageSlotResult::UnknownLayout},
        {4, 4, 20, ImageSlotResult::UnknownLayout},
        {0, 4, 0, ImageSlotResult::BadSize},
        {4, -1, 0, ImageSlotResult::BadSize},
        {65536, 1, 0, ImageSlotResult::BadSize},
        {65535, 1, 0, ImageSlotResult::Ready},
    };
    for (const Case& c : cases) {
        ImageSlot slot;
        ImageLayoutInfo info;
        // The temporary request lives until the end of this statement, long enough for the call;
        // its pointer must not be kept beyond that.
        EXPECT_EQ(slot.Prepare(Request(c.width, c.height, c.layout).data(), info), c.expected)
            << c.width << " x " << c.height << ", layout " << int(c.layout);
        if (c.expected != ImageSlotResult::Ready) {
            EXPECT_EQ(slot.image, nullptr);
        }
    }
}

TEST(ImageSlotTest, ARequestOfTheSameSizeAndLayoutReusesTheSlotAndCopiesStartEmpty)
{
    ImageSlot slot;
    slot.textureId = 12;
    ImageLayoutInfo info;
    ASSERT_EQ(slot.Prepare(Request(4, 4, 28).data(), info), ImageSlotResult::Ready);
    const uint8_t* buffer = slot.ownedBuffer;
    EXPECT_EQ(slot.Prepare(Request(4, 4, 28).data(), info), ImageSlotResult::Reused);
    EXPECT_EQ(slot.ownedBuffer, buffer);
    // The size is unchanged, so the layout alone must rule out reuse. This call also leaves layout
    // 12 in the descriptor, which the copy below is checked for.
    EXPECT_EQ(slot.Prepare(Request(4, 4, 12).data(), info), ImageSlotResult::Ready) << "another layout";

    // A copy takes the texture id and the descriptor's layout but neither image nor buffer, so the
    // buffer keeps a single owner. Its descriptor must not lead to the original's pixels either.
    ImageSlot copy(slot);
    EXPECT_EQ(copy.textureId, 12);
    EXPECT_EQ(copy.image, nullptr);
    EXPECT_EQ(copy.ownedBuffer, nullptr);
    EXPECT_EQ(copy.DescriptorPixels(), nullptr);
    EXPECT_EQ(copy.descriptor[GeneratorLayout::DescriptorLayout], 12);
}

}  // namespace
