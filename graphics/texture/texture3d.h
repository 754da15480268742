#pragma once
// Texture3D (persistent id 117, base Texture): a volume texture in one flat buffer of its own
// (TexturePixelBuffer, one pixel of slack after the data), uploaded whole; the buffer survives
// the upload only when the texture is readable. Sides are powers of two of at most 2048;
// block-compressed formats are refused.
//
// Buffer layout: level m holds max(width >> m, 1) x max(height >> m, 1) x max(depth >> m, 1)
// pixels from LevelOffset (format, m). The pixel routines see a level as a 2D image of level
// width by level height x level depth pixels, the depth slices stacked vertically.
//
// Stored form (field-tree version 2): name, width, height, depth, format, mipCount (a bool
// mipmap at version 1, by name; then alignment), dataSize, textureSettings, readable (then
// alignment), imageData. No sRGB word is stored. A read checks the stored sizes against the
// stored byte count in 64 bits before it allocates; a mismatch gets one error and no buffer.
//
// Threads: main thread only.

#include <cstdint>

#include "graphics/texture/texture.h"
#include "graphics/texture/texture_pixel_buffer_form.h"
#include "math/color.h"

class Texture3D : public Texture {
public:
    static constexpr int32_t PersistentId = 117;
    static constexpr int32_t ClassVersion = 2;
    static constexpr int32_t LastMipmapBoolVersion = 1;
    static constexpr int32_t MaximumSide = 2048;
    static constexpr uint8_t NewByte = 0xCD;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Texture3D(MemoryLabel label, CreateMode mode);
    ~Texture3D() override;

    // Validates (power-of-two sides, a valid uncompressed format, sides at most 2048, at most
    // 2147483647 bytes), then a new buffer of 0xCD bytes replaces the old one and its device
    // storage. Refusals report and change nothing.
    bool Create(int32_t width, int32_t height, int32_t depth, TextureFormatCode format, bool mipmapped);
    // Where level `level` starts: the sum of the sizes of the levels before it, in 64 bits.
    static uint64_t LevelOffset(int32_t width, int32_t height, int32_t depth, TextureFormatCode format,
                                int32_t level);

    void Apply(bool updateMipmaps);
    void RebuildMipMap();
    void UploadTexture();

    // ---- Pixels, one whole level at a time -------------------------------------------------
    bool SetPixels(int32_t colourCount, const ColorRGBAf* colours, int32_t level);
    // colourCount must be the level's pixel count.
    bool SetPixels32(int32_t colourCount, const ColorRGBA32* colours, int32_t level);
    // bufferCount must hold the level's pixels.
    bool GetPixels(int32_t bufferCount, ColorRGBAf* out, int32_t level) const;
    bool GetPixels32(int32_t bufferCount, ColorRGBA32* out, int32_t level) const;

    // ---- Texture operations ---------------------------------------------------------------
    uint32_t GetUnscaledTextureId() const override { return textureId; }
    int32_t GetGLWidth() const override { return width; }
    int32_t GetGLHeight() const override { return height; }
    int32_t GetDataWidth() const override { return width; }
    int32_t GetDataHeight() const override { return height; }
    int32_t GetImageCount() const override { return 1; }
    TextureDimension GetDimension() const override { return TextureDimension::Tex3D; }
    bool IsReloadable() const override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void ReloadToGfxDevice() override;
    void OnLoaded(LoadMode mode) override;
    void WillDestroy() override;

    int32_t GetDepth() const { return depth; }
    TextureFormatCode GetFormat() const { return format; }
    const uint8_t* GetData() const { return data; }
    uint8_t* GetData() { return data; }
    uint32_t GetDataSize() const { return dataSize; }
    bool IsUploaded() const { return uploaded != 0; }
    bool IsReadable() const { return readable != 0; }
    void SetReadable(bool value) { readable = value ? 1 : 0; }
    void SetUnreloadable(bool value) { unreloadable = value ? 1 : 0; }

    // ---- Stored form ----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        NamedObject::Fields(visitor);
        visitor.Int32("width", width, 16);
        visitor.Int32("height", height, 16);
        visitor.Int32("depth", depth, 16);
        visitor.Int32("format", format);
        if (visitor.StoredVersionAtMost(LastMipmapBoolVersion)) {
            visitor.Bool("mipmap", storedMipmap);
            mipCount = storedMipmap != 0 ? MipCountForSize(width, height, depth) : 1;
        } else {
            visitor.Int32("mipCount", mipCount, 16);
        }
        visitor.Align();
        visitor.UInt32("dataSize", dataSize, 16);
        visitor.Record("textureSettings", settings);
        visitor.Bool("readable", readable);
        visitor.Align();
        visitor.Value("imageData", *this, FieldList::ValueForm<TexturePixelBufferForm<Texture3D>>{});
    }
    void BeforeRead()
    {
        bufferRead = 0;
        storedMipmap = 0;
    }
    // A read by name without image data keeps no buffer of the old sizes.
    void AfterFieldsRead();
    // The old buffer and device storage go; a new one for the stored bytes when the sizes
    // match them (else one error), null when the bytes are skipped.
    uint8_t* ReplaceBufferForRead(uint32_t storedByteCount, bool countFits);
    void DropBufferAfterFailedRead() { ReleaseBuffer(); }

private:
    bool CheckMipArgs(int32_t colourCount, const void* colours, int32_t level) const;
    // Level level with its sides as a 2D image (height x depth rows).
    uint8_t* LevelData(int32_t level, int32_t& levelWidth, int32_t& levelRows) const;
    void ReleaseBuffer();
    void DeleteDeviceTexture();

    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    TextureFormatCode format = 5;
    uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    uint8_t uploaded = 0;
    uint8_t readable = 1;
    uint8_t unreloadable = 0;
    uint8_t bufferRead = 0;
    uint8_t storedMipmap = 0;
};
