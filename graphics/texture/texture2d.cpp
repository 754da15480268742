/*
 * Carries a 2D texture from its creation to the graphics device. InitTexture checks the request
 * and InitTextureInternal sets the sizes and makes the pixel block; UploadTexture prepares the
 * images, UploadBlock describes each one, and UploadTexture2DData unpacks crunched data and
 * applies the mip limit. A texture may own two device textures: the main one, and a companion
 * under a second id when the block's sides differ from the device sides. The two uploaded flags
 * tell DestroyGpuTextures what to delete. Pixels that are not readable are dropped after the
 * upload, so a later reload has to go back to storage.
 */
#include "graphics/texture/texture2d.h"

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/streamed_resource_path.h"
#include "graphics/texture/texture_block_codecs.h"
#include "graphics/texture/texture_image_data.h"
#include "graphics/texture/texture_upload_queue.h"
#include "objects/native_class_registration.h"
#include "runtime/quality_settings.h"

namespace {

// The non-power-of-two levels of the capability record.
constexpr int32_t NpotNone = 0;
constexpr int32_t NpotRestricted = 1;
// Needed for a mipmapped texture whose sides are not powers of two; the restricted level allows
// such sides only without mips.
constexpr int32_t NpotFull = 2;

bool IsPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

// Formats whose device support InitTexture checks before making a block: the float formats
// other than 6 and 23, the half formats and format 21.
bool NeedsSupportCheck(TextureFormatCode format)
{
    return (TextureFormat::IsFloat(format) && format != 23 && format != 6) || TextureFormat::IsHalf(format) ||
           format == 21;
}

}  // namespace

// ---- Class ------------------------------------------------------------------------------------

void Texture2D::RegisterClass()
{
    RegisterNativeClass<Texture2D, Texture>("Texture2D");
}

Texture2D::Texture2D(MemoryLabel label, CreateMode mode) : Texture(label, mode)
{
    // The second id is taken up front, whether or not a companion is ever uploaded; the base
    // constructor has already taken textureId.
    unscaledTextureId = CreateTextureId();
}

// After WillDestroy both uploaded flags and textureId are 0, so the device part of this call finds
// nothing left to delete.
Texture2D::~Texture2D() { ReleaseImageData(); }

void Texture2D::WillDestroy()
{
    // Device storage goes first, because deleting it needs both ids, which the lines below give
    // back and set to 0.
    DestroyGpuTextures();
    EraseTextureId(unscaledTextureId);
    FreeTextureId(unscaledTextureId);
    unscaledTextureId = 0;
    ReleaseTextureId();
    Texture::WillDestroy();
}

void Texture2D::ReleaseImageData()
{
    SetPixelData(nullptr);
    DestroyGpuTextures();
}

bool Texture2D::GetWritableImage(ImageReference& out, int32_t image, int32_t mip)
{
    if (pixelData == nullptr)
        return false;
    // A block may be shared, for instance with the device after an upload, so it is made exclusive
    // before its pixels are handed out for writing. The pointer is tested again because this call
    // assigns it anew.
    UnshareData();
    return pixelData != nullptr && pixelData->GetImage(out, image, mip);
}

void Texture2D::DestroyGpuTextures()
{
    GraphicsDevice* device = GetMainGraphicsDevice();
    // A native texture that was attached from outside is detached from the id, whether or not
    // anything was uploaded under it.
    if ((creationFlags & CreateNativeTexture) != 0 && textureId != 0 && device != nullptr)
        device->DetachNativeTexture(textureId);
    if (uploaded != 0) {
        if (device != nullptr)
            device->DeleteTexture(textureId);
        // Cleared even without a device, so that the texture does not go on counting as uploaded.
        uploaded = 0;
    }
    if (unscaledUploaded != 0) {
        if (device != nullptr)
            device->DeleteTexture(unscaledTextureId);
        unscaledUploaded = 0;
    }
}

// ---- Creation ---------------------------------------------------------------------------------

