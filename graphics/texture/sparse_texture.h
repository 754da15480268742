#pragma once
// SparseTexture (persistent id 171, base Texture): a 2D texture whose device storage is made of
// tiles filled one at a time. The device picks the tile size when the texture is created; tile
// updates take raw data in the texture's format or 8-bit RGBA pixels that are converted first.
// Nothing of the pixels is kept on the CPU side.
//
// Stored form, every context: name, width, height, mipCount, format, colorSpace (4 bytes
// each), textureSettings. Reading creates no device storage.
//
// Threads: main thread; scripts drive it.

#include <cstdint>

#include "graphics/texture/texture.h"
#include "math/color.h"

class SparseTexture : public Texture {
public:
    static constexpr int32_t PersistentId = 171;
    static constexpr int32_t MaximumSize = 16384;
    // A requested mip count that asks for the whole chain.
    static constexpr int32_t AllMips = -1;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    SparseTexture(MemoryLabel label, CreateMode mode);
    ~SparseTexture() override;

    // Refused with an error (no context) for an invalid format, a device without sparse
    // textures, a side outside 1..16384 and a format the device lacks; then the device makes
    // the storage and answers the tile size.
    bool Create(int32_t width, int32_t height, TextureFormatCode format, int32_t mipCount, bool linear);
    // Raw data of the texture's format; null data empties the tile. size must hold the tile.
    void UpdateTileRaw(int32_t tileX, int32_t tileY, int32_t mip, const void* data, uint32_t size);
    // 8-bit RGBA pixels, converted to the texture's format (block-compressed formats refused).
    void UpdateTile(int32_t tileX, int32_t tileY, int32_t mip, const ColorRGBA32* pixels, int32_t pixelCount);
    void UnloadTile(int32_t tileX, int32_t tileY, int32_t mip) { UpdateTile(tileX, tileY, mip, nullptr, 0); }
    // The tile's sides at a level: the tile, or the level where it is smaller.
    void GetTileSizeAtMip(int32_t mip, int32_t& width, int32_t& height) const;

    // ---- Texture operations ---------------------------------------------------------------
    uint32_t GetUnscaledTextureId() const override { return textureId; }
    int32_t GetGLWidth() const override { return width; }
    int32_t GetGLHeight() const override { return height; }
    int32_t GetDataWidth() const override { return width; }
    int32_t GetDataHeight() const override { return height; }
    int32_t GetImageCount() const override { return 1; }
    TextureDimension GetDimension() const override { return TextureDimension::Tex2D; }
    // Tiles are filled by their owner: nothing comes back by itself.
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void ReloadToGfxDevice() override {}
    void WillDestroy() override;

    bool IsCreated() const { return created != 0; }
    int32_t GetTileWidth() const { return tileWidth; }
    int32_t GetTileHeight() const { return tileHeight; }
    TextureFormatCode GetFormat() const { return format; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.Int32("width", width);
        visitor.Int32("height", height);
        visitor.Int32("mipCount", mipCount);
        visitor.Int32("format", format);
        visitor.Int32("colorSpace", sRGB);
        visitor.Record("textureSettings", settings);
    }

private:
    // Reports what stops a tile update; false without a report on a device without sparse
    // textures.
    bool CheckTile(int32_t tileX, int32_t tileY, int32_t mip) const;
    void DeleteSparseStorage();

    int32_t width = 0;
    int32_t height = 0;
    int32_t tileWidth = 1;
    int32_t tileHeight = 1;
    TextureFormatCode format = 5;
    uint8_t created = 0;
};
