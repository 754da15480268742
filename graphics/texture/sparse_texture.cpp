/*
 * Implements a texture whose pixels arrive tile by tile instead of as whole levels. Create checks
 * the request, makes the device texture and learns the tile size from the device; the tile updates
 * depend on that size and are refused until then. UpdateTile converts colours to the texture's
 * format and hands them to UpdateTileRaw, which checks the byte count and passes them to the
 * device. The created flag ties it together: it is set in Create and cleared wherever the device
 * storage is deleted.
 */
#include "graphics/texture/sparse_texture.h"

#include <algorithm>

#include "core/containers/core_string.h"
#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/image/image_reference.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

// The converted pixels of one tile live only for the call.
constexpr MemoryLabel TileLabel = LabelNewDelete;

// Rounds up, so a partly covered last tile counts: side 1000 with tile 256 gives 1255 / 256 = 4.
// The sum is taken in 64 bits so that it cannot overflow, and a tile size below 1 divides as 1.
int32_t TileCount(int32_t side, int32_t tile) { return int32_t((int64_t(side) + tile - 1) / std::max(tile, 1)); }

}  // namespace

void SparseTexture::RegisterClass() { RegisterNativeClass<SparseTexture, Texture>("SparseTexture"); }

void SparseTexture::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<SparseTexture>::routines);
}

SparseTexture::SparseTexture(MemoryLabel label, CreateMode mode) : Texture(label, mode) {}

// Does nothing more when WillDestroy has already deleted the storage.
SparseTexture::~SparseTexture() { DeleteSparseStorage(); }

void SparseTexture::DeleteSparseStorage()
{
    if (created == 0)
        return;
    // Without a device there is nothing to call, but the flag below is still cleared, so a second
    // call returns early.
    if (GraphicsDevice* device = GetMainGraphicsDevice())
        device->DeleteSparseTexture(textureId);
    created = 0;
}

void SparseTexture::WillDestroy()
{
    // The storage goes first, because the device call names it by the texture id that the next
    // line gives up.
    DeleteSparseStorage();
    ReleaseTextureId();
    Texture::WillDestroy();
}

// The id stays with the texture: freed here, it could be handed to another texture while this
// one still names it.
void SparseTexture::UnloadFromGfxDevice(bool)
{
    // This also clears the created flag, so tile updates are refused until Create runs again.
    DeleteSparseStorage();
    EraseTextureId(textureId);
}

bool SparseTexture::Create(int32_t newWidth, int32_t newHeight, TextureFormatCode newFormat, int32_t requestedMips,
                           bool linear)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    auto refuse = [](const CoreString& why) {
        ReportAt(FormatString("A sparse texture cannot be made: %s", why.c_str()).c_str(), ReportMode::Error);
        return false;
    };
    if (!TextureFormat::IsValid(newFormat))
        return refuse(FormatString("%d is not a texture format", newFormat));
    if (caps.supportsSparseTextures == 0)
        return refuse("the graphics device has no sparse textures");
    if (newWidth < 1 || newWidth > MaximumSize || newHeight < 1 || newHeight > MaximumSize)
        return refuse(FormatString("%d x %d lies outside 1 to %d", newWidth, newHeight, MaximumSize));
    if (!caps.SupportsTextureFormat(newFormat))
        return refuse(FormatString("the graphics device has no textures of format %d", newFormat));
    GraphicsDevice* device = GetMainGraphicsDevice();
    if (device == nullptr)
        return false;
    // Every check that can refuse comes before this line, so a refused call leaves an existing
    // sparse texture usable. From here on the old storage is gone and the same texture id is used
    // for the new one.
    DeleteSparseStorage();
    const int32_t mips = MipCountForSize(newWidth, newHeight, 1);
    width = newWidth;
    height = newHeight;
    format = newFormat;
    // An explicit count is held between 1 and the count computed for the size, so too large a
    // request is cut without a report.
    mipCount = requestedMips == AllMips ? mips : std::clamp(requestedMips, 1, mips);
    sRGB = linear ? 0 : 1;
    texelWidth = 1.0f / float(width);
    texelHeight = 1.0f / float(height);
    created = 1;
    // Starts at 1 x 1, so the values are defined even if the device writes nothing.
    uint32_t tile[2] = {1, 1};
    device->CreateSparseTexture(tile, textureId, width, height, format, mipCount, GetDeviceSRGB());
    RegisterTextureId(textureId, this);
    ApplySettings();
    // A device answer of 0 would divide the tile ranges by zero.
    tileWidth = std::max(int32_t(std::min<uint32_t>(tile[0], uint32_t(MaximumSize))), 1);
    // The cap is applied while the value is still unsigned, since one above the signed range could
    // turn negative in the cast.
    tileHeight = std::max(int32_t(std::min<uint32_t>(tile[1], uint32_t(MaximumSize))), 1);
    return true;
}

