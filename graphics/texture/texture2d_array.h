#pragma once
// Texture2DArray (persistent id 187, base Texture): slices of one size and format in one flat
// buffer of its own (TexturePixelBuffer), uploaded whole as one 2D-array texture; the buffer
// survives the upload only when the texture is readable.
//
// Buffer layout: slice s at s x sliceSize; inside a slice level m at TotalSizeInBytes (width,
// height, format, m), max(width >> m, 1) x max(height >> m, 1) pixels.
//
// Stored form (field-tree version 1): name, width, height, depth, format, mipCount, dataSize,
// textureSettings, colorSpace, readable (then alignment), imageData. A read checks the stored
// sizes against the stored byte count in 64 bits before it allocates; a mismatch gets one error
// and no buffer, and such a texture is never uploaded.
//
// Threads: main thread only.

#include <cstdint>

#include "graphics/texture/texture.h"
#include "graphics/texture/texture_pixel_buffer_form.h"
#include "math/color.h"

struct ImageReference;

class Texture2DArray : public Texture {
public:
    static constexpr int32_t PersistentId = 187;
    static constexpr int32_t ClassVersion = 1;
    static constexpr uint8_t NewByte = 0xFF;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Texture2DArray(MemoryLabel label, CreateMode mode);
    ~Texture2DArray() override;

    // Validates (device support, power-of-two sides, format, sides within the device's maximum,
    // depth within its slice limit, at most 2147483647 bytes), then a new buffer of 0xFF bytes
    // replaces the old one and its device storage. Refusals report and change nothing.
    bool Create(int32_t width, int32_t height, int32_t depth, TextureFormatCode format, bool mipmapped);

    // Rebuilds the mip levels first when asked, then uploads.
    void Apply(bool updateMipmaps);
    void RebuildMipMap();
    void UploadTexture();

    // ---- Pixels, one whole level of one slice at a time ----------------------------------
    bool SetPixels(int32_t colourCount, const ColorRGBAf* colours, int32_t slice, int32_t level);
    // colourCount must be the level's pixel count.
    bool SetPixels32(int32_t colourCount, const ColorRGBA32* colours, int32_t slice, int32_t level);
    // bufferCount must hold the level's pixels.
    bool GetPixels(int32_t bufferCount, ColorRGBAf* out, int32_t slice, int32_t level) const;
    bool GetPixels32(int32_t bufferCount, ColorRGBA32* out, int32_t slice, int32_t level) const;
    // Level 0 of slice 0 blitted into destination; false without a buffer.
    bool ExtractImage(const ImageReference& destination, int32_t blitMode) const;

    // ---- Texture operations ---------------------------------------------------------------
    uint32_t GetUnscaledTextureId() const override { return textureId; }
    int32_t GetGLWidth() const override { return width; }
    int32_t GetGLHeight() const override { return height; }
    int32_t GetDataWidth() const override { return width; }
    int32_t GetDataHeight() const override { return height; }
    int32_t GetImageCount() const override { return depth; }
    TextureDimension GetDimension() const override { return TextureDimension::Tex2DArray; }
    bool IsReloadable() const override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void ReloadToGfxDevice() override;
    void OnLoaded(LoadMode mode) override;
    void WillDestroy() override;

    int32_t GetDepth() const { return depth; }
    TextureFormatCode GetFormat() const { return format; }
    uint32_t GetSliceSize() const { return sliceSize; }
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
        visitor.Int32("mipCount", mipCount, 16);
        visitor.UInt32("dataSize", dataSize, 16);
        visitor.Record("textureSettings", settings);
        visitor.Int32("colorSpace", sRGB);
        visitor.Bool("readable", readable);
        visitor.Align();
        visitor.Value("imageData", *this, FieldList::ValueForm<TexturePixelBufferForm<Texture2DArray>>{});
    }
    void BeforeRead() { bufferRead = 0; }
    // A read by name without image data keeps no buffer of the old sizes.
    void AfterFieldsRead();
    // The old buffer and device storage go; a new one for the stored bytes when the sizes
    // match them (else one error), null when the bytes are skipped.
    uint8_t* ReplaceBufferForRead(uint32_t storedByteCount, bool countFits);
    void DropBufferAfterFailedRead() { ReleaseBuffer(); }

private:
    // Reports and answers false when an argument is out of range; false without a report for
    // no colours.
    bool CheckSliceArgs(int32_t colourCount, const void* colours, int32_t slice, int32_t level) const;
    // Level level of slice slice, with its sides.
    uint8_t* LevelData(int32_t slice, int32_t level, int32_t& levelWidth, int32_t& levelHeight) const;
    void ReleaseBuffer();
    void DeleteDeviceTexture();

    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    TextureFormatCode format = 5;
    uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    uint32_t sliceSize = 0;
    uint8_t uploaded = 0;
    uint8_t readable = 1;
    uint8_t unreloadable = 0;
    uint8_t bufferRead = 0;
};
