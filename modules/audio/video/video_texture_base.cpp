/*
 * Keeps a CPU pixel buffer and its device texture in step. SetSize allocates the buffer and
 * creates the device texture, UploadPixels sends later pictures, and FreePixels releases the
 * buffer. The width at the time of allocation is needed to free it, so an existing buffer is freed
 * before the size changes. Two flags follow the pixels: one says they were sent to the device, the
 * other that a picture was written, which script reads require. Device steps are skipped when
 * there is no graphics device, while the CPU side carries on.
 */
#include "modules/audio/video/video_texture_base.h"

#include <limits>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/image/image_pixels.h"
#include "graphics/image/image_reference.h"
#include "modules/audio/video/video_texture_list.h"
#include "modules/audio/video/yuv_to_rgb_tables.h"
#include "objects/native_class_registration.h"

namespace {

// Clearing the lowest set bit leaves 0 only for a power of two: 256 & 255 is 0, but 320 & 319 is
// 256. The first test keeps out 0, which would pass the second.
bool IsPowerOfTwoSize(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

constexpr int32_t SamplerFilterBilinear = 1;
constexpr int32_t SamplerWrapClamp = 1;
constexpr int32_t SamplerUsageDynamic = 2;

}  // namespace

void VideoTextureBase::RegisterClass() { RegisterAbstractClass<VideoTextureBase, Texture>("VideoTextureBase"); }

VideoTextureBase::VideoTextureBase(MemoryLabel label, CreateMode mode) : Texture(label, mode)
{
    // Texel sizes for the default 16 x 16 size, 0.0625 each, until SetSize replaces them.
    texelWidth = 1.0f / float(DefaultSize);
    texelHeight = 1.0f / float(DefaultSize);
}

// Qualified because an override in a derived class can no longer run once its part of the object
// is gone.
VideoTextureBase::~VideoTextureBase() { VideoTextureBase::FreePixels(); }

bool VideoTextureBase::SetSize(int32_t newWidth, int32_t newHeight)
{
    // This is a warning only: the size is still accepted if the checks below pass.
    if ((!IsPowerOfTwoSize(newWidth) || !IsPowerOfTwoSize(newHeight)) && GetGraphicsCaps().npotLevel <= 0)
        ReportAt(FormatString("The video texture '%s' is %d x %d: its size is not a power of two, which the device "
                              "does not support.",
                              GetName(), newWidth, newHeight)
                     .c_str(),
                 ReportMode::Warning | ReportMode::NoStackTrace, GetInstanceId());
    if (newWidth < 0 || newHeight < 0) {
        ReportAt(FormatString("The video texture size %d x %d is negative.", newWidth, newHeight).c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    // The limits concern the buffer, so a texture that keeps no pixels skips them.
    if (keepPixels) {
        if (uint32_t(newHeight) == std::numeric_limits<uint32_t>::max()) {
            ReportAt("The video texture height is too large.", ReportMode::Error, GetInstanceId());
            return false;
        }
        // The buffer holds one guard row more than the picture.
        const uint64_t pixelCount = uint64_t(uint32_t(newWidth)) * (uint64_t(uint32_t(newHeight)) + 1);
        // Computed in 64 bits so an oversized product is caught instead of wrapping. A 640 x 480
        // picture needs 640 * 481 = 307,840 pixels, or 1,231,360 bytes, and passes.
        if (pixelCount > std::numeric_limits<uint32_t>::max() || pixelCount * 4 > std::numeric_limits<uint32_t>::max()) {
            ReportAt(FormatString("The video texture size %d x %d is too large.", newWidth, newHeight).c_str(),
                     ReportMode::Error, GetInstanceId());
            return false;
        }
    }
    // Nothing was changed before this point, so a refused size leaves the texture as it was.
    width = newWidth;
    height = newHeight;
    // A zero dimension is accepted and gets a texel size of 1 instead of a division by zero.
    texelWidth = width != 0 ? 1.0f / float(width) : 1.0f;
    texelHeight = height != 0 ? 1.0f / float(height) : 1.0f;
    if (keepPixels && width != 0) {
        const uint32_t rowPixels = uint32_t(width);
        const uint32_t totalPixels = rowPixels * uint32_t(height + 1);
        auto* allocation = static_cast<uint32_t*>(MemAlloc(size_t(totalPixels) * 4, 16, GetMemoryLabel(), 0));
        // 255 as a little-endian word: alpha byte 255 and colour bytes 0.
        for (uint32_t index = 0; index < totalPixels; ++index)
            allocation[index] = 255u;
        // Steps over the guard row, 2560 bytes for a width of 640, so pixels addresses the first
        // picture row and is not the pointer that MemAlloc returned.
        pixels = reinterpret_cast<uint8_t*>(allocation + rowPixels);
        CreateDeviceTexture();
        uploaded = true;
    }
    ApplySamplerParameters();
    return true;
}

void VideoTextureBase::FreePixels()
{
    if (pixels == nullptr)
        return;
    // Steps back over the guard row to the allocated address. The width must still be the one the
    // buffer was allocated with.
    MemFree(pixels - size_t(width) * 4, GetMemoryLabel());
    pixels = nullptr;
    // The next buffer starts without a picture, so reads are refused again until one is written.
    hasContent = false;
}

void VideoTextureBase::ApplySamplerParameters()
{
    if (GraphicsDevice* device = GetMainGraphicsDevice())
        device->SetTextureParams(textureId, int32_t(TextureDimension::Tex2D), SamplerFilterBilinear, SamplerWrapClamp,
                                 1, 0.0f, false, GetDeviceSRGB(), SamplerUsageDynamic);
}

void VideoTextureBase::CreateDeviceTexture()
{
    GraphicsDevice* device = GetMainGraphicsDevice();
    if (device == nullptr)
        return;
    // The old device texture is dropped first, as the new one is made under the same id and may
    // differ in size.
    device->DeleteTexture(textureId);
    device->UploadTexture(textureId, int32_t(TextureDimension::Tex2D), pixels, GetDataSize(), width, height,
                          GetPixelFormat(), 1, 0, 0, GetDeviceSRGB());
    RegisterTextureId(textureId, this);
}

void VideoTextureBase::RecreateDeviceTexture()
{
    // Without kept pixels there is nothing to recreate from, so only the sampler settings are
    // applied.
    if (keepPixels) {
        CreateDeviceTexture();
        uploaded = true;
    }
    ApplySamplerParameters();
}

bool VideoTextureBase::UploadPixels()
{
    if (pixels != nullptr) {
        if (GraphicsDevice* device = GetMainGraphicsDevice())
            device->UploadTextureRegion(textureId, pixels, GetDataSize(), 0, 0, 0, width, height,
                                        uint32_t(GetPixelFormat()), uint32_t(GetDeviceSRGB()));
        // Set even without a device: the flag reports that the pixels were handled, not that a
        // device took them.
        uploaded = true;
        return true;
    }
    // A missing buffer counts as success only for a texture that is not meant to keep pixels.
    uploaded = !keepPixels;
    return uploaded;
}

void VideoTextureBase::UnloadFromDevice(bool)
{
    if (GraphicsDevice* device = GetMainGraphicsDevice())
        device->DeleteTexture(textureId);
}

void VideoTextureBase::UploadToDevice() { RecreateDeviceTexture(); }

void VideoTextureBase::OnSceneLoaded()
{
    // A texture that has not been sized yet has no buffer to send.
    if (pixels != nullptr)
        RecreateDeviceTexture();
}

void VideoTextureBase::OnDeviceLost()
{
    if (GraphicsDevice* device = GetMainGraphicsDevice())
        device->DeleteTexture(textureId);
    // The CPU pixels are left alone, so the device copy can be made again from them without
    // producing a new picture.
    uploaded = false;
}

void VideoTextureBase::OnLoaded(LoadMode mode)
{
    Texture::OnLoaded(mode);
    VideoTextureList::Add(this);
    // Called for its effect: the tables are ready before the first picture is converted.
    YuvToRgbTables::Get();
}

void VideoTextureBase::WillDestroy()
{
    // The device texture is deleted while the id is still held; ReleaseTextureId below gives the
    // id up.
    if (GraphicsDevice* device = GetMainGraphicsDevice())
        device->DeleteTexture(textureId);
    VideoTextureList::Remove(this);
    ReleaseTextureId();
    Texture::WillDestroy();
}

// ---- Pixel reads -------------------------------------------------------------------------------

bool VideoTextureBase::CheckReadable() const
{
    if (!HasContent()) {
        ReportAt(FormatString("The video texture '%s' has no picture to read yet.", GetName()).c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    if (!keepPixels) {
        ReportAt(FormatString("The video texture '%s' does not keep its pixels; they cannot be read.", GetName())
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    return true;
}

ColorRGBAf VideoTextureBase::GetPixel(int32_t x, int32_t y) const
{
    // CheckReadable looks only at flags, and HasContent can be overridden, so the pointer is
    // tested as well.
    if (!CheckReadable() || pixels == nullptr)
        return ColorRGBAf{0, 0, 0, 0};
    // The wrap argument is true for any mode other than repeat.
    return Image::GetPixel(pixels, width, height, GetPixelFormat(), settings.wrapMode != TextureSettings::WrapRepeat, x, y);
}

bool VideoTextureBase::GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, ColorRGBAf* out) const
{
    if (!CheckReadable() || pixels == nullptr)
        return false;
    // An empty block succeeds and leaves out untouched.
    if (blockWidth > 0 && blockHeight > 0)
        Image::GetPixels(pixels, width, height, GetPixelFormat(), x, y, blockWidth, blockHeight, out);
    return true;
}

bool VideoTextureBase::CopyPixels(TextureFormatCode format, void* data, uint32_t size) const
{
    if (!CheckReadable() || pixels == nullptr)
        return false;
    // The product is taken in 64 bits. At 4 bytes per pixel, 640 x 480 needs 2560 * 480 =
    // 1,228,800 bytes; the guard row is not part of the copy.
    const uint64_t needed = uint64_t(TextureFormat::RowBytes(width, format)) * uint64_t(uint32_t(height));
    if (data == nullptr || uint64_t(size) < needed) {
        ReportAt(FormatString("The buffer of %u bytes is too small for the %llu bytes of the video texture's pixels.",
                              size, static_cast<unsigned long long>(needed))
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    ImageReference source;
    // Rows are width * 4 bytes apart with no padding. The destination uses the row size of its own
    // format, and the blit converts between the two.
    source.Init(width, height, width * 4, GetPixelFormat(), pixels);
    ImageReference destination;
    destination.Init(width, height, int32_t(TextureFormat::RowBytes(width, format)), format, data);
    ImageReference::BlitWithMode(destination, source, 0);
    return true;
}
