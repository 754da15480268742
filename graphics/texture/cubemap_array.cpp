/*
 * Keeps an array of cube maps in one flat byte buffer and carries it between code, stored data and
 * the device. Init, or a read through ReplaceBufferForRead, makes the buffer and sets the face
 * size that locates each image; the pixel methods then work on one level through CheckPixelAccess
 * and LevelData, and UploadTexture sends the whole buffer. Neither Init nor the pixel methods
 * upload, so Apply comes after them. An array that is not readable loses its buffer on upload, and
 * pixel access is refused from then on. The uploaded flag records whether device storage exists,
 * and DeleteDeviceTexture acts on it.
 */
#include "graphics/texture/cubemap_array.h"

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

// Stored face sizes are bounded by the largest 2D texture.
constexpr int32_t MaximumStoredSide = 16384;

}  // namespace

// ---- Class ------------------------------------------------------------------------------------

void CubemapArray::RegisterClass() { RegisterNativeClass<CubemapArray, Texture>("CubemapArray"); }

void CubemapArray::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<CubemapArray>::routines);
}

CubemapArray::CubemapArray(MemoryLabel label, CreateMode mode) : Texture(label, mode) {}

// ReleasePixels would also delete device storage, but after WillDestroy the uploaded flag is
// already 0 and only the buffer is left to free.
CubemapArray::~CubemapArray() { ReleasePixels(); }

void CubemapArray::WillDestroy()
{
    // The device texture goes first because deleting it needs textureId, which the next call gives
    // up.
    DeleteDeviceTexture();
    ReleaseTextureId();
    Texture::WillDestroy();
}

void CubemapArray::DeleteDeviceTexture()
{
    // ReleasePixels, unloading and WillDestroy can all arrive here in any order; the flag sees to
    // it that one upload is deleted at most once.
    if (uploaded == 0)
        return;
    if (GraphicsDevice* device = GetMainGraphicsDevice())
        device->DeleteTexture(textureId);
    uploaded = 0;
}

void CubemapArray::ReleasePixels()
{
    // width, cubeCount, format and mipCount are left alone, because a read has already filled them
    // with new values when it gets here through ReplaceBufferForRead.
    TexturePixelBuffer::Free(data);
    data = nullptr;
    dataSize = 0;
    faceBytes = 0;
    DeleteDeviceTexture();
}

// ---- Creation ---------------------------------------------------------------------------------

bool CubemapArray::Init(int32_t newWidth, int32_t newHeight, int32_t newCubeCount, TextureFormatCode newFormat,
                        bool mipChain)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Returns false itself, so each rule below ends Init in one statement, before the object has
    // been changed.
    auto refuse = [&](const CoreString& why) {
        ReportAt(FormatString("Cube map array '%s' cannot be made: %s", GetName(), why.c_str()).c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    };
    if (caps.supportsCubeArrayTextures == 0)
        return refuse("the graphics device has no cube map arrays");
    if (!IsPowerOfTwoOrZero(newWidth) || !IsPowerOfTwoOrZero(newHeight))
        return refuse(FormatString("%d x %d is not a power of two", newWidth, newHeight));
    if (!TextureFormat::IsValid(newFormat))
        return refuse(FormatString("%d is not a texture format", newFormat));
    if (newWidth < 1 || newWidth > caps.maxCubeMapSize)
        return refuse(FormatString("the width %d lies outside 1 to %d", newWidth, caps.maxCubeMapSize));
    if (newHeight < 1 || newHeight > caps.maxCubeMapSize)
        return refuse(FormatString("the height %d lies outside 1 to %d", newHeight, caps.maxCubeMapSize));
    // The product is taken in 64 bits, since 400,000,000 cubes x 6 would overflow 32. With a limit
    // of 2048 slices, 341 cubes fit: 341 x 6 = 2046.
    if (newCubeCount < 1 || int64_t(newCubeCount) * FaceCount > caps.maxTextureArraySlices)
        return refuse(FormatString("%d cubes lie outside 1 to %d", newCubeCount,
                                   caps.maxTextureArraySlices / FaceCount));
    const int32_t levels = mipChain ? MipCountForSize(newWidth, newWidth, 1) : 1;
    const uint64_t face = TextureFormat::TotalSizeInBytes64(newWidth, newWidth, newFormat, levels);
    // Formed in 64 bits and compared with the limit before it is narrowed, so the casts to
    // uint32_t below lose nothing. Two cubes of 4 x 4 texels with 4 bytes each and one level take
    // 2 x 6 x 64 = 768 bytes.
    const uint64_t total = uint64_t(newCubeCount) * FaceCount * face;
    if (total > TexturePixelBuffer::MaximumBytes)
        return refuse(FormatString("%d cubes of %d x %d need %llu bytes, more than %llu", newCubeCount, newWidth,
                                   newWidth, static_cast<unsigned long long>(total),
                                   static_cast<unsigned long long>(TexturePixelBuffer::MaximumBytes)));
    // Allocated before the old buffer is released, so a failed allocation leaves the array as it
    // was. Both buffers exist for a moment.
    uint8_t* buffer = TexturePixelBuffer::Allocate(total, 0, NewByte);
    if (buffer == nullptr)
        return false;
    // Has to run before the new values are stored, because it clears data, dataSize and faceBytes.
    // The device storage goes too, so the array is absent from the device until the next upload.
    ReleasePixels();
    width = newWidth;
    cubeCount = newCubeCount;
    format = newFormat;
    mipCount = levels;
    data = buffer;
    dataSize = uint32_t(total);
    faceBytes = uint32_t(face);
    texelWidth = texelHeight = 1.0f / float(width);
    return true;
}

