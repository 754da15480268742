/*
 * Moves one image level between two described memory planes, choosing the source level by the size
 * wanted. Each copy first picks a level, then proves with the bounds test that its bytes lie
 * inside the plane, and only then forms a pointer. Compressed blocks are either copied as they are
 * or decoded to a temporary image and blitted. Crunched input is first unpacked to a temporary
 * plane, and the extraction calls itself once on that.
 */
#include "graphics/texture/upload_plane.h"

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "graphics/image/block_decoders.h"
#include "graphics/image/image_passes.h"
#include "graphics/image/image_reference.h"
#include "graphics/texture/texture.h"
#include "graphics/texture/texture_block_codecs.h"

namespace {

// Allocation and release must name the same label, so the unpacking and FreePlaneData share this
// one.
constexpr MemoryLabel UnpackedLabel = LabelTempThread;

// The skip is capped at the last stored level: a skip of 5 with 3 levels gives level 2, and a mip
// count of 0 gives level 0.
int32_t NearestLevel(const UploadPlane& source, int32_t targetWidth, int32_t targetHeight)
{
    return std::min(Texture::MipSkipForTarget(source.width, source.height, targetWidth, targetHeight),
                    std::max(source.mipCount - 1, 0));
}

}  // namespace

// A side of 5 gives 2 at level 1 and 1 at level 3. The level is held to 0..30 because shifting a
// 32-bit value by 32 or more is undefined.
int32_t PlaneLevelSide(int32_t side, int32_t mip) { return std::max(side >> std::min(std::max(mip, 0), 30), 1); }

uint64_t UploadPlane::LevelOffset(int32_t image, int32_t mip) const
{
    return uint64_t(image) * bytesPerImage + TextureFormat::TotalSizeInBytes64(width, height, format, mip);
}

bool UploadPlane::HoldsLevel(int32_t image, int32_t mip) const
{
    if (data == nullptr || image < 0 || image >= imageCount || mip < 0 || mip >= std::max(mipCount, 1))
        return false;
    const uint64_t levelBytes = TextureFormat::MipLevelSizeInBytes64(width, height, format, mip);
    const uint64_t offset = LevelOffset(image, mip);
    // The first test keeps the level inside the data, the second keeps it from running into the
    // next image. With 340 bytes per image and a 64-byte level at 256, image 1 spans 596 to 660,
    // so byteCount must be at least 660 and the image ends at 680.
    return offset + levelBytes <= byteCount && offset + levelBytes <= uint64_t(image + 1) * bytesPerImage;
}

