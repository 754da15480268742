/*
 * Copies whole textures, single levels or rectangles between textures, on the CPU side and on the
 * device. Each copy function first validates its request, reporting an error and returning false
 * on refusal, then looks up the CPU pixels of both sides through GetRawTextureData, mirrors the
 * copy there when both have some, and finally passes the texture ids to the graphics device. Byte
 * positions are worked out in 64 bits and compared with what a texture holds before the CPU pixels
 * are touched. A missing device is no failure: the call still returns true after the CPU part.
 */
#include "graphics/texture/texture_copy.h"

#include <algorithm>
#include <cstring>

#include "core/containers/core_string.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/image/image_reference.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture2d_array.h"
#include "graphics/texture/texture3d.h"
#include "graphics/texture/texture_image_data.h"

namespace {

// A texture's CPU pixels from one element on: data null when it keeps none.
struct RawTextureData {
    uint8_t* data = nullptr;
    // Bytes from data to the end of what the texture holds.
    uint64_t available = 0;
    // What a whole copy mirrors: a 2D kind's bytes per image, the buffer's size otherwise.
    uint64_t wholeBytes = 0;
    // Stays -1 when no pixels were found, so callers test data before they use the format.
    TextureFormatCode format = -1;
};

// Finds the CPU pixels by the texture's kind. A result with null data covers a negative element, a
// kind without CPU pixels, a texture that keeps none, and an element that starts at or past the
// end of the buffer.
RawTextureData GetRawTextureData(Texture& texture, int32_t element)
{
    RawTextureData raw;
    if (element < 0)
        return raw;
    if (Texture2D* kind2D = AsTexture2DKind(&texture)) {
        // Must come before GetPixelData: the copy writes through the returned pointer, and a block
        // still shared with another owner would change for that owner too. It runs for the source
        // as well, since this function does not know which side it serves.
        kind2D->UnshareData();
        TextureImageData* block = kind2D->GetPixelData();
        if (block == nullptr || !block->HasBytes())
            return raw;
        // Widened before the multiplication so that a large element times a large image size does
        // not wrap. With images of 1000 bytes, element 2 starts at byte 2000.
        const uint64_t offset = uint64_t(element) * block->GetImageSize();
        if (offset >= block->GetAllocatedBytes())
            return raw;
        raw.data = block->GetData() + offset;
        // Runs to the end of the whole block, so it can include later images and the slack behind
        // the last one; wholeBytes is the narrower figure of one image.
        raw.available = block->GetAllocatedBytes() - offset;
        raw.wholeBytes = block->GetImageSize();
        raw.format = kind2D->GetEffectiveFormat();
    } else if (texture.IsDerivedFrom(Texture2DArray::typeRecord)) {
        auto& array = static_cast<Texture2DArray&>(texture);
        const uint64_t offset = uint64_t(element) * array.GetSliceSize();
        if (array.GetData() == nullptr || offset >= array.GetDataSize())
            return raw;
        raw.data = array.GetData() + offset;
        raw.available = array.GetDataSize() - offset;
        // The full buffer with its slices, not one slice, because a whole copy of an array starts
        // at element 0 and mirrors everything in one go.
        raw.wholeBytes = array.GetDataSize();
        raw.format = array.GetFormat();
    } else if (texture.IsDerivedFrom(Texture3D::typeRecord)) {
        auto& volume = static_cast<Texture3D&>(texture);
        if (volume.GetData() == nullptr)
            return raw;
        // The element plays no part in the address here: a volume's pixels are taken from the
        // start of its buffer.
        raw.data = volume.GetData();
        raw.available = volume.GetDataSize();
        raw.wholeBytes = volume.GetDataSize();
        raw.format = volume.GetFormat();
    }
    return raw;
}

void ReportCopy(const CoreString& text, uint32_t mode, const Texture* context)
{
    // The instance id ties the message to a texture; 0 stands in when there is none to name.
    ReportAt(text.c_str(), mode, context != nullptr ? context->GetInstanceId() : 0);
}

// Halves a side once per mip and never goes below 1: a side of 20 gives 2 at mip 3, and a side of
// 5 gives 1. The shift is capped at 30 because shifting a 32-bit value by 32 or more is undefined.
int32_t MipSide(int32_t side, int32_t mip) { return std::max(side >> std::min(mip, 30), 1); }

// Has to run before either texture is dereferenced, so the copy paths reach it first. The source
// is tested first, so two nulls give one error, about the source.
bool CheckNotNull(const Texture* source, const Texture* destination)
{
    if (source == nullptr) {
        ReportCopy("CopyTexture: the source texture is null", ReportMode::Error, nullptr);
        return false;
    }
    if (destination == nullptr) {
        ReportCopy("CopyTexture: the destination texture is null", ReportMode::Error, nullptr);
        return false;
    }
    return true;
}

// The level of an element as an image view; empty when the texture keeps no CPU pixels there
// or the level would pass its bytes.
ImageReference LevelView(Texture& texture, int32_t element, int32_t mip)
{
    ImageReference view;
    const RawTextureData raw = GetRawTextureData(texture, element);
    if (raw.data == nullptr)
        return view;
    const int32_t width = texture.GetDataWidth();
    const int32_t height = texture.GetDataHeight();
    // The bytes of the levels before mip, which is where this level starts within its element. For
    // 4-byte pixels in a 4 x 4 texture, mip 1 starts at 64 and takes 16 bytes, so at least 80 must
    // be available.
    const uint64_t offset = TextureFormat::TotalSizeInBytes64(width, height, raw.format, mip);
    if (offset + TextureFormat::MipLevelSizeInBytes64(width, height, raw.format, mip) > raw.available)
        return view;
    // The row size must come from the level's own width, not from the width of the base level, as
    // rows are packed per level.
    const int32_t levelWidth = MipSide(width, mip);
    view.Init(levelWidth, MipSide(height, mip), int32_t(TextureFormat::RowBytes(levelWidth, raw.format)), raw.format,
              raw.data + offset);
    return view;
}

}  // namespace