void SparseTexture::GetTileSizeAtMip(int32_t mip, int32_t& outWidth, int32_t& outHeight) const
{
    // Shifting a 32-bit value by 32 or more is undefined, so the level is limited first.
    const int32_t shift = std::clamp(mip, 0, 30);
    // Small levels shrink the tile to the level itself: with width 1024 and tile width 128, mip 2
    // (256 wide) gives 128, mip 4 gives 64, and mip 12 shifts to 0 and is raised to 1.
    outWidth = std::min(tileWidth, std::max(1, width >> shift));
    outHeight = std::min(tileHeight, std::max(1, height >> shift));
}

bool SparseTexture::CheckTile(int32_t tileX, int32_t tileY, int32_t mip) const
{
    // A device without sparse textures makes updates fail quietly; the problems found below are
    // reported once per call.
    if (GetGraphicsCaps().supportsSparseTextures == 0)
        return false;
    CoreString problem;
    // Tested first, because the mip count and tile size compared below are set by Create.
    if (created == 0)
        problem = "it was not created";
    else if (mip < 0 || mip >= mipCount)
        problem = FormatString("mip %d lies outside its %d mip levels", mip, mipCount);
    else if (tileX < 0 || tileX >= TileCount(width, tileWidth))
        problem = FormatString("tile x %d lies outside 0 to %d", tileX, TileCount(width, tileWidth) - 1);
    else if (tileY < 0 || tileY >= TileCount(height, tileHeight))
        problem = FormatString("tile y %d lies outside 0 to %d", tileY, TileCount(height, tileHeight) - 1);
    if (problem.empty())
        return true;
    ReportAt(FormatString("Sparse texture '%s' cannot update a tile: %s", GetName(), problem.c_str()).c_str(),
             ReportMode::Error, GetInstanceId());
    return false;
}

void SparseTexture::UpdateTileRaw(int32_t tileX, int32_t tileY, int32_t mip, const void* data, uint32_t size)
{
    if (!CheckTile(tileX, tileY, mip))
        return;
    int32_t tileSideX = 0;
    int32_t tileSideY = 0;
    GetTileSizeAtMip(mip, tileSideX, tileSideY);
    // The least a full tile needs in this format. Null data skips the size test and goes on to the
    // device as null; a larger buffer is accepted and passed with its whole size.
    const uint32_t bytes = LevelSizeInBytes(tileSideX, tileSideY, format);
    if (data != nullptr && size < bytes) {
        ReportAt(FormatString("Sparse texture '%s': %u bytes cannot fill a tile of %d x %d, which needs %u", GetName(),
                              size, tileSideX, tileSideY, bytes)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    // The division is safe: a texture that passed CheckTile has a tile height of at least 1, and
    // so does each of its levels.
    if (GraphicsDevice* device = GetMainGraphicsDevice())
        device->UpdateSparseTile(textureId, tileX, tileY, mip, data, size, bytes / uint32_t(tileSideY));
}

void SparseTexture::UpdateTile(int32_t tileX, int32_t tileY, int32_t mip, const ColorRGBA32* pixels,
                               int32_t pixelCount)
{
    if (!CheckTile(tileX, tileY, mip))
        return;
    if (TextureFormat::IsCompressed(format)) {
        ReportAt(FormatString("Sparse texture '%s' of compressed format %d takes raw tiles only", GetName(), format)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    // Null takes the raw path with size 0, ahead of the pixel count test, so the count is ignored.
    if (pixels == nullptr) {
        UpdateTileRaw(tileX, tileY, mip, nullptr, 0);
        return;
    }
    int32_t tileSideX = 0;
    int32_t tileSideY = 0;
    GetTileSizeAtMip(mip, tileSideX, tileSideY);
    // The product is formed in 64 bits so that large tile sides cannot overflow it.
    if (int64_t(pixelCount) < int64_t(tileSideX) * tileSideY) {
        ReportAt(FormatString("Sparse texture '%s': %d pixels cannot fill a tile of %d x %d", GetName(), pixelCount,
                              tileSideX, tileSideY)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    // This is the format the source image is given below, so the pixels can go on without
    // conversion or a copy.
    if (format == 4) {
        UpdateTileRaw(tileX, tileY, mip, pixels, uint32_t(pixelCount) * 4u);
        return;
    }
    const uint32_t rowBytes = TextureFormat::RowBytes(tileSideX, format);
    const uint64_t bytes = uint64_t(rowBytes) * uint64_t(tileSideY);
    // Allocation may fail here, and the tile is then left without an update or a report.
    auto* converted = static_cast<uint8_t*>(MemAlloc(size_t(bytes), 16, TileLabel, AllocOptionAllowFailure));
    if (converted == nullptr)
        return;
    ImageReference source;
    source.Init(tileSideX, tileSideY, tileSideX * 4, 4, const_cast<ColorRGBA32*>(pixels));
    ImageReference destination;
    destination.Init(tileSideX, tileSideY, int32_t(rowBytes), format, converted);
    ImageReference::BlitWithMode(destination, source, 0);
    UpdateTileRaw(tileX, tileY, mip, converted, uint32_t(bytes));
    MemFree(converted, TileLabel);
}
