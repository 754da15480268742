/*
 * Keeps the pixels of a volume texture in one CPU buffer, with the mip levels one after another,
 * and uploads them to the graphics device. Create or a stored read sets up the buffer; the pixel
 * setters change one level of it, and the device sees the change only after Apply or another
 * upload. A null data pointer means that no pixels are kept, and uploads and pixel access all test
 * for it. An upload frees the buffer of a texture that is not readable, so pixels have to be set
 * before it.
 */
#include "graphics/texture/texture3d.h"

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

// The test for a positive value is needed because 0 would pass the bit test. 16 & 15 is 0 and
// passes; 12 & 11 is 8 and fails.
bool IsPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

}  // namespace

// ---- Class ------------------------------------------------------------------------------------

void Texture3D::RegisterClass() { RegisterNativeClass<Texture3D, Texture>("Texture3D"); }

void Texture3D::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<Texture3D>::routines);
}

Texture3D::Texture3D(MemoryLabel label, CreateMode mode) : Texture(label, mode) {}

Texture3D::~Texture3D()
{
    TexturePixelBuffer::Free(data);
    // Does nothing after WillDestroy, which leaves uploaded at 0.
    DeleteDeviceTexture();
}

void Texture3D::WillDestroy()
{
    // The device texture is deleted by its id, so this has to come before the id is released.
    DeleteDeviceTexture();
    ReleaseTextureId();
    Texture::WillDestroy();
}

void Texture3D::DeleteDeviceTexture()
{
    if (uploaded == 0)
        return;
    if (GraphicsDevice* device = GetMainGraphicsDevice())
        device->DeleteTexture(textureId);
    // Cleared even when there is no device left, so a later call does not try to delete again.
    uploaded = 0;
}

void Texture3D::ReleaseBuffer()
{
    TexturePixelBuffer::Free(data);
    // The pointer must not outlive the buffer: the other methods take a non-null data as pixels
    // they may use.
    data = nullptr;
    dataSize = 0;
}

// Adds up the levels before the one asked for; passing the level count gives the size of the whole
// chain. For 4 x 4 x 2 at 4 bytes a pixel, level 1 starts at 128, level 2 at 128 + 16 = 144, and
// three levels take 148 bytes. The sums are 64-bit so that callers can compare them with their
// limits before narrowing.
uint64_t Texture3D::LevelOffset(int32_t width, int32_t height, int32_t depth, TextureFormatCode format,
                                int32_t level)
{
    const uint64_t pixelBytes = TextureFormat::BytesPerPixel(format);
    uint64_t offset = 0;
    for (int32_t m = 0; m < level; ++m)
        offset += pixelBytes * uint64_t(std::max(width >> m, 1)) * uint64_t(std::max(height >> m, 1)) *
                  uint64_t(std::max(depth >> m, 1));
    return offset;
}

// ---- Creation ---------------------------------------------------------------------------------