// Accepts null and answers null, so callers can pass an object they have not tested. The cast is
// made only after the type record confirmed the kind.
Texture2D* AsTexture2DKind(NativeObject* object)
{
    return object != nullptr && object->IsDerivedFrom(Texture2D::typeRecord) ? static_cast<Texture2D*>(object)
                                                                            : nullptr;
}

// ---- Whole textures -----------------------------------------------------------------------------

bool CopyTexture(Texture* source, Texture* destination)
{
    if (!CheckNotNull(source, destination))
        return false;
    // From here on the checks go from coarse to fine: dimension, size and image count, mip count,
    // then identity. The first mismatch ends the call, so one refused request gives one error.
    if (source->GetDimension() != destination->GetDimension()) {
        ReportCopy(FormatString("CopyTexture: the source's dimension %d differs from the destination's %d",
                                int32_t(source->GetDimension()), int32_t(destination->GetDimension())),
                   ReportMode::Error, source);
        return false;
    }
    if (source->GetDataWidth() != destination->GetDataWidth() ||
        source->GetDataHeight() != destination->GetDataHeight() ||
        source->GetImageCount() != destination->GetImageCount()) {
        ReportCopy(FormatString("CopyTexture: the source's %d x %d with %d images differs from the destination's "
                                "%d x %d with %d images",
                                source->GetDataWidth(), source->GetDataHeight(), source->GetImageCount(),
                                destination->GetDataWidth(), destination->GetDataHeight(),
                                destination->GetImageCount()),
                   ReportMode::Error, source);
        return false;
    }
    if (source->GetMipmapCount() != destination->GetMipmapCount()) {
        ReportCopy(FormatString("CopyTexture: the source's %d mip levels differ from the destination's %d",
                                source->GetMipmapCount(), destination->GetMipmapCount()),
                   ReportMode::Error, source);
        return false;
    }
    // Identity is decided by texture id, the same handle the device copy receives, and not by
    // comparing the two pointers.
    if (source->GetTextureId() == destination->GetTextureId()) {
        ReportCopy("CopyTexture: a texture cannot be copied onto itself", ReportMode::Error, source);
        return false;
    }
    // Element 0, since a whole copy begins at the first byte of the pixels.
    const RawTextureData from = GetRawTextureData(*source, 0);
    const RawTextureData to = GetRawTextureData(*destination, 0);
    if (from.data != nullptr && to.data != nullptr) {
        // Formats are not compared as such; what counts here is that both sides mirror the same
        // number of bytes. A mismatch refuses the request before the device is asked for anything.
        if (from.wholeBytes != to.wholeBytes) {
            ReportCopy(FormatString("CopyTexture: the source's %llu bytes differ from the destination's %llu",
                                    static_cast<unsigned long long>(from.wholeBytes),
                                    static_cast<unsigned long long>(to.wholeBytes)),
                       ReportMode::Error, source);
            return false;
        }
        // The smallest of the three bounds the copy on both sides. A 2D block with one image of 64
        // bytes and 4 bytes of slack has 68 available, yet 64 are copied.
        std::memcpy(to.data, from.data, size_t(std::min({from.wholeBytes, from.available, to.available})));
    }
    // Reached also when one side or both keep no CPU pixels, in which case the device copy is the
    // whole work.
    if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice())
        device->CopyTexture(source->GetTextureId(), destination->GetTextureId());
    return true;
}

