/*
 * Holds the CPU pixels of a texture as one allocation, image after image, each with its chain of
 * mip levels. Create builds a block and CopyConstruct duplicates one; both go through
 * AllocateBytes and hand back null rather than a block that lacks the bytes it was meant to have.
 * GetImage and LevelOffset then turn an image and a mip into a place in that allocation. The
 * object is reference counted, and its destructor frees the bytes under the label they were
 * allocated with.
 */
#include "graphics/texture/texture_image_data.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/memory/memory_manager.h"
#include "graphics/image/image_reference.h"

namespace {

// Pixel bytes are read four lanes wide.
constexpr uint32_t PixelAlignment = 16;

}  // namespace

// Extra room of one pixel after the last image, for example 4 bytes for a 4-byte format; block
// formats get none.
uint32_t TextureImageData::SlackBytes(TextureFormatCode format)
{
    if (TextureFormat::IsCompressed(format) || TextureFormat::IsCrunched(format))
        return 0;
    return TextureFormat::BytesPerPixel(format);
}

TextureImageData::TextureImageData(MemoryLabel blockLabel, MemoryLabel bytesLabel, int32_t blockWidth,
                                   int32_t blockHeight, TextureFormatCode blockFormat, uint32_t blockImageSize,
                                   int32_t blockImageCount, int32_t blockMipCount)
    : RefCountedObject(blockLabel),
      dataLabel(bytesLabel),
      width(blockWidth),
      height(blockHeight),
      format(blockFormat),
      imageSize(blockImageSize),
      imageCount(blockImageCount),
      mipCount(blockMipCount)
{
}

TextureImageData::TextureImageData(const TextureImageData& other)
    : RefCountedObject(other),
      dataLabel(other.dataLabel),
      width(other.width),
      height(other.height),
      format(other.format),
      imageSize(other.imageSize),
      imageCount(other.imageCount),
      mipCount(other.mipCount)
{
    // A constructor cannot return failure, so a failed allocation shows only as missing bytes,
    // which CopyConstruct looks for.
    if (other.bytes != nullptr && AllocateBytes(other.allocatedBytes))
        std::memcpy(bytes, other.bytes, allocatedBytes);
}

TextureImageData::~TextureImageData() { MemFree(bytes, dataLabel); }

bool TextureImageData::AllocateBytes(uint64_t count)
{
    // The stored count has 32 bits, so a larger request is refused instead of truncated. It is
    // recorded only after the allocation succeeded.
    if (count == 0 || count > UINT32_MAX)
        return false;
    bytes = static_cast<uint8_t*>(MemAlloc(size_t(count), PixelAlignment, dataLabel, 0));
    if (bytes == nullptr)
        return false;
    allocatedBytes = uint32_t(count);
    return true;
}

TextureImageData* TextureImageData::Create(MemoryLabel dataLabel, int32_t width, int32_t height,
                                           TextureFormatCode format, uint32_t imageSize, int32_t imageCount,
                                           int32_t mipCount, bool fill, bool allocate)
{
    TextureImageData* block = CreateRefCounted<TextureImageData>(BlockLabel, dataLabel, width, height, format,
                                                                 imageSize, imageCount, mipCount);
    if (block == nullptr || !allocate)
        return block;
    // Two images of 64 bytes at 4 bytes per pixel need 2 * 64 + 4 = 132. A negative image count is
    // treated as 0, since converting it directly would give a huge number.
    const uint64_t count = uint64_t(imageSize) * uint64_t(imageCount < 0 ? 0 : imageCount) + SlackBytes(format);
    if (!block->AllocateBytes(count)) {
        // Releasing drops the reference from creation, so the caller has nothing to clean up after
        // null.
        block->Release();
        return nullptr;
    }
    if (fill)
        std::memset(block->bytes, FillByte, block->allocatedBytes);
    return block;
}

TextureImageData* TextureImageData::CopyConstruct(const TextureImageData& source)
{
    void* storage = MemAlloc(sizeof(TextureImageData), BlockAlignment, BlockLabel, 0);
    if (storage == nullptr)
        return nullptr;
    TextureImageData* copy = new (storage) TextureImageData(source);
    // Tells a source that had no bytes, whose copy is complete without any, from a copy whose
    // allocation failed.
    if (source.bytes != nullptr && copy->bytes == nullptr) {
        copy->Release();
        return nullptr;
    }
    return copy;
}

uint64_t TextureImageData::LevelOffset(int32_t image, int32_t mip) const
{
    // With images of 84 bytes, a 4 x 4 chain at 4 bytes per pixel, image 1 mip 1 starts at 84 + 64
    // = 148.
    return uint64_t(image) * imageSize + TextureFormat::TotalSizeInBytes64(width, height, format, mip);
}

bool TextureImageData::GetImage(ImageReference& out, int32_t image, int32_t mip)
{
    // Level shifts stop below 31 bits whatever a stored mip count claims.
    if (bytes == nullptr || TextureFormat::IsCompressed(format) || image < 0 || image >= imageCount || mip < 0 ||
        mip >= mipCount || mip > 30)
        return false;
    const int32_t levelWidth = std::max(width >> mip, 1);
    const int32_t levelHeight = std::max(height >> mip, 1);
    const uint64_t rowBytes = uint64_t(levelWidth) * TextureFormat::BytesPerPixel(format);
    const uint64_t offset = LevelOffset(image, mip);
    // Checks the level's end against the real allocation, so stored sizes that do not agree with
    // it yield false and leave out untouched. The row limit is there because the view takes its
    // row size as a signed 32-bit value.
    if (rowBytes == 0 || rowBytes > uint64_t(INT32_MAX) || offset + rowBytes * uint64_t(levelHeight) > allocatedBytes)
        return false;
    out.Init(levelWidth, levelHeight, int32_t(rowBytes), format, bytes + offset);
    return true;
}

uint32_t TextureImageData::LevelSize(int32_t mip) const
{
    return TextureFormat::MipLevelSizeInBytes(width, height, format, mip);
}
