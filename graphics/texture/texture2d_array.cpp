#include "graphics/texture/texture2d_array.h"

#include <algorithm>

#include "core/containers/core_string.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/image/image_passes.h"
#include "graphics/image/image_pixels.h"
#include "graphics/image/image_reference.h"
#include "graphics/texture/texture_pixel_buffer.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

// 0 passes, as the creation rules ask: the range test refuses it after.
bool IsPowerOfTwoOrZero(int32_t value) { return (value & (value - 1)) == 0; }

// Stored sides are bounded by the largest 2D texture.
constexpr int32_t MaximumStoredSide = 16384;

}  // namespace

// ---- Class ------------------------------------------------------------------------------------

void Texture2DArray::RegisterClass() { RegisterNativeClass<Texture2DArray, Texture>("Texture2DArray"); }

void Texture2DArray::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<Texture2DArray>::routines);
}

Texture2DArray::Texture2DArray(MemoryLabel label, CreateMode mode) : Texture(label, mode) {}

Texture2DArray::~Texture2DArray()
{
    TexturePixelBuffer::Free(data);
    DeleteDeviceTexture();
}

void Texture2DArray::WillDestroy()
{
    DeleteDeviceTexture();
    ReleaseTextureId();
    Texture::WillDestroy();
}

void Texture2DArray::DeleteDeviceTexture()
{
    if (uploaded == 0)
        return;
    if (GraphicsDevice* device = GetMainGraphicsDevice())
        device->DeleteTexture(textureId);
    uploaded = 0;
}

void Texture2DArray::ReleaseBuffer()
{
    TexturePixelBuffer::Free(data);
    data = nullptr;
    dataSize = 0;
    sliceSize = 0;
}

// ---- Creation ---------------------------------------------------------------------------------

bool Texture2DArray::Create(int32_t newWidth, int32_t newHeight, int32_t newDepth, TextureFormatCode newFormat,
                            bool mipmapped)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    auto refuse = [&](const CoreString& why) {
        ReportAt(FormatString("2D array texture '%s' cannot be made: %s", GetName(), why.c_str()).c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    };
    if (caps.supports2DArrayTextures == 0)
        return refuse("the graphics device has no 2D array textures");
    if (!IsPowerOfTwoOrZero(newWidth) || !IsPowerOfTwoOrZero(newHeight))
        return refuse(FormatString("%d x %d is not a power of two", newWidth, newHeight));
    if (!TextureFormat::IsValid(newFormat))
        return refuse(FormatString("%d is not a texture format", newFormat));
    if (newWidth < 1 || newWidth > caps.maxTextureSize)
        return refuse(FormatString("the width %d lies outside 1 to %d", newWidth, caps.maxTextureSize));
    if (newHeight < 1 || newHeight > caps.maxTextureSize)
        return refuse(FormatString("the height %d lies outside 1 to %d", newHeight, caps.maxTextureSize));
    if (newDepth < 1 || newDepth > caps.maxTextureArraySlices)
        return refuse(FormatString("the depth %d lies outside 1 to %d", newDepth, caps.maxTextureArraySlices));
    const int32_t levels = mipmapped ? MipCountForSize(newWidth, newHeight, 1) : 1;
    const uint64_t slice = TextureFormat::TotalSizeInBytes64(newWidth, newHeight, newFormat, levels);
    const uint64_t total = uint64_t(newDepth) * slice;
    if (total > TexturePixelBuffer::MaximumBytes)
        return refuse(FormatString("%d x %d x %d needs %llu bytes, more than %llu", newWidth, newHeight, newDepth,
                                   static_cast<unsigned long long>(total),
                                   static_cast<unsigned long long>(TexturePixelBuffer::MaximumBytes)));
    uint8_t* buffer = TexturePixelBuffer::Allocate(total, 0, NewByte);
    if (buffer == nullptr)
        return false;
    ReleaseBuffer();
    DeleteDeviceTexture();
    width = newWidth;
    height = newHeight;
    depth = newDepth;
    format = newFormat;
    mipCount = levels;
    texelWidth = 1.0f / float(width);
    texelHeight = 1.0f / float(height);
    data = buffer;
    sliceSize = uint32_t(slice);
    dataSize = uint32_t(total);
    return true;
}

// ---- Mip chains and upload ----------------------------------------------------------------------