bool Texture3D::Create(int32_t newWidth, int32_t newHeight, int32_t newDepth, TextureFormatCode newFormat,
                       bool mipmapped)
{
    // Reports and returns false, so each check below can refuse in one statement. No member has
    // changed by then, and the old texture stays usable.
    auto refuse = [&](const CoreString& why) {
        ReportAt(FormatString("3D texture '%s' cannot be made: %s", GetName(), why.c_str()).c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    };
    if (!IsPowerOfTwo(newWidth) || !IsPowerOfTwo(newHeight) || !IsPowerOfTwo(newDepth))
        return refuse(FormatString("%d x %d x %d is not a power of two", newWidth, newHeight, newDepth));
    if (!TextureFormat::IsValid(newFormat))
        return refuse(FormatString("%d is not a texture format", newFormat));
    if (TextureFormat::IsCompressed(newFormat))
        return refuse(FormatString("format %d is block-compressed", newFormat));
    if (uint32_t(newWidth) > uint32_t(MaximumSide) || uint32_t(newHeight) > uint32_t(MaximumSide) ||
        uint32_t(newDepth) > uint32_t(MaximumSide))
        return refuse(FormatString("%d x %d x %d passes %d", newWidth, newHeight, newDepth, MaximumSide));
    const int32_t levels = mipmapped ? MipCountForSize(newWidth, newHeight, newDepth) : 1;
    const uint64_t size = LevelOffset(newWidth, newHeight, newDepth, newFormat, levels);
    if (size > TexturePixelBuffer::MaximumBytes)
        return refuse(FormatString("%d x %d x %d needs %llu bytes, more than %llu", newWidth, newHeight, newDepth,
                                   static_cast<unsigned long long>(size),
                                   static_cast<unsigned long long>(TexturePixelBuffer::MaximumBytes)));
    // The new buffer is made before the old one is released, so a failed allocation also leaves
    // the texture as it was.
    uint8_t* buffer = TexturePixelBuffer::Allocate(size, TextureFormat::BytesPerPixel(newFormat), NewByte);
    if (buffer == nullptr)
        return false;
    ReleaseBuffer();
    // The device copy still has the old sizes and format; the new pixels go up with the next
    // upload.
    DeleteDeviceTexture();
    width = newWidth;
    height = newHeight;
    depth = newDepth;
    format = newFormat;
    mipCount = levels;
    texelWidth = 1.0f / float(width);
    texelHeight = 1.0f / float(height);
    data = buffer;
    dataSize = uint32_t(size);
    return true;
}

// ---- Mip chains and upload ----------------------------------------------------------------------

void Texture3D::Apply(bool updateMipmaps)
{
    // The levels are rebuilt before the upload, or the device would get the old smaller ones.
    // Without updateMipmaps, levels written one by one through SetPixels go up as they are.
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

void Texture3D::RebuildMipMap()
{
    // With a single level there is nothing below level 0 to rebuild.
    if (mipCount <= 1 || data == nullptr)
        return;
    if (TextureFormat::IsCompressed(format)) {
        ReportAt(FormatString("3D texture '%s' in compressed format %d cannot rebuild its mip maps", GetName(), format)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    GenerateMipChain(data, width, height, depth, format);
}

// Without a buffer nothing goes up: the device would be given sizes without pixels behind them.
void Texture3D::UploadTexture()
{
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    if (GetGraphicsCaps().supports3DTextures == 0 || data == nullptr || device == nullptr)
        return;
    device->UploadTexture3D(textureId, data, dataSize, width, height, depth, format, GetMipmapCount(), 0);
    RegisterTextureId(textureId, this);
    ApplySettings();
    device->SetTextureName(textureId, GetName());
    uploaded = 1;
    // After this, UploadTexture returns early and the pixel methods refuse; the texture can come
    // back only through storage or a new buffer.
    if (readable == 0)
        ReleaseBuffer();
}

// A kept buffer is enough to upload again; without one the base class decides.
bool Texture3D::IsReloadable() const { return data != nullptr || Texture::IsReloadable(); }

void Texture3D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    // An unreloadable texture stays on the device unless forced out, because ReloadToGfxDevice
    // would not bring it back.
    if (unreloadable == 0 || forceUnloadAll)
        DeleteDeviceTexture();
}

void Texture3D::ReloadToGfxDevice()
{
    if (unreloadable != 0)
        return;
    // Storage is tried first; the CPU buffer goes up only when that returns false.
    if (!ReloadFromStorage(readable != 0))
        UploadTexture();
}

void Texture3D::OnLoaded(LoadMode mode)
{
    Texture::OnLoaded(mode);
    if ((mode == LoadMode::InPlace || mode == LoadMode::MadeByCode) && data == nullptr)
        return;
    UploadTexture();
}

// ---- Pixels ---------------------------------------------------------------------------------------

bool Texture3D::CheckMipArgs(int32_t colourCount, const void* colours, int32_t level) const
{
    // An empty request returns false without a report, unlike the two problems below.
    if (colourCount == 0 || colours == nullptr)
        return false;
    CoreString problem;
    // LevelData adds an offset to data and shifts by level without tests of its own, so both are
    // checked here before any pixel method calls it.
    if (data == nullptr)
        problem = "it keeps no pixels (it is not readable)";
    else if (level < 0 || level >= GetMipmapCount())
        problem = FormatString("level %d lies outside its %d mip levels", level, GetMipmapCount());
    if (problem.empty())
        return true;
    ReportAt(FormatString("3D texture '%s': %s", GetName(), problem.c_str()).c_str(), ReportMode::Error,
             GetInstanceId());
    return false;
}

uint8_t* Texture3D::LevelData(int32_t level, int32_t& levelWidth, int32_t& levelRows) const
{
    levelWidth = std::max(width >> level, 1);
    // The depth slices are treated as one tall 2D image, which lets the 2D image routines handle a
    // whole level at once. Level 1 of 8 x 8 x 4 is 4 wide with 4 * 2 = 8 rows.
    levelRows = std::max(height >> level, 1) * std::max(depth >> level, 1);
    return data + LevelOffset(width, height, depth, format, level);
}

bool Texture3D::SetPixels(int32_t colourCount, const ColorRGBAf* colours, int32_t level)
{
    if (!CheckMipArgs(colourCount, colours, level))
        return false;
    int32_t levelWidth = 0;
    int32_t levelRows = 0;
    uint8_t* pixels = LevelData(level, levelWidth, levelRows);
    // The rectangle is the whole level; the colour count is passed on instead of being compared
    // here as in SetPixels32.
    return Image::SetPixels(pixels, levelWidth, levelRows, format, 0, 0, levelWidth, levelRows, colourCount, colours);
}

bool Texture3D::SetPixels32(int32_t colourCount, const ColorRGBA32* colours, int32_t level)
{
    if (!CheckMipArgs(colourCount, colours, level))
        return false;
    int32_t levelWidth = 0;
    int32_t levelRows = 0;
    uint8_t* pixels = LevelData(level, levelWidth, levelRows);
    // The blit reads one colour for every pixel of the level, so a shorter array would be read
    // past its end. The product is taken in 64 bits so that it cannot overflow.
    if (int64_t(colourCount) != int64_t(levelWidth) * levelRows) {
        ReportAt(FormatString("3D texture '%s': %d colours do not match the %lld pixels of level %d", GetName(),
                              colourCount, static_cast<long long>(int64_t(levelWidth) * levelRows), level)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    ImageReference source;
    // The cast only fits the parameter of Init; the caller's colours are the source of the blit
    // and are not written.
    source.Init(levelWidth, levelRows, int32_t(TextureFormat::RowBytes(levelWidth, 4)), 4,
                const_cast<ColorRGBA32*>(colours));
    ImageReference destination;
    destination.Init(levelWidth, levelRows, int32_t(TextureFormat::RowBytes(levelWidth, format)), format, pixels);
    // Both images have the same sides, so this converts the format without scaling.
    ImageReference::BlitWithMode(destination, source, 0);
    return true;
}

// The buffer's size is checked here as well: the caller's count says what it holds.
bool Texture3D::GetPixels(int32_t bufferCount, ColorRGBAf* out, int32_t level) const
{
    if (!CheckMipArgs(bufferCount, out, level))
        return false;
    int32_t levelWidth = 0;
    int32_t levelRows = 0;
    const uint8_t* pixels = LevelData(level, levelWidth, levelRows);
    // A buffer larger than the level is accepted, and the count is not passed on below, so this is
    // the only place where it is compared.
    if (int64_t(bufferCount) < int64_t(levelWidth) * levelRows) {
        ReportAt(FormatString("3D texture '%s': a buffer of %d colours cannot hold the %lld pixels of level %d",
                              GetName(), bufferCount, static_cast<long long>(int64_t(levelWidth) * levelRows), level)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    return Image::GetPixels(pixels, levelWidth, levelRows, format, 0, 0, levelWidth, levelRows, out);
}

bool Texture3D::GetPixels32(int32_t bufferCount, ColorRGBA32* out, int32_t level) const
{
    if (!CheckMipArgs(bufferCount, out, level))
        return false;
    int32_t levelWidth = 0;
    int32_t levelRows = 0;
    const uint8_t* pixels = LevelData(level, levelWidth, levelRows);
    if (int64_t(bufferCount) < int64_t(levelWidth) * levelRows) {
        ReportAt(FormatString("3D texture '%s': a buffer of %d colours cannot hold the %lld pixels of level %d",
                              GetName(), bufferCount, static_cast<long long>(int64_t(levelWidth) * levelRows), level)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    return Image::GetPixels32(pixels, levelWidth, levelRows, format, 0, 0, levelWidth, levelRows, out);
}

// ---- Stored form ------------------------------------------------------------------------------------

void Texture3D::AfterFieldsRead()
{
    NamedObject::AfterFieldsRead();
    // When the field read brought no pixel bytes, the old buffer and device texture still have to
    // go, as they belong to the sizes held before the read.
    if (bufferRead == 0)
        ReplaceBufferForRead(0, true);
}

// Returns the place for the caller to put the stored bytes, or null when there is nothing to read
// into. The size, format and mip fields must have been read by then.
uint8_t* Texture3D::ReplaceBufferForRead(uint32_t storedByteCount, bool countFits)
{
    // Set first, whatever the outcome, so that AfterFieldsRead does not call this again and throw
    // away the buffer just filled.
    bufferRead = 1;
    ReleaseBuffer();
    DeleteDeviceTexture();
    // The sizes are still unchecked here, and a stored 0 must not become a division by zero.
    texelWidth = width != 0 ? 1.0f / float(width) : DefaultTexelSize;
    texelHeight = height != 0 ? 1.0f / float(height) : DefaultTexelSize;
    // No stored bytes is a normal case and gives a texture without pixels, with no report.
    if (!countFits || storedByteCount == 0)
        return nullptr;
    // Sizes, format and level count are checked before LevelOffset works with them; the || below
    // skips it when one of them is out of range.
    const bool sizesInRange = IsPowerOfTwo(width) && width <= MaximumSide && IsPowerOfTwo(height) &&
                              height <= MaximumSide && IsPowerOfTwo(depth) && depth <= MaximumSide &&
                              TextureFormat::IsValid(format) && TextureFormat::BytesPerPixel(format) != 0 &&
                              mipCount >= 1 && mipCount <= MipCountForSize(width, height, depth);
    // The byte count has to match exactly: 4 x 4 x 4 at 4 bytes a pixel with three levels needs
    // 256 + 32 + 4 = 292. The allocation below is therefore never larger than the stored count.
    if (!sizesInRange || LevelOffset(width, height, depth, format, mipCount) != storedByteCount) {
        ReportAt(FormatString("3D texture '%s' has stored sizes that do not match its %u stored bytes: %d x %d x %d, "
                              "format %d, %d mip levels; it keeps no pixels",
                              GetName(), storedByteCount, width, height, depth, format, mipCount)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return nullptr;
    }
    data = TexturePixelBuffer::Allocate(storedByteCount, TextureFormat::BytesPerPixel(format), -1);
    if (data == nullptr)
        return nullptr;
    dataSize = storedByteCount;
    return data;
}
