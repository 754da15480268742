// Image views: the validity rule, sub-rectangles, owned buffers and pixel runs.

#include "graphics/image/image_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/memory_manager.h"
#include "tests/support/report_capture.h"

namespace {

TEST(ImageReference, InitKeepsDataOnlyForShapesImageViewsAccept)
{
    struct Case {
        int32_t width;
        int32_t height;
        TextureFormatCode format;
        bool keeps;
    };
    const Case cases[] = {
        {4, 4, 9, false},  {4, 4, 10, false}, {4, 4, 12, false},  {4, 4, 22, false},  {4, 4, 24, false},
        {4, 4, 0, false},  {0, 4, 4, false},  {4, -1, 4, false},  {4, 4, 21, true},   {4, 4, 1000, true},
        {1, 1, 1, true},   {4, 4, 8, true},   {4, 4, 13, true},   {4, 4, 23, true},   {4, 4, 999, false},
    };
    uint8_t pixels[4] = {};
    for (const Case& c : cases) {
        ImageReference image;
        image.Init(c.width, c.height, 7, c.format, pixels);
        EXPECT_EQ(image.data != nullptr, c.keeps) << c.width << " x " << c.height << " format " << c.format;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.rowBytes, 7);
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(ImageReference::IsValidImage(c.width, c.height, c.format), c.keeps);
    }
}

TEST(ImageReference, SubImageClipsToTheImage)
{
    uint8_t pixels[8 * 8 * 4] = {};
    ImageReference image;
    image.Init(8, 8, 32, 4, pixels);
    struct Case {
        int32_t x, y, width, height;
        int32_t expectedWidth, expectedHeight;
        int32_t originX, originY;  // -1: null data
    };
    const Case cases[] = {
        {-3, 0, 4, 4, 4, 4, 0, 0},         // a negative origin moves to 0 without shortening
        {6, 6, 4, 4, 2, 2, 6, 6},
        {9, 0, 2, 2, 0, 2, -1, -1},        // beyond the right edge: empty
        {2, 1, INT32_MAX, 3, 6, 3, 2, 1},  // x + width passes the 32-bit range
        {1, 1, -2, 3, 0, 3, -1, -1},
    };
    for (const Case& c : cases) {
        const ImageReference view = image.SubImage(c.x, c.y, c.width, c.height);
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.width << ", " << c.height);
        EXPECT_EQ(view.width, c.expectedWidth);
        EXPECT_EQ(view.height, c.expectedHeight);
        EXPECT_EQ(view.rowBytes, 32);
        EXPECT_EQ(view.format, 4);
        if (c.originX < 0)
            EXPECT_EQ(view.data, nullptr);
        else
            EXPECT_EQ(view.data, pixels + c.originY * 32 + c.originX * 4);
    }

    ImageReference empty;
    empty.Init(8, 8, 32, 10, pixels);
    const ImageReference view = empty.SubImage(0, 0, 4, 4);
    EXPECT_EQ(view.format, 10);
    EXPECT_EQ(view.width, 0);
    EXPECT_EQ(view.height, 0);
    EXPECT_EQ(view.rowBytes, 0);
    EXPECT_EQ(view.data, nullptr);
}

TEST(ImageReference, OwnedBuffersAreAlignedAndPadded)
{
    ImageReference image;
    image.Reset(5, 3, 3);
    ASSERT_NE(image.data, nullptr);
    EXPECT_EQ(image.rowBytes, 15);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.data) % 16, 0u);
    const uint8_t zeros[ImageReference::PaddingBytes] = {};
    EXPECT_EQ(std::memcmp(image.data + 45, zeros, sizeof(zeros)), 0);
    ImageReference::FreePixels(image.data);

    struct Case {
        int32_t width, height;
        TextureFormatCode format;
        int32_t rowBytes;
    };
    // Shapes that get no buffer; a row past the 32-bit field is one of them.
    const Case refused[] = {{0, 3, 4, 0}, {4, 4, 10, 0}, {4, 0, 4, 16}, {INT32_MAX, 1, 4, 0}, {1 << 29, 1, 20, 0}};
    for (const Case& c : refused) {
        ImageReference none;
        none.Reset(c.width, c.height, c.format);
        EXPECT_EQ(none.data, nullptr) << c.width << " x " << c.height << " format " << c.format;
        EXPECT_EQ(none.rowBytes, c.rowBytes);
        EXPECT_EQ(none.width, c.width);
    }
}