// ---- Elements -------------------------------------------------------------------------------------

bool ValidateCopyElements(Texture* destination, Texture* source, int32_t sourceElement, int32_t sourceMip,
                          int32_t destinationElement, int32_t destinationMip)
{
    // The destination comes first in this function's parameters, the reverse of the copy
    // functions, so take care with the order when adding a call.
    if (!CheckNotNull(source, destination))
        return false;
    // Returns false after reporting, so each range check below can report and refuse in a single
    // return statement.
    auto outside = [](const char* what, int32_t value, int32_t limit, const Texture* context) {
        ReportCopy(FormatString("CopyTexture: the %s %d lies outside 0 to %d", what, value, limit - 1),
                   ReportMode::Error, context);
        return false;
    };
    // Valid mips run from 0 to the count minus 1: with 5 levels, mip 4 passes and mip 5 is
    // refused. The elements below follow the same rule against the image count.
    if (sourceMip < 0 || sourceMip >= source->GetMipmapCount())
        return outside("source mip", sourceMip, source->GetMipmapCount(), source);
    if (destinationMip < 0 || destinationMip >= destination->GetMipmapCount())
        return outside("destination mip", destinationMip, destination->GetMipmapCount(), destination);
    if (sourceElement < 0 || sourceElement >= source->GetImageCount())
        return outside("source element", sourceElement, source->GetImageCount(), source);
    if (destinationElement < 0 || destinationElement >= destination->GetImageCount())
        return outside("destination element", destinationElement, destination->GetImageCount(), destination);
    // The same texture on both sides is allowed as long as the element or the mip differs, for
    // example mip 0 of face 1 onto mip 0 of face 2.
    if (source->GetTextureId() == destination->GetTextureId() && sourceElement == destinationElement &&
        sourceMip == destinationMip) {
        ReportCopy(FormatString("CopyTexture: element %d mip %d cannot be copied onto element %d mip %d of the same "
                                "texture",
                                sourceElement, sourceMip, destinationElement, destinationMip),
                   ReportMode::Error, source);
        return false;
    }
    return true;
}

