// The images of an upload for textures that do not fit the device: the rescaled device-size
// copy and the unscaled companion, and the extraction of one image of a pixel block that
// both are made with.

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "graphics/image/image_passes.h"
#include "graphics/image/image_reference.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture_block_codecs.h"
#include "graphics/texture/texture_image_data.h"
#include "graphics/texture/upload_plane.h"

namespace {

// log2 of the side raised to a power of two.
int32_t PowerOfTwoLog(int32_t side)
{
    // Rounds up: side 5 gives bit_width(4) = 3, so 8, and side 8 gives bit_width(7) = 3 as well.
    // Sides of 1 or less are taken out first, since 0 - 1 would wrap to the largest unsigned
    // value.
    return side <= 1 ? 0 : int32_t(std::bit_width(uint32_t(side) - 1));
}

int32_t LevelSide(int32_t side, int32_t level)
{
    // The cap on the shift keeps it below the width of the type, and a side never falls below 1: 5
    // >> 3 is 0 and becomes 1.
    return std::max(side >> std::min(level, 30), 1);
}

// The source level closest in size to a target, within the block's levels.
int32_t NearestLevel(const TextureImageData& source, int32_t targetWidth, int32_t targetHeight)
{
    // The skip wanted can pass the end of the chain: 256 down to 4 asks for level 6, but a source
    // with one level gives level 0.
    return std::min(Texture::MipSkipForTarget(source.GetWidth(), source.GetHeight(), targetWidth, targetHeight),
                    std::max(source.GetMipCount() - 1, 0));
}

// The blocks of the source level closest in size into the top-left of a compressed level,
// the rest zero.
void ScaleCompressedImage(const TextureImageData& source, TextureImageData& destination, int32_t image,
                          int32_t level)
{
    const int32_t width = LevelSide(destination.GetWidth(), level), height = LevelSide(destination.GetHeight(), level);
    // Blocks are copied, not resampled, so the source level has to fit the target. From 100 x 100
    // to 128 x 128, level 0 uses source level 0, and the 64 x 64 level 1 uses the 50 x 50 source
    // level 1.
    const int32_t sourceLevel = NearestLevel(source, width, height);
    const uint64_t sourceOffset = source.LevelOffset(image, sourceLevel);
    const uint64_t destinationOffset = destination.LevelOffset(image, level);
    // The sizes left after each offset are unsigned; an offset past the end would wrap to a huge
    // size in the subtractions below.
    if (sourceOffset > source.GetAllocatedBytes() || destinationOffset > destination.GetAllocatedBytes())
        return;
    CopyCompressedBlocks(source.GetFormat(), source.GetData() + sourceOffset,
                         size_t(source.GetAllocatedBytes() - sourceOffset), LevelSide(source.GetWidth(), sourceLevel),
                         LevelSide(source.GetHeight(), sourceLevel),
                         const_cast<uint8_t*>(destination.GetData()) + destinationOffset,
                         size_t(destination.GetAllocatedBytes() - destinationOffset), width, height, true);
}

}  // namespace

int32_t Texture::MipSkipForTarget(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight)
{
    // The axis that must shrink most decides: 1024 x 256 to 256 x 256 gives max(0, 10 - 8, 8 - 8)
    // = 2, the 256 x 64 level. The 0 covers targets larger than the source, which use level 0.
    return std::max({0, PowerOfTwoLog(sourceWidth) - PowerOfTwoLog(targetWidth),
                     PowerOfTwoLog(sourceHeight) - PowerOfTwoLog(targetHeight)});
}

// Returns a new block that the caller must release, or null after a report.
TextureImageData* TextureImageData::DecompressCrunched(const TextureImageData& source)
{
    // Size and format go in as those of the crunched stream and come back as those of the unpacked
    // pixels; the code after the call relies on the new values.
    uint32_t size = source.GetImageSize();
    TextureFormatCode format = source.GetFormat();
    uint8_t* unpacked = source.HasBytes() && size <= source.GetAllocatedBytes()
                            ? UnpackCrunchedToDXT(source.GetData(), size, format, source.GetMipCount(),
                                                  source.GetWidth(), source.GetHeight(), source.GetImageCount(),
                                                  LabelTempThread)
                            : nullptr;
    if (unpacked == nullptr) {
        ReportAt(FormatString("Crunched pixels of %d x %d in format %d could not be decompressed", source.GetWidth(),
                              source.GetHeight(), source.GetFormat())
                     .c_str(),
                 ReportMode::Error);
        return nullptr;
    }
    // An image count of 0 would divide by zero below. The unpacked size covers all images, while
    // Create takes the size of one: 6144 bytes for 6 images gives 1024.
    const int32_t images = std::max(source.GetImageCount(), 1);
    TextureImageData* block = Create(Label19, source.GetWidth(), source.GetHeight(), format, size / uint32_t(images),
                                     images, source.GetMipCount(), false, true);
    if (block != nullptr)
        std::memcpy(block->GetData(), unpacked, size);
    // Reached whether or not the block could be made, so the temporary buffer is freed either way.
    MemFree(unpacked, LabelTempThread);
    return block;
}

void TextureImageData::ExtractImage(const TextureImageData& source, const ImageReference& destination, int32_t mode,
                                    bool pickNearestLevel, int32_t image)
{
    if (!source.HasBytes())
        return;
    // The plane borrows the source's bytes without copying them, so the source must stay alive
    // until the extraction returns.
    UploadPlane plane;
    plane.data = const_cast<uint8_t*>(source.GetData());
    plane.byteCount = source.GetAllocatedBytes();
    plane.bytesPerImage = source.GetImageSize();
    plane.width = source.GetWidth();
    plane.height = source.GetHeight();
    plane.imageCount = source.GetImageCount();
    plane.format = source.GetFormat();
    plane.mipCount = source.GetMipCount();
    ExtractPlaneImage(plane, destination, mode, pickNearestLevel, image);
}