bool DecompressCrunchedPlane(const UploadPlane& source, UploadPlane& out)
{
    // Goes in as the crunched size of one image and comes back as the unpacked size of all images
    // together, hence the division by the image count below. The format is replaced in the same
    // way.
    uint32_t size = source.bytesPerImage;
    TextureFormatCode format = source.format;
    uint8_t* unpacked = source.data != nullptr && size <= source.byteCount
                            ? UnpackCrunchedToDXT(source.data, size, format, source.mipCount, source.width,
                                                  source.height, source.imageCount, UnpackedLabel)
                            : nullptr;
    if (unpacked == nullptr) {
        ReportAt(FormatString("Crunched pixels of %d x %d in format %d could not be decompressed", source.width,
                              source.height, source.format)
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    // The output is written only after success, so a failed call leaves it as it was.
    out = source;
    out.data = unpacked;
    out.byteCount = size;
    out.format = format;
    out.bytesPerImage = size / uint32_t(std::max(source.imageCount, 1));
    return true;
}

// Only for planes filled by DecompressCrunchedPlane, since the label must match. Clearing the
// pointer makes a second call do nothing.
void FreePlaneData(UploadPlane& plane)
{
    if (plane.data != nullptr)
        MemFree(plane.data, UnpackedLabel);
    plane.data = nullptr;
    plane.byteCount = 0;
}

bool ExtractPlaneImage(const UploadPlane& source, const ImageReference& destination, int32_t blitMode, bool fit,
                       int32_t image)
{
    if (destination.data == nullptr || source.data == nullptr || image < 0 || image >= source.imageCount)
        return false;
    // Level offsets computed from the sides do not apply to crunched bytes, so the level is chosen
    // and checked in the inner call, on the unpacked plane.
    if (TextureFormat::IsCrunched(source.format)) {
        UploadPlane plain;
        if (!DecompressCrunchedPlane(source, plain))
            return false;
        const bool extracted = ExtractPlaneImage(plain, destination, blitMode, fit, image);
        FreePlaneData(plain);
        return extracted;
    }
    const int32_t level = fit ? NearestLevel(source, destination.width, destination.height) : 0;
    if (!source.HoldsLevel(image, level))
        return false;
    const int32_t width = PlaneLevelSide(source.width, level);
    const int32_t height = PlaneLevelSide(source.height, level);
    uint8_t* levelData = source.data + source.LevelOffset(image, level);
    ImageReference view;
    ImageReference decoded;
    if (TextureFormat::IsCompressed(source.format)) {
        if (!TextureFormat::HasSoftwareDecoder(source.format))
            return false;
        // Decoders write whole blocks: the decoded image is block-aligned, the view is not.
        const TextureFormatCode decodedFormat = TextureFormat::DecodedFormatFor(source.format);
        // Rounds up to whole blocks: 6 becomes 8, and a 1-pixel level becomes 4.
        const int32_t alignedWidth = (width + 3) & ~3;
        const int32_t alignedHeight = (height + 3) & ~3;
        decoded.Reset(alignedWidth, alignedHeight, decodedFormat);
        if (decoded.data == nullptr ||
            !DecodeBlocks(source.format, decodedFormat, width, height, levelData, alignedWidth, decoded.data)) {
            ImageReference::FreePixels(decoded.data);
            return false;
        }
        // The row stride is that of the aligned image, so the view steps over the padding columns
        // at each row's end.
        view.Init(width, height, decoded.rowBytes, decodedFormat, decoded.data);
    } else {
        view.Init(width, height, int32_t(TextureFormat::RowBytes(width, source.format)), source.format, levelData);
        if (view.data == nullptr)
            return false;
    }
    ImageReference::BlitWithMode(destination, view, blitMode);
    // The smaller sides mark what the blit covered: a 6 x 6 view in an 8 x 8 destination leaves
    // two columns and two rows to fill.
    if (blitMode == 0)
        PadEdges(destination, std::min(view.width, destination.width), std::min(view.height, destination.height));
    // The view points into these pixels, so they are released only after the blit.
    ImageReference::FreePixels(decoded.data);
    return true;
}

bool CopyCompressedPlaneLevel(const UploadPlane& source, uint8_t* destination, size_t destinationBytes, int32_t width,
                              int32_t height, int32_t image)
{
    const int32_t level = NearestLevel(source, width, height);
    if (destination == nullptr || !source.HoldsLevel(image, level))
        return false;
    const uint64_t offset = source.LevelOffset(image, level);
    // HoldsLevel has shown that the offset does not exceed byteCount, so the subtraction cannot
    // wrap.
    return CopyCompressedBlocks(source.format, source.data + offset, size_t(source.byteCount - offset),
                                PlaneLevelSide(source.width, level), PlaneLevelSide(source.height, level), destination,
                                destinationBytes, width, height, true);
}

void CopyPlaneLevel(const UploadPlane& source, const UploadPlane& destination, int32_t image, int32_t mip,
                    bool keepCompressed, bool filtered)
{
    if (source.width == 0 || source.height == 0 || !destination.HoldsLevel(image, mip))
        return;
    const int32_t width = PlaneLevelSide(destination.width, mip);
    const int32_t height = PlaneLevelSide(destination.height, mip);
    uint8_t* level = destination.data + destination.LevelOffset(image, mip);
    if (keepCompressed && TextureFormat::IsCompressed(destination.format)) {
        const uint64_t levelBytes = TextureFormat::MipLevelSizeInBytes64(destination.width, destination.height,
                                                                         destination.format, mip);
        CopyCompressedPlaneLevel(source, level, size_t(levelBytes), width, height, image);
        return;
    }
    // The view lies directly over the destination level, so the blit writes into the plane itself
    // and nothing is copied back.
    ImageReference view;
    view.Init(width, height, int32_t(TextureFormat::RowBytes(width, destination.format)), destination.format, level);
    ExtractPlaneImage(source, view, filtered ? 2 : 0, true, image);
}