bool CopyTextureElement(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination,
                        int32_t destinationElement, int32_t destinationMip)
{
    if (!ValidateCopyElements(destination, source, sourceElement, sourceMip, destinationElement, destinationMip))
        return false;
    // The levels must match in size, not the textures: mip 2 of a 256 x 256 texture is 64 x 64 and
    // fits mip 0 of a 64 x 64 one. These sides use the GL size, while the byte figures further
    // down use the data size.
    const int32_t sourceWidth = MipSide(source->GetGLWidth(), sourceMip);
    const int32_t sourceHeight = MipSide(source->GetGLHeight(), sourceMip);
    const int32_t destinationWidth = MipSide(destination->GetGLWidth(), destinationMip);
    const int32_t destinationHeight = MipSide(destination->GetGLHeight(), destinationMip);
    if (sourceWidth != destinationWidth || sourceHeight != destinationHeight) {
        ReportCopy(FormatString("CopyTexture: the source level of %d x %d differs from the destination level of "
                                "%d x %d",
                                sourceWidth, sourceHeight, destinationWidth, destinationHeight),
                   ReportMode::Error, source);
        return false;
    }
    const RawTextureData from = GetRawTextureData(*source, sourceElement);
    const RawTextureData to = GetRawTextureData(*destination, destinationElement);
    if (from.data != nullptr && to.data != nullptr) {
        const uint64_t fromBytes = TextureFormat::MipLevelSizeInBytes64(source->GetDataWidth(),
                                                                        source->GetDataHeight(), from.format, sourceMip);
        const uint64_t toBytes = TextureFormat::MipLevelSizeInBytes64(
            destination->GetDataWidth(), destination->GetDataHeight(), to.format, destinationMip);
        // Equal sides do not mean equal bytes: a 64 x 64 level takes 16384 bytes at 4 bytes per
        // pixel but 8192 at 2. Testing this before the memory copy and the device call means a
        // refusal has changed no pixels.
        if (fromBytes != toBytes) {
            ReportCopy(FormatString("CopyTexture: the source level's %llu bytes differ from the destination "
                                    "level's %llu",
                                    static_cast<unsigned long long>(fromBytes),
                                    static_cast<unsigned long long>(toBytes)),
                       ReportMode::Error, source);
            return false;
        }
        // Offsets are counted from the element's first byte, which GetRawTextureData has already
        // added to data, so the element must not be added again.
        const uint64_t fromOffset = TextureFormat::TotalSizeInBytes64(source->GetDataWidth(),
                                                                      source->GetDataHeight(), from.format, sourceMip);
        const uint64_t toOffset = TextureFormat::TotalSizeInBytes64(
            destination->GetDataWidth(), destination->GetDataHeight(), to.format, destinationMip);
        // When either level would pass the bytes held, the mirror is skipped without a report and
        // the device copy still goes ahead. The move tolerates overlap, which matters because both
        // sides may belong to the same texture.
        if (fromOffset + fromBytes <= from.available && toOffset + toBytes <= to.available)
            std::memmove(to.data + toOffset, from.data + fromOffset, size_t(fromBytes));
    }
    if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice())
        device->CopyTextureElement(source->GetTextureId(), sourceElement, sourceMip,
                                   uint32_t(source->GetMipmapCount()), destination->GetTextureId(),
                                   destinationElement, destinationMip, uint32_t(destination->GetMipmapCount()));
    return true;
}

// ---- Regions --------------------------------------------------------------------------------------