void Texture2DArray::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

void Texture2DArray::RebuildMipMap()
{
    if (mipCount <= 1 || data == nullptr)
        return;
    if (TextureFormat::IsCompressed(format)) {
        ReportAt(FormatString("2D array texture '%s' in compressed format %d cannot rebuild its mip maps", GetName(),
                              format)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    for (int32_t slice = 0; slice < depth; ++slice)
        GenerateMipChain(data + uint64_t(slice) * sliceSize, width, height, 1, format);
}

void Texture2DArray::UploadTexture()
{
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    if (GetGraphicsCaps().supports2DArrayTextures == 0 || data == nullptr || sliceSize == 0 || device == nullptr)
        return;
    device->UploadTexture2DArray(textureId, data, sliceSize, width, height, depth, format, mipCount, 0,
                                 GetDeviceSRGB());
    RegisterTextureId(textureId, this);
    ApplySettings();
    device->SetTextureName(textureId, GetName());
    uploaded = 1;
    if (readable == 0)
        ReleaseBuffer();
}

bool Texture2DArray::IsReloadable() const { return data != nullptr || Texture::IsReloadable(); }

void Texture2DArray::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (unreloadable == 0 || forceUnloadAll)
        DeleteDeviceTexture();
}

void Texture2DArray::ReloadToGfxDevice()
{
    if (unreloadable != 0)
        return;
    if (!ReloadFromStorage(readable != 0))
        UploadTexture();
}

void Texture2DArray::OnLoaded(LoadMode mode)
{
    Texture::OnLoaded(mode);
    if ((mode == LoadMode::InPlace || mode == LoadMode::MadeByCode) && data == nullptr)
        return;
    UploadTexture();
}

// ---- Pixels ---------------------------------------------------------------------------------------

bool Texture2DArray::CheckSliceArgs(int32_t colourCount, const void* colours, int32_t slice, int32_t level) const
{
    if (colourCount == 0 || colours == nullptr)
        return false;
    const char* problem = nullptr;
    CoreString detail;
    if (data == nullptr) {
        problem = "it keeps no pixels (it is not readable)";
    } else if (slice < 0 || slice >= GetImageCount()) {
        detail = FormatString("slice %d lies outside its %d slices", slice, GetImageCount());
        problem = detail.c_str();
    } else if (level < 0 || level >= GetMipmapCount()) {
        detail = FormatString("level %d lies outside its %d mip levels", level, GetMipmapCount());
        problem = detail.c_str();
    }
    if (problem == nullptr)
        return true;
    ReportAt(FormatString("2D array texture '%s': %s", GetName(), problem).c_str(), ReportMode::Error,
             GetInstanceId());
    return false;
}

uint8_t* Texture2DArray::LevelData(int32_t slice, int32_t level, int32_t& levelWidth, int32_t& levelHeight) const
{
    levelWidth = std::max(width >> level, 1);
    levelHeight = std::max(height >> level, 1);
    return data + uint64_t(slice) * sliceSize + TotalSizeInBytes(width, height, format, level);
}

bool Texture2DArray::SetPixels(int32_t colourCount, const ColorRGBAf* colours, int32_t slice, int32_t level)
{
    if (!CheckSliceArgs(colourCount, colours, slice, level))
        return false;
    int32_t levelWidth = 0;
    int32_t levelHeight = 0;
    uint8_t* pixels = LevelData(slice, level, levelWidth, levelHeight);
    return Image::SetPixels(pixels, levelWidth, levelHeight, format, 0, 0, levelWidth, levelHeight, colourCount,
                            colours);
}

bool Texture2DArray::SetPixels32(int32_t colourCount, const ColorRGBA32* colours, int32_t slice, int32_t level)
{
    if (!CheckSliceArgs(colourCount, colours, slice, level))
        return false;
    int32_t levelWidth = 0;
    int32_t levelHeight = 0;
    uint8_t* pixels = LevelData(slice, level, levelWidth, levelHeight);
    if (int64_t(colourCount) != int64_t(levelWidth) * levelHeight) {
        ReportAt(FormatString("2D array texture '%s': %d colours do not match level %d of %d x %d", GetName(),
                              colourCount, level, levelWidth, levelHeight)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    ImageReference source;
    source.Init(levelWidth, levelHeight, int32_t(TextureFormat::RowBytes(levelWidth, 4)), 4,
                const_cast<ColorRGBA32*>(colours));
    ImageReference destination;
    destination.Init(levelWidth, levelHeight, int32_t(TextureFormat::RowBytes(levelWidth, format)), format, pixels);
    ImageReference::BlitWithMode(destination, source, 0);
    return true;
}

bool Texture2DArray::GetPixels(int32_t bufferCount, ColorRGBAf* out, int32_t slice, int32_t level) const
{
    if (!CheckSliceArgs(bufferCount, out, slice, level))
        return false;
    int32_t levelWidth = 0;
    int32_t levelHeight = 0;
    const uint8_t* pixels = LevelData(slice, level, levelWidth, levelHeight);
    if (int64_t(bufferCount) < int64_t(levelWidth) * levelHeight) {
        ReportAt(FormatString("2D array texture '%s': a buffer of %d colours cannot hold level %d of %d x %d",
                              GetName(), bufferCount, level, levelWidth, levelHeight)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    return Image::GetPixels(pixels, levelWidth, levelHeight, format, 0, 0, levelWidth, levelHeight, out);
}

bool Texture2DArray::GetPixels32(int32_t bufferCount, ColorRGBA32* out, int32_t slice, int32_t level) const
{
    if (!CheckSliceArgs(bufferCount, out, slice, level))
        return false;
    int32_t levelWidth = 0;
    int32_t levelHeight = 0;
    const uint8_t* pixels = LevelData(slice, level, levelWidth, levelHeight);
    if (int64_t(bufferCount) < int64_t(levelWidth) * levelHeight) {
        ReportAt(FormatString("2D array texture '%s': a buffer of %d colours cannot hold level %d of %d x %d",
                              GetName(), bufferCount, level, levelWidth, levelHeight)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    return Image::GetPixels32(pixels, levelWidth, levelHeight, format, 0, 0, levelWidth, levelHeight, out);
}

bool Texture2DArray::ExtractImage(const ImageReference& destination, int32_t blitMode) const
{
    if (data == nullptr)
        return false;
    ImageReference source;
    source.Init(width, height, int32_t(TextureFormat::RowBytes(width, format)), format, data);
    ImageReference::BlitWithMode(destination, source, blitMode);
    return true;
}

// ---- Stored form ------------------------------------------------------------------------------------

void Texture2DArray::AfterFieldsRead()
{
    NamedObject::AfterFieldsRead();
    if (bufferRead == 0)
        ReplaceBufferForRead(0, true);
}

uint8_t* Texture2DArray::ReplaceBufferForRead(uint32_t storedByteCount, bool countFits)
{
    bufferRead = 1;
    ReleaseBuffer();
    DeleteDeviceTexture();
    texelWidth = width != 0 ? 1.0f / float(width) : DefaultTexelSize;
    texelHeight = height != 0 ? 1.0f / float(height) : DefaultTexelSize;
    // A texture stored without its pixels (uploaded and not readable) keeps none.
    if (!countFits || storedByteCount == 0)
        return nullptr;
    const bool sizesInRange = width >= 1 && width <= MaximumStoredSide && height >= 1 &&
                              height <= MaximumStoredSide && depth >= 1 && TextureFormat::IsValid(format) &&
                              !TextureFormat::IsCrunched(format) && mipCount >= 1 &&
                              mipCount <= MipCountForSize(width, height, 1);
    const uint64_t slice = sizesInRange ? TextureFormat::TotalSizeInBytes64(width, height, format, mipCount) : 0;
    // depth is bounded by the byte count first, so the product stays within 64 bits.
    const bool matches = sizesInRange && slice != 0 && uint64_t(depth) <= storedByteCount &&
                         uint64_t(depth) * slice == storedByteCount;
    if (!matches) {
        ReportAt(FormatString("2D array texture '%s' has stored sizes that do not match its %u stored bytes: %d x %d, "
                              "%d slices, format %d, %d mip levels; it keeps no pixels",
                              GetName(), storedByteCount, width, height, depth, format, mipCount)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return nullptr;
    }
    data = TexturePixelBuffer::Allocate(storedByteCount, 0, -1);
    if (data == nullptr)
        return nullptr;
    dataSize = storedByteCount;
    sliceSize = uint32_t(slice);
    return data;
}