// ---- Mip chains and upload ----------------------------------------------------------------------

void CubemapArray::Apply(bool updateMipmaps)
{
    // The mip levels come first: UploadTexture may free the buffer, and RebuildMipMap does nothing
    // without one.
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

void CubemapArray::RebuildMipMap()
{
    if (mipCount <= 1 || data == nullptr)
        return;
    if (TextureFormat::IsCompressed(format)) {
        ReportAt(FormatString("Cube map array '%s' in compressed format %d cannot rebuild its mip maps", GetName(),
                              format)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    // Faces lie faceBytes apart, cube after cube, so one running index reaches them all: index 8
    // is face 2 of cube 1.
    for (int32_t face = 0; face < GetImageCount(); ++face)
        GenerateMipChain(data + uint64_t(face) * faceBytes, width, width, 1, format);
}

void CubemapArray::UploadTexture()
{
    GraphicsDevice* device = GetMainGraphicsDevice();
    if (GetGraphicsCaps().supportsCubeArrayTextures == 0 || data == nullptr || faceBytes == 0 || device == nullptr)
        return;
    device->UploadTextureCubeArray(textureId, data, faceBytes, width, cubeCount, format, mipCount, 0,
                                   GetDeviceSRGB());
    RegisterTextureId(textureId, this);
    ApplySettings();
    device->SetTextureName(textureId, GetName());
    uploaded = 1;
    // The buffer is freed directly, as ReleasePixels would also delete the texture just uploaded.
    // faceBytes keeps its value, so null data is the sign that no pixels remain.
    if (readable == 0) {
        TexturePixelBuffer::Free(data);
        data = nullptr;
        dataSize = 0;
    }
}

// A buffer still in memory is enough to upload again; without one the base class decides.
bool CubemapArray::IsReloadable() const { return data != nullptr || Texture::IsReloadable(); }

void CubemapArray::UnloadFromGfxDevice(bool forceUnloadAll)
{
    // An array marked unreloadable keeps its device storage unless forced, because
    // ReloadToGfxDevice would not bring it back.
    if (unreloadable == 0 || forceUnloadAll)
        DeleteDeviceTexture();
}

void CubemapArray::ReloadToGfxDevice()
{
    if (unreloadable != 0)
        return;
    // Storage is tried first. The buffer in memory is the fallback, and UploadTexture does nothing
    // when that is gone too.
    if (!ReloadFromStorage(readable != 0))
        UploadTexture();
}

void CubemapArray::OnLoaded(LoadMode mode)
{
    Texture::OnLoaded(mode);
    if ((mode == LoadMode::InPlace || mode == LoadMode::MadeByCode) && data == nullptr)
        return;
    UploadTexture();
}

// ---- Pixels ---------------------------------------------------------------------------------------

bool CubemapArray::CheckPixelAccess(int32_t face, int32_t colourCount, const void* colours, int32_t element,
                                    int32_t mip) const
{
    // An empty request fails without a report, unlike the problems below.
    if (colourCount == 0 || colours == nullptr)
        return false;
    CoreString problem;
    // The first rule that fails gives the message. The unsigned comparison catches negative faces
    // as well: -1 becomes 4294967295, which is above 5.
    if (data == nullptr)
        problem = "it keeps no pixels (it is not readable)";
    else if (uint32_t(face) > uint32_t(FaceCount - 1))
        problem = FormatString("face %d is not a cube face", face);
    else if (element < 0 || element >= cubeCount)
        problem = FormatString("cube %d lies outside its %d cubes", element, cubeCount);
    else if (mip < 0 || mip >= mipCount)
        problem = FormatString("mip %d lies outside its %d mip levels", mip, mipCount);
    if (problem.empty())
        return true;
    ReportAt(FormatString("Cube map array '%s': %s", GetName(), problem.c_str()).c_str(), ReportMode::Error,
             GetInstanceId());
    return false;
}

// Tests nothing itself, so callers run CheckPixelAccess first. The method is const but its pointer
// is writable, which lets setters and getters share it.
uint8_t* CubemapArray::LevelData(int32_t face, int32_t element, int32_t mip, int32_t& side) const
{
    // Halved once per level and never below 1: a width of 8 gives 8, 4, 2, 1.
    side = std::max(width >> mip, 1);
    // Skips the images before this one, then the larger levels of its own image. With width 8 and
    // 4-byte texels, face 1 of cube 2 starts at 13 x faceBytes, and its mip 2 lies 256 + 64 = 320
    // bytes further on.
    return data + (uint64_t(face) + uint64_t(FaceCount) * uint64_t(element)) * faceBytes +
           TotalSizeInBytes(width, width, format, mip);
}

bool CubemapArray::SetPixels(int32_t colourCount, const ColorRGBAf* colours, int32_t face, int32_t element,
                             int32_t mip)
{
    if (!CheckPixelAccess(face, colourCount, colours, element, mip))
        return false;
    int32_t side = 0;
    uint8_t* level = LevelData(face, element, mip, side);
    // The count is handed on with the level's size; no comparison of the two is made here, unlike
    // in SetPixels32.
    return Image::SetPixels(level, side, side, format, 0, 0, side, side, colourCount, colours);
}

bool CubemapArray::SetPixels32(int32_t colourCount, const ColorRGBA32* colours, int32_t face, int32_t element,
                               int32_t mip)
{
    if (!CheckPixelAccess(face, colourCount, colours, element, mip))
        return false;
    int32_t side = 0;
    uint8_t* level = LevelData(face, element, mip, side);
    // The blit below is given no count and works on side x side colours, so the match is settled
    // first. Mip 1 of a width of 8 takes exactly 16 colours.
    if (int64_t(colourCount) != int64_t(side) * side) {
        ReportAt(FormatString("Cube map array '%s': %d colours do not match a level of %d x %d", GetName(),
                              colourCount, side, side)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    ImageReference source;
    // The view takes a writable pointer, hence the const_cast; it serves only as the source of the
    // blit.
    source.Init(side, side, int32_t(TextureFormat::RowBytes(side, 4)), 4, const_cast<ColorRGBA32*>(colours));
    ImageReference destination;
    destination.Init(side, side, int32_t(TextureFormat::RowBytes(side, format)), format, level);
    ImageReference::BlitWithMode(destination, source, 0);
    return true;
}

bool CubemapArray::GetPixels(int32_t colourCount, ColorRGBAf* out, int32_t face, int32_t element, int32_t mip) const
{
    if (!CheckPixelAccess(face, colourCount, out, element, mip))
        return false;
    int32_t side = 0;
    const uint8_t* level = LevelData(face, element, mip, side);
    // Image::GetPixels is not told the count, so this test has to keep it within the caller's
    // array. A larger count passes: a 4 x 4 level needs 16 colours and accepts 20.
    if (int64_t(colourCount) < int64_t(side) * side) {
        ReportAt(FormatString("Cube map array '%s': %d colours cannot hold a level of %d x %d", GetName(),
                              colourCount, side, side)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    return Image::GetPixels(level, side, side, format, 0, 0, side, side, out);
}

bool CubemapArray::GetPixels32(int32_t colourCount, ColorRGBA32* out, int32_t face, int32_t element,
                               int32_t mip) const
{
    if (!CheckPixelAccess(face, colourCount, out, element, mip))
        return false;
    int32_t side = 0;
    const uint8_t* level = LevelData(face, element, mip, side);
    // The same lower bound as in GetPixels, for the same reason; only SetPixels32 asks for an
    // exact count.
    if (int64_t(colourCount) < int64_t(side) * side) {
        ReportAt(FormatString("Cube map array '%s': %d colours cannot hold a level of %d x %d", GetName(),
                              colourCount, side, side)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    return Image::GetPixels32(level, side, side, format, 0, 0, side, side, out);
}

bool CubemapArray::ExtractImage(const ImageReference& destination, int32_t blitMode) const
{
    if (data == nullptr)
        return false;
    ImageReference source;
    source.Init(width, width, int32_t(TextureFormat::RowBytes(width, format)), format, data);
    ImageReference::BlitWithMode(destination, source, blitMode);
    return true;
}

// ---- Stored form ------------------------------------------------------------------------------------

void CubemapArray::AfterFieldsRead()
{
    NamedObject::AfterFieldsRead();
    // BeforeRead clears the flag and ReplaceBufferForRead sets it, so 0 means that the read
    // brought no image data. The byte count of 0 makes the call drop the old buffer and stop
    // there.
    if (bufferRead == 0)
        ReplaceBufferForRead(0, true);
}

// faceBytes comes from the sizes, never from dataSize / (cubeCount x 6): a count that is not a
// whole number of faces would leave the last face short.
uint8_t* CubemapArray::ReplaceBufferForRead(uint32_t storedByteCount, bool countFits)
{
    bufferRead = 1;
    // The old pixels go before the stored sizes are tested, so a refused read leaves an empty
    // array and not old bytes under new sizes.
    ReleasePixels();
    texelWidth = texelHeight = width != 0 ? 1.0f / float(width) : DefaultTexelSize;
    // An array stored without its pixels keeps none and is never uploaded.
    if (!countFits || storedByteCount == 0)
        return nullptr;
    // These tests come before the size calculation, which relies on them. Crunched formats are
    // refused because their byte count does not follow from the dimensions.
    const bool sizesInRange = width >= 1 && width <= MaximumStoredSide && cubeCount >= 1 &&
                              TextureFormat::IsValid(format) && !TextureFormat::IsCrunched(format) &&
                              mipCount >= 1 && mipCount <= MipCountForSize(width, width, 1);
    const uint64_t face = sizesInRange ? TextureFormat::TotalSizeInBytes64(width, width, format, mipCount) : 0;
    // The count must match exactly: two cubes with faces of 64 bytes need 768, and 767 or 769 are
    // refused. More cubes than stored bytes can never match, so that case ends before the product
    // is formed.
    const bool matches = sizesInRange && face != 0 && uint64_t(cubeCount) <= storedByteCount &&
                         uint64_t(cubeCount) * FaceCount * face == storedByteCount;
    if (!matches) {
        ReportAt(FormatString("Cube map array '%s' has stored sizes that do not match its %u stored bytes: %d cubes "
                              "of %d x %d, format %d, %d mip levels; it keeps no pixels",
                              GetName(), storedByteCount, cubeCount, width, width, format, mipCount)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return nullptr;
    }
    data = TexturePixelBuffer::Allocate(storedByteCount, 0, -1);
    if (data == nullptr)
        return nullptr;
    // Set only once the buffer exists. After a failed allocation both sizes stay at the 0 that
    // ReleasePixels gave them, and UploadTexture passes the array over.
    dataSize = storedByteCount;
    faceBytes = uint32_t(face);
    return data;
}
