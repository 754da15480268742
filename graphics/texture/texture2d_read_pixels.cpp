// Texture2D::ReadPixels: a rectangle of the current render target read back into level 0 of an
// image, through the device's RGBA32 read of the active target (top row first), stored bottom
// row first as engine images are.

#include <algorithm>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/image/image_reference.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture_image_data.h"

namespace {

// Four bytes a pixel; the row size in ReadbackImage relies on that.
constexpr TextureFormatCode ReadBackFormat = 4;

// The device's rows come top first; row r lands in image row y + height - 1 - r, converted to
// the image's format.
void ReadbackImage(GraphicsDevice& device, const ImageReference& image, int32_t sourceX, int32_t sourceY,
                   int32_t width, int32_t height, int32_t x, int32_t y)
{
    // Clipping in ReadPixels can leave a size of zero or less: a width of 10 with sourceX -16
    // arrives as -6. The casts to size_t below would turn that into a huge count.
    if (width <= 0 || height <= 0)
        return;
    const size_t rowBytes = size_t(width) * 4;
    // The rows are packed without padding and converted from here, as the image may have another
    // format and stride. If the device read fails, the image keeps its pixels and only this buffer
    // is freed.
    auto* rows = static_cast<uint8_t*>(MemAlloc(rowBytes * size_t(height), 16, LabelTempThread, 0));
    if (device.ReadPixels(sourceX, sourceY, width, height, rows))
        for (int32_t row = 0; row < height; ++row) {
            // With y = 2 and height = 3, device row 0 goes to image row 4 and row 2 to image row
            // 2.
            const int32_t target = y + height - 1 - row;
            ConvertPixelRun(rows + size_t(row) * rowBytes, ReadBackFormat,
                            image.data + size_t(target) * size_t(image.rowBytes) +
                                size_t(x) * TextureFormat::BytesPerPixel(image.format),
                            image.format, width);
        }
    MemFree(rows, LabelTempThread);
}

}  // namespace

bool Texture::CanReadPixels()
{
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    if (device == nullptr)
        return false;
    RenderSurface* target = nullptr;
    device->GetActiveColorSurface(&target, 0);
    // With no surface in colour slot 0 there is no flag to forbid the read, so it counts as
    // readable.
    return target == nullptr || (target->flags & RenderSurfaceFlag::Unreadable) == 0;
}

// The checks all come before the first pixel is written, so a refused call leaves the image's
// pixels as they were.
void Texture2D::ReadPixels(int32_t image, int32_t sourceX, int32_t sourceY, int32_t readWidth, int32_t readHeight,
                           int32_t destinationX, int32_t destinationY, bool flip, bool rebuildMips)
{
    // The destination corner is refused when outside, not clipped; only the size is clipped
    // further down.
    if (destinationX < 0 || destinationY < 0 || destinationX >= GetDataWidth() || destinationY >= GetDataHeight()) {
        ReportAt(FormatString("Texture '%s': the read destination (%d, %d) lies outside its %d x %d pixels", GetName(),
                              destinationX, destinationY, GetDataWidth(), GetDataHeight())
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    if (readWidth < 0 || readHeight < 0) {
        ReportAt(FormatString("Texture '%s': cannot read a rectangle of %d x %d pixels", GetName(), readWidth,
                              readHeight)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    // A target marked unreadable is reported and left unread: reading it anyway would hand its pixels out.
    if (!CanReadPixels()) {
        ReportAt(FormatString("Texture '%s': the active render target is marked unreadable; nothing is read",
                              GetName())
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    if (!CheckImageIndex(image))
        return;
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    const TextureFormatCode blockFormat = GetEffectiveFormat();
    if (!TextureFormat::IsScreenReadTarget(blockFormat, device != nullptr ? int32_t(device->GetDeviceType()) : 0)) {
        ReportAt(FormatString("Texture '%s': format %d cannot receive pixels read from the screen", GetName(),
                              blockFormat)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    ImageReference level;
    if (device == nullptr || !GetWritableImage(level, image, 0)) {
        ReportAt(FormatString("Texture '%s' has no pixels to read into", GetName()).c_str(), ReportMode::Error,
                 GetInstanceId());
        return;
    }
    // A negative source corner takes its overhang off the size: sourceX -3 with a width of 10
    // reads 7 pixels from column 0, and destinationX stays put. The size was checked to be
    // non-negative, so the sum cannot overflow.
    if (sourceX < 0) {
        readWidth += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0) {
        readHeight += sourceY;
        sourceY = 0;
    }
    // What would pass the right or top edge of the image is cut: at destinationX 60 in a level 64
    // wide, a width of 10 becomes 4. Without this the rows would run past their end.
    readWidth = std::min(readWidth, level.width - destinationX);
    readHeight = std::min(readHeight, level.height - destinationY);
    ReadbackImage(*device, level, sourceX, sourceY, readWidth, readHeight, destinationX, destinationY);
    // Flips just the rectangle written above, in place; the sizes are tested again because
    // clipping may have left nothing.
    if (flip && readWidth > 0 && readHeight > 0)
        level.SubImage(destinationX, destinationY, readWidth, readHeight).FlipVertically();
    // Only level 0 was written, so the smaller levels keep their old pixels unless they are
    // rebuilt here.
    if (rebuildMips && ((GetCreationFlags() & CreateMipmapped) != 0 || HasMipMap()))
        RebuildMipMap();
}