bool CopyTextureRegion(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
                       int32_t width, int32_t height, Texture* destination, int32_t destinationElement,
                       int32_t destinationMip, int32_t destinationX, int32_t destinationY)
{
    // Also guarantees that both mips are valid, which the level sizes computed for the region test
    // rely on.
    if (!ValidateCopyElements(destination, source, sourceElement, sourceMip, destinationElement, destinationMip))
        return false;
    // Zero is allowed for width and height, so an empty region passes this test. Ruling out
    // negatives here leaves only the upper edges for the next one.
    if (sourceX < 0 || sourceY < 0 || width < 0 || height < 0 || destinationX < 0 || destinationY < 0) {
        ReportCopy(FormatString("CopyTexture: negative region values: source (%d, %d), size %d x %d, destination "
                                "(%d, %d)",
                                sourceX, sourceY, width, height, destinationX, destinationY),
                   ReportMode::Error, source);
        return false;
    }
    // In 64 bits: a position near the integer limit plus a size must not wrap inside the level.
    auto outside = [&](const Texture* texture, int32_t x, int32_t y, int32_t mip) {
        // With x at 2147483647 and a width of 1, a 32-bit sum would overflow, while here it is
        // 2147483648 and fails the test. On a level 64 wide, x 60 with width 4 ends at 64 and
        // passes; width 5 ends at 65 and is refused.
        const int64_t levelWidth = MipSide(texture->GetGLWidth(), mip);
        const int64_t levelHeight = MipSide(texture->GetGLHeight(), mip);
        return x > levelWidth || y > levelHeight || int64_t(x) + width > levelWidth ||
               int64_t(y) + height > levelHeight;
    };
    if (outside(source, sourceX, sourceY, sourceMip)) {
        ReportCopy(FormatString("CopyTexture: the region at (%d, %d) of %d x %d lies outside mip %d of the source",
                                sourceX, sourceY, width, height, sourceMip),
                   ReportMode::Error, source);
        return false;
    }
    if (outside(destination, destinationX, destinationY, destinationMip)) {
        ReportCopy(FormatString("CopyTexture: the region at (%d, %d) of %d x %d lies outside mip %d of the "
                                "destination",
                                destinationX, destinationY, width, height, destinationMip),
                   ReportMode::Error, source);
        return false;
    }
    const RawTextureData from = GetRawTextureData(*source, sourceElement);
    const RawTextureData to = GetRawTextureData(*destination, destinationElement);
    // Unlike the element copy, this does not compare byte counts: the rectangle is copied through
    // image views that carry their own formats.
    if (from.data != nullptr && to.data != nullptr) {
        const bool sourceCompressed = TextureFormat::IsCompressed(from.format);
        const bool destinationCompressed = TextureFormat::IsCompressed(to.format);
        // A warning, not a refusal: the CPU mirror is left out but the device copy still runs and
        // the call can return true. The two sides are tested separately, so two compressed
        // textures give two warnings.
        if (sourceCompressed)
            ReportCopy(FormatString("CopyTexture: the CPU pixels of a region of compressed format %d are not "
                                    "copied",
                                    from.format),
                       ReportMode::Warning, source);
        if (destinationCompressed)
            ReportCopy(FormatString("CopyTexture: the CPU pixels of a region of compressed format %d are not "
                                    "copied",
                                    to.format),
                       ReportMode::Warning, destination);
        if (!sourceCompressed && !destinationCompressed) {
            // The view is built from the element and mip, and comes back empty when the level does
            // not fit the bytes held.
            const ImageReference sourceLevel = LevelView(*source, sourceElement, sourceMip);
            const ImageReference destinationLevel = LevelView(*destination, destinationElement, destinationMip);
            // The destination is the first argument. Both sub-images have the same width and
            // height, so the region keeps its size.
            ImageReference::BlitWithMode(destinationLevel.SubImage(destinationX, destinationY, width, height),
                                         sourceLevel.SubImage(sourceX, sourceY, width, height), 0);
        }
    }
    // The device gets each texture's mip count next to the element and mip, as in
    // CopyTextureElement, followed by the region's corner.
    if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice())
        device->CopyTextureRegion(source->GetTextureId(), sourceElement, sourceMip, uint32_t(source->GetMipmapCount()),
                                  sourceX, sourceY, width, height, destination->GetTextureId(), destinationElement,
                                  destinationMip, uint32_t(destination->GetMipmapCount()), destinationX,
                                  destinationY);
    return true;
}