TEST(ImageReference, ReallocateKeepsTheBufferOnlyWhenItIsLargeEnough)
{
    struct Case {
        int32_t width, height;
        TextureFormatCode format;
        bool exact;
        bool keeps;
    };
    // The starting image is 4 x 4 in format 4: 4 x 16 + 4 = 68 bytes of requirement.
    const Case cases[] = {
        {4, 4, 4, true, true},
        {8, 2, 4, true, true},     // 2 x 32 + 4: the same requirement, another shape
        {2, 2, 4, true, false},    // smaller, but exact asks for equal
        {2, 2, 4, false, true},
        {4, 4, 4, false, true},
        {5, 4, 4, false, false},
        {4, 4, 20, false, false},
        {2, 2, 20, false, false},  // 2 x 32 + 16 = 80: larger, though fewer pixels
        {4, 4, 1, false, true},    // 4 x 4 + 1: a narrower format fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " format " << c.format
                                        << (c.exact ? " exact" : ""));
        ImageReference image;
        image.Reset(4, 4, 4);
        uint8_t* const before = image.data;
        // The whole starting buffer, its padding too: a new buffer's padding is zeroed.
        constexpr size_t StartingBytes = 64 + ImageReference::PaddingBytes;
        std::memset(before, 0x5A, StartingBytes);
        image.Reallocate(c.width, c.height, c.format, c.exact);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.rowBytes, c.width * int32_t(TextureFormat::BytesPerPixel(c.format)));
        ASSERT_NE(image.data, nullptr);
        const size_t pixelBytes = size_t(image.rowBytes) * size_t(image.height);
        if (c.keeps) {
            // The same buffer, untouched.
            EXPECT_EQ(image.data, before);
            EXPECT_EQ(std::vector<uint8_t>(image.data, image.data + StartingBytes),
                      std::vector<uint8_t>(StartingBytes, 0x5A));
        } else {
            // A new owned buffer of the new shape: large enough, aligned, its padding zeroed. (A
            // freed block may come back at the same address, so the address tells nothing.)
            const AllocatorBase* owner = MemoryManager::Get().FindOwner(image.data);
            ASSERT_NE(owner, nullptr);
            EXPECT_GE(owner->GetPtrSize(image.data), pixelBytes + ImageReference::PaddingBytes);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(image.data) % 16, 0u);
            EXPECT_EQ(std::vector<uint8_t>(image.data + pixelBytes, image.data + pixelBytes + ImageReference::PaddingBytes),
                      std::vector<uint8_t>(ImageReference::PaddingBytes, 0));
        }
        ImageReference::FreePixels(image.data);
    }
}

TEST(ImageReference, ReallocateNeverLeavesAnEmptyImageOrKeepsPixelsOfAnInvalidShape)
{
    // An image whose compressed shape left it without data, though its requirement is large.
    uint8_t pixels[64] = {};
    ImageReference image;
    image.Init(16, 16, 64, 10, pixels);
    ASSERT_EQ(image.data, nullptr);
    image.Reallocate(2, 2, 4, false);
    ASSERT_NE(image.data, nullptr);
    EXPECT_NE(image.data, pixels);

    // A smaller but invalid shape frees the buffer instead of keeping pixels for it.
    image.Reallocate(0, 2, 4, false);
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(image.width, 0);
    image.Reallocate(3, 1, 10, false);
    EXPECT_EQ(image.data, nullptr);
}

TEST(ImageReference, PixelRunsCopyWithinOneFormatAndConvertBetweenFormats)
{
    uint8_t bytes[16];
    for (int index = 0; index < 16; ++index)
        bytes[index] = uint8_t(index);
    // Overlapping runs of one format move like memmove.
    ConvertPixelRun(bytes, 7, bytes + 2, 7, 3);
    const uint8_t moved[16] = {0, 1, 0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(std::memcmp(bytes, moved, 16), 0);

    uint8_t destination[8] = {};
    ConvertPixelRun(bytes, 4, destination, 5, 2);
    const uint8_t reordered[8] = {1, 0, 1, 0, 5, 2, 3, 4};
    EXPECT_EQ(std::memcmp(destination, reordered, 8), 0);

    // A pair without a converter is refused and leaves the destination as it was.
    ReportCapture reports;
    uint8_t untouchedRun[8] = {};
    ConvertPixelRun(bytes, 4, untouchedRun, 21, 2);
    EXPECT_EQ(reports.Count(), 1u);
    const uint8_t untouched[8] = {};
    EXPECT_EQ(std::memcmp(untouchedRun, untouched, 8), 0);
}

}  // namespace