bool Texture2D::InitTexture(int32_t newWidth, int32_t newHeight, TextureFormatCode newFormat, uint32_t flags,
                            int32_t imageCount, int32_t requestedMipCount, uintptr_t nativeTexture)
{
    // The unsigned cast lets one comparison catch both ends: a side of -1 becomes 4294967295 and
    // fails like one that is too large. A side of 0 passes.
    if (uint32_t(newWidth) > uint32_t(MaximumSize) || uint32_t(newHeight) > uint32_t(MaximumSize)) {
        ReportAt(FormatString("Texture '%s' cannot be %d x %d: sides go from 0 to %d", GetName(), newWidth,
                              newHeight, MaximumSize)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    if (!TextureFormat::IsValid(newFormat)) {
        ReportAt(FormatString("Texture '%s': %d is not a texture format", GetName(), newFormat).c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    if (NeedsSupportCheck(newFormat) && !GetGraphicsCaps().SupportsTextureFormat(newFormat)) {
        ReportAt(FormatString("Texture '%s': the graphics device does not support texture format %d", GetName(),
                              newFormat)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    // -1 asks for the whole chain, counted from the device sizes and not the requested ones. Where
    // the device needs powers of two, 100 x 60 becomes 128 x 64 and gets 8 levels, where 100 x 60
    // itself would give 7.
    if (requestedMipCount == -1) {
        requestedMipCount = (flags & CreateMipmapped) != 0
                                ? MipCountForSize(GetGPUSize(newWidth, true, newFormat),
                                                  GetGPUSize(newHeight, true, newFormat), 1)
                                : 1;
    }
    // Sizes in 64 bits: a product that wraps in 32 would pass as a small block.
    uint64_t imageSize = 0;
    // The size of crunched data does not follow from its sides and format, so it stays 0 here and
    // the limit below has only the slack to test.
    if (!TextureFormat::IsCrunched(newFormat))
        imageSize = (flags & CreateMipmapped) != 0
                        ? TextureFormat::FullChainSizeInBytes64(newWidth, newHeight, newFormat)
                        : TextureFormat::LevelSizeInBytes64(newWidth, newHeight, newFormat);
    const uint64_t total = imageSize * uint64_t(std::max(imageCount, 0));
    // imageSize is tested by itself as well: with an image count of 0 the total is 0 and would let
    // any size through, to be cut to 32 bits in the call below. Once it fits 32 bits, its product
    // with the count cannot wrap in 64.
    if (imageSize > UINT32_MAX || total > UINT32_MAX ||
        total + TextureImageData::SlackBytes(newFormat) > UINT32_MAX)
        return false;
    if (nativeTexture != 0) {
        if (GraphicsDevice* device = GetMainGraphicsDevice())
            device->AttachNativeTexture(textureId, nativeTexture, static_cast<int32_t>(TextureDimension::Tex2D));
        // Tells InitTextureInternal to make no pixel block, and DestroyGpuTextures later to detach
        // the native texture.
        flags |= CreateNativeTexture;
    }
    InitTextureInternal(newWidth, newHeight, newFormat, uint32_t(imageSize), flags, imageCount, requestedMipCount);
    return true;
}

void Texture2D::InitTextureInternal(int32_t newWidth, int32_t newHeight, TextureFormatCode newFormat,
                                    uint32_t imageSize, uint32_t flags, int32_t imageCount, int32_t requestedMipCount)
{
    SetPixelData(nullptr);
    // With CreateKeepDeviceStorage the device textures and their uploaded flags outlive the change
    // of size and format.
    if ((flags & CreateKeepDeviceStorage) == 0)
        DestroyGpuTextures();
    formatRevision = 2;
    creationFlags = flags;
    width = newWidth;
    height = newHeight;
    format = newFormat;
    const bool mipmapped = (flags & CreateMipmapped) != 0;
    // Needs the mip flag and the new format: both decide whether a side is raised to a block
    // boundary or a power of two.
    glWidth = GetGPUSize(width, mipmapped, format);
    glHeight = GetGPUSize(height, mipmapped, format);
    mipCount = 1;
    // A count outside the range is not clamped but falls back to a single level: 256 x 256 allows
    // 9, so a request for 10 gives 1.
    if (requestedMipCount > 0 && requestedMipCount <= MipCountForSize(glWidth, glHeight, 1))
        mipCount = requestedMipCount;
    if ((flags & CreateNativeTexture) == 0) {
        // The block stays under label 22 when the texture itself lives there; with every other
        // label it goes to 19.
        const MemoryLabel dataLabel = GetMemoryLabel() == Label22 ? Label22 : Label19;
        SetPixelData(TextureImageData::Create(dataLabel, width, height, format, imageSize, imageCount, mipCount,
                                              (flags & CreateUnfilled) == 0, true));
    }
    // The floor of 1 keeps a texture with a side of 0 from dividing by zero. A device width of 256
    // gives 1/256.
    texelWidth = 1.0f / float(std::max(glWidth, 1));
    texelHeight = 1.0f / float(std::max(glHeight, 1));
    // Taken from the data sides, not the device sides, which may already have been raised to
    // powers of two. ApplySettings passes this flag on, inverted, as its npot argument.
    isPowerOfTwo = IsPowerOfTwo(GetDataWidth()) && IsPowerOfTwo(GetDataHeight()) ? 1 : 0;
}

// ---- Texture operations -------------------------------------------------------------------------

TextureFormatCode Texture2D::GetEffectiveFormat() const
{
    // The block's own format wins over the stored field while there is a block; without one, a
    // stored -1 is answered with the fallback.
    if (pixelData != nullptr)
        return pixelData->GetFormat();
    return format == -1 ? FallbackFormat : format;
}

int32_t Texture2D::GetImageCount() const { return pixelData != nullptr ? pixelData->GetImageCount() : 0; }

// Counts the chain of the stored sides, which can be shorter than mipCount, since that may come
// from larger device sides.
int32_t Texture2D::GetDataMipCount() const { return HasMipMap() ? MipCountForSize(width, height, 1) : 1; }

bool Texture2D::IsNPOTAllowed() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.npotLevel == NpotNone)
        return false;
    // On a restricted device the compressed formats can be shut out separately, even for a texture
    // without mips that would pass the test below.
    if (caps.npotLevel == NpotRestricted && caps.compressedTexturesNeedPowerOfTwo != 0 &&
        TextureFormat::IsCompressed(GetEffectiveFormat()))
        return false;
    return HasMipMap() ? caps.npotLevel == NpotFull : caps.npotLevel >= NpotRestricted;
}

void Texture2D::ApplySettings()
{
    // Runs first because it may change the filter held in settings, which both device calls below
    // then send.
    settings.ForceFilterForFloatFormat(GetEffectiveFormat());
    const int32_t deviceSRGB = GetDeviceSRGB();
    settings.ApplyCurrentDevice(textureId, GetDimension(), HasMipMap(), deviceSRGB, GetSamplerHint(),
                                isPowerOfTwo == 0);
    // The companion samples with the same settings as the main texture, so every change has to
    // reach both ids.
    if (unscaledUploaded != 0)
        settings.ApplyCurrentDevice(GetUnscaledTextureId(), GetDimension(), HasMipMap(), deviceSRGB,
                                    GetSamplerHint(), isPowerOfTwo == 0);
}

bool Texture2D::IsReloadable() const
{
    if (unreloadable != 0)
        return false;
    // Pixels in memory, or a readable texture, need no file behind them; only the rest depend on
    // what the object store can read again.
    if (pixelData != nullptr || readable != 0)
        return true;
    return Texture::IsReloadable();
}

void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    // forceUnloadAll overrides the unreloadable mark, so after such a pass ReloadToGfxDevice will
    // not bring that texture back.
    if (unreloadable == 0 || forceUnloadAll)
        DestroyGpuTextures();
}

void Texture2D::ReloadToGfxDevice()
{
    if (unreloadable != 0)
        return;
    // False means that the pixels are in memory or the texture is readable, so the upload is made
    // from here.
    if (!ReloadFromStorage(readable != 0))
        UploadTexture();
}

// ---- Upload -------------------------------------------------------------------------------------

void Texture2D::OnLoaded(LoadMode mode)
{
    Texture::OnLoaded(mode);
    // One bit of the load mode; with it the object is loaded but nothing is registered, waited for
    // or uploaded.
    if ((static_cast<int32_t>(mode) & LoadWithoutUpload) != 0)
        return;
    // With no streaming path the pixels came with the object itself and are uploaded at once.
    if (streamingInfo.path.empty()) {
        if (pixelData != nullptr)
            UploadTexture();
        return;
    }
    // Streamed pixels: the upload queue brings them; the load waits for the request here.
    RegisterTextureId(textureId, this);
    // The same size test as the companion's in UploadTexture, so the second id can be found only
    // when a companion is expected.
    if (pixelData != nullptr && (pixelData->GetWidth() != glWidth || pixelData->GetHeight() != glHeight) &&
        usageMode != UsageStoredSize)
        RegisterTextureId(unscaledTextureId, this);
    if (asyncUpload.first != 0) {
        // A finished request needs no waiting. Otherwise the device is told to complete it now,
        // with the buffer size of the current quality level or, without quality settings, the
        // default one of QualityLevel.
        if (!TextureUploadQueue::IsDone(asyncUpload)) {
            if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice()) {
                const QualitySettings* quality = QualitySettings::Get();
                const QualityLevel* level = quality != nullptr ? quality->CurrentLevel() : nullptr;
                const int32_t bufferSizeMB = level != nullptr ? level->uploadBufferLimit : QualityLevel{}.uploadBufferLimit;
                device->CompleteAsyncTextureUpload(textureId, reinterpret_cast<const void*>(asyncUpload.first),
                                                   uint32_t(asyncUpload.second), bufferSizeMB);
            }
        }
    } else if (IsConfinedResourcePath(streamingInfo.path.c_str())) {
        // A refused path had its one report when the request was refused.
        ReportAt(FormatString("Texture '%s' streams its pixels from '%s' but has no asynchronous upload handle",
                              GetName(), streamingInfo.path.c_str())
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
    }
    // Reached by every streamed load, with or without a handle. A block that came with the object
    // served only the size test above.
    SetPixelData(nullptr);
}

bool Texture2D::UploadBlock(TextureImageData& block, uint32_t id, uint32_t uploadFlags)
{
    // May be null: UploadTexture2DData refuses a null device, so the uses of it further down are
    // reached only with a real one.
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    TextureUploadDesc desc;
    desc.textureId = id;
    desc.data = block.GetData();
    desc.dataSize = block.GetImageSize();
    desc.width = block.GetWidth();
    desc.height = block.GetHeight();
    // A block holds no more levels than it was made with, whatever the device size allows.
    desc.mipCount = HasMipMap() ? std::min(MipCountForSize(glWidth, glHeight, 1), block.GetMipCount()) : 1;
    desc.format = block.GetFormat();
    desc.uploadFlags = uploadFlags;
    desc.usageMode = usageMode;
    desc.sRGB = GetDeviceSRGB();
    desc.mipSkipLimit = GetGlobalMipLimit();
    desc.device = device;
    if (!UploadTexture2DData(desc))
        return false;
    RegisterTextureId(id, this);
    // Judged on the block being uploaded, since the main image and the companion can differ in
    // size.
    const bool npot = !IsPowerOfTwo(block.GetWidth()) || !IsPowerOfTwo(block.GetHeight());
    settings.ApplyCurrentDevice(id, GetDimension(), block.GetMipCount() > 1, GetDeviceSRGB(), GetSamplerHint(),
                                npot);
    // Set for either image. A companion is tried only after the main upload has set this flag, so
    // it never claims a main texture that is not there.
    uploaded = 1;
    // The extra reference is taken for the device before the block is handed over, because
    // UploadTexture releases its own right after the upload.
    block.Retain();
    device->NoteUploadedPixels(&block);
    return true;
}

void Texture2D::UploadTexture()
{
    if (pixelData == nullptr) {
        ReportAt(FormatString("Texture '%s' has no pixels to upload", GetName()).c_str(), ReportMode::Error,
                 GetInstanceId());
        return;
    }
    // An empty texture is a valid one with nothing to send, so it returns without a report.
    if (pixelData->GetWidth() == 0 || pixelData->GetHeight() == 0)
        return;
    // Without a device nothing is uploaded: the texture stays as it is until one exists.
    if (GetThreadOrRealGraphicsDevice() == nullptr)
        return;
    TextureImageData* upload = nullptr;
    TextureImageData* unscaled = nullptr;
    // Fills in up to two blocks, each with a reference that this method must release on every way
    // out, including the failure just below.
    PrepareUploadImages(upload, unscaled);
    if (upload == nullptr) {
        ReportAt(FormatString("Texture '%s' of %d x %d in format %d could not be prepared for the device size "
                              "%d x %d",
                              GetName(), pixelData->GetWidth(), pixelData->GetHeight(), pixelData->GetFormat(),
                              glWidth, glHeight)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        if (unscaled != nullptr)
            unscaled->Release();
        return;
    }
    // In this mode the device sides follow the prepared image, and the texel sizes must be worked
    // out again to match. The companion test below also leaves this mode out.
    if (usageMode == UsageStoredSize) {
        glWidth = upload->GetWidth();
        glHeight = upload->GetHeight();
        texelWidth = 1.0f / float(glWidth);
        texelHeight = 1.0f / float(glHeight);
    }
    UploadBlock(*upload, textureId,
                readable != 0 ? TextureUploadFlag::TexturePath | TextureUploadFlag::Readable
                              : TextureUploadFlag::TexturePath);
    // A block of 100 x 60 with device sides of 128 x 64 gets a companion; one that already has the
    // device sides does not, as the second copy would be the same size.
    const bool companion = uploaded != 0 && usageMode != UsageStoredSize && unscaled != nullptr &&
                           (pixelData->GetWidth() != glWidth || pixelData->GetHeight() != glHeight);
    if (companion)
        unscaledUploaded = UploadBlock(*unscaled, unscaledTextureId, TextureUploadFlag::TexturePath) ? 1 : 0;
    upload->Release();
    if (unscaled != nullptr)
        unscaled->Release();
    // Leaving here keeps the pixel block, so a later call still has something to upload.
    if (uploaded == 0)
        return;
    if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice())
        device->SetTextureName(textureId, GetName());
    // Without CPU pixels and not readable, the texture now meets the conditions of
    // ReloadFromStorage, which is how it comes back after an unload.
    if (readable == 0)
        SetPixelData(nullptr);
}

namespace {

// The fallback of a texture that stays above the device's maximum size: one pixel of format 5.
constexpr uint8_t FallbackPixel[4] = {255, 255, 255, 255};
constexpr TextureFormatCode FallbackPixelFormat = 5;

// The upload of plain (not crunched) data with the mip limit and the maximum size applied.
void UploadPlainTexture2DData(const TextureUploadDesc& desc);

}  // namespace

// True means that something was sent to the device, which includes the fallback pixel for a
// texture that is too large. False leaves the device untouched: there is no device, or crunched
// data is missing or cannot be unpacked.
bool UploadTexture2DData(const TextureUploadDesc& desc)
{
    if (desc.device == nullptr)
        return false;
    // A copy, so that data, size, format and flags can be swapped for the unpacked ones while desc
    // keeps the original values for the error report.
    TextureUploadDesc plain = desc;
    uint8_t* decompressed = nullptr;
    if (TextureFormat::IsCrunched(desc.format)) {
        if (desc.data == nullptr)
            return false;
        // Size and format go in as those of the crunched data and are read back as those of the
        // unpacked data.
        uint32_t size = desc.dataSize;
        TextureFormatCode format = desc.format;
        decompressed = UnpackCrunchedToDXT(desc.data, size, format, desc.mipCount, desc.width, desc.height, 1,
                                           LabelTempThread);
        if (decompressed == nullptr) {
            ReportAt(FormatString("Crunched texture data of %d x %d in format %d with %d mip levels could not be "
                                  "decompressed; nothing is uploaded",
                                  desc.width, desc.height, desc.format, desc.mipCount)
                         .c_str(),
                     ReportMode::Error);
            return false;
        }
        plain.data = decompressed;
        plain.dataSize = size;
        plain.format = format;
        // The unpacked data lives in a temporary buffer that is freed at the end of this function,
        // so it goes up without this flag.
        plain.uploadFlags &= ~TextureUploadFlag::TexturePath;
    }
    UploadPlainTexture2DData(plain);
    // Has to wait until the upload call has returned, because for crunched data plain.data points
    // into this buffer.
    MemFree(decompressed, LabelTempThread);
    return true;
}

namespace {

void UploadPlainTexture2DData(const TextureUploadDesc& desc)
{
    // Keeps the limit below the level count: a texture with one level gets a limit of 0, whatever
    // the global setting.
    const int32_t limit = std::min(desc.mipSkipLimit, desc.mipCount - 1);
    uint64_t offset = 0;
    int32_t width = desc.width;
    int32_t height = desc.height;
    int32_t skipped = 0;
    // On success the offset, sides and skipped count describe the first level to send. On failure
    // the texture is too large even after skipping, and a single pixel takes its place under the
    // same id.
    if (!Texture::ComputeMipSkip(limit, desc.format, desc.mipCount, offset, width, height, skipped)) {
        desc.device->UploadTexture(desc.textureId, static_cast<int32_t>(TextureDimension::Tex2D), FallbackPixel,
                                   sizeof(FallbackPixel), 1, 1, FallbackPixelFormat, 1, desc.uploadFlags,
                                   desc.usageMode, desc.sRGB);
        return;
    }
    // The offset is worked out from sides and format, not from the data itself. For an offset of
    // 5000 into 4096 bytes it becomes 4096 and the size sent is 0; without the clamp the
    // subtraction below would wrap to a huge size.
    offset = std::min<uint64_t>(offset, desc.dataSize);
    // For 1024 x 1024 with 11 levels and a limit of 1, this sends 512 x 512 with 10 levels,
    // starting just behind the first level's bytes.
    desc.device->UploadTexture(desc.textureId, static_cast<int32_t>(TextureDimension::Tex2D), desc.data + offset,
                               desc.dataSize - uint32_t(offset), width, height, desc.format, desc.mipCount - skipped,
                               desc.uploadFlags, desc.usageMode, desc.sRGB);
}

}  // namespace