TextureImageData* Texture2D::CreateGpuSizeImageData(TextureFormatCode newFormat) const
{
    if (pixelData == nullptr)
        return nullptr;
    return CreateDeviceSizeBlock(*pixelData, HasMipMap(), newFormat);
}

// Makes the block without copying pixels into it. The sides follow the source's format even when
// newFormat differs, so the upload and its companion get the same sides and level count.
TextureImageData* Texture2D::CreateDeviceSizeBlock(const TextureImageData& block, bool mipmapped,
                                                   TextureFormatCode newFormat)
{
    const int32_t deviceWidth = GetGPUSize(block.GetWidth(), mipmapped, block.GetFormat());
    const int32_t deviceHeight = GetGPUSize(block.GetHeight(), mipmapped, block.GetFormat());
    const int32_t levels = mipmapped ? MipCountForSize(deviceWidth, deviceHeight, 1) : 1;
    const uint64_t imageSize = TextureFormat::TotalSizeInBytes64(deviceWidth, deviceHeight, newFormat, levels);
    // Create takes a 32-bit size, and a larger one would be cut short by the cast. Callers must
    // expect null.
    if (imageSize > UINT32_MAX)
        return nullptr;
    return TextureImageData::Create(Label19, deviceWidth, deviceHeight, newFormat, uint32_t(imageSize),
                                    block.GetImageCount(), levels, true, true);
}

void Texture2D::CopyImageForUpload(const TextureImageData& source, TextureImageData& destination, int32_t image,
                                   int32_t level)
{
    // Compressed pixels go over as whole blocks; other formats are extracted at the target's size.
    // In both cases the source level is picked by size and need not have the same index as the
    // target level.
    if (TextureFormat::IsCompressed(destination.GetFormat())) {
        ScaleCompressedImage(source, destination, image, level);
        return;
    }
    ImageReference target;
    if (destination.GetImage(target, image, level))
        TextureImageData::ExtractImage(source, target, 0, true, image);
}

void Texture2D::PrepareUploadImages(TextureImageData*& upload, TextureImageData*& unscaled)
{
    if (formatRevision == 1)
        formatRevision = 2;
    // The block is used without a test, so pixelData must be set before this is called.
    TextureImageData& block = *pixelData;
    const int32_t alignment = TextureFormat::BlockAlignment(block.GetFormat());
    if (block.GetWidth() % alignment == 0 && block.GetHeight() % alignment == 0 &&
        (isPowerOfTwo != 0 || IsNPOTAllowed())) {
        // One reference for each output, so that the caller can release both alike, whether they
        // are one block or two.
        block.Retain();
        block.Retain();
        upload = unscaled = &block;
        // The image goes up at its stored size here, so a texture 100 wide has texels of 1/100,
        // not 1/128 as after rounding up.
        texelWidth = 1.0f / float(width);
        texelHeight = 1.0f / float(height);
        return;
    }
    PrepareConvertedImages(block, HasMipMap(), usageMode == UsageStoredSize, upload, unscaled);
}

void Texture2D::PrepareConvertedImages(const TextureImageData& block, bool mipmapped, bool storedSize,
                                       TextureImageData*& upload, TextureImageData*& unscaled)
{
    // Crunched blocks are DXT once decompressed; the companion keeps blocks, not crunch data.
    TextureImageData* plain = TextureFormat::IsCrunched(block.GetFormat()) ? TextureImageData::DecompressCrunched(block)
                                                                           : nullptr;
    const TextureFormatCode companionFormat = plain != nullptr ? plain->GetFormat() : block.GetFormat();
    // With storedSize the companion itself becomes the upload below, so no rescaled copy is made.
    // Compressed sources are rescaled as format 4 pixels, as blocks cannot be scaled pixel by
    // pixel.
    upload = storedSize ? nullptr
                        : CreateDeviceSizeBlock(block, mipmapped, TextureFormat::IsCompressed(block.GetFormat()) ? 4 : block.GetFormat());
    unscaled = CreateDeviceSizeBlock(block, mipmapped, companionFormat);
    const TextureImageData& source = plain != nullptr ? *plain : block;
    for (int32_t image = 0; image < block.GetImageCount(); ++image) {
        for (int32_t level = 0; level < block.GetMipCount(); ++level) {
            // Either output can be null, through storedSize or a size past 32 bits, and the other
            // is still filled.
            if (upload != nullptr && level < upload->GetMipCount()) {
                ImageReference target;
                if (upload->GetImage(target, image, level))
                    TextureImageData::ExtractImage(source, target, 2, true, image);
            }
            if (unscaled != nullptr && level < unscaled->GetMipCount())
                CopyImageForUpload(source, *unscaled, image, level);
        }
    }
    // The loop reads through source, which may be this block, so it can be released only now.
    if (plain != nullptr)
        plain->Release();
    // The outputs move up by one: the filled companion becomes the upload and the caller's block
    // becomes the companion. It gains a reference, so releasing the outputs does not take the
    // caller's own.
    if (storedSize) {
        upload = unscaled;
        unscaled = &const_cast<TextureImageData&>(block);
        unscaled->Retain();
    }
}
