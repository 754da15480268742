#pragma once
// CubemapArray (persistent id 188, base Texture): cubes of one face size, format and mip count
// in one flat buffer of its own (TexturePixelBuffer), uploaded as one cube-array texture; the
// buffer survives the upload only when the texture is readable. Available only where the
// capability record reports cube arrays.
//
// Buffer layout: face f of cube e at (f + 6 x e) x faceBytes; inside a face level m at
// TotalSizeInBytes (width, width, format, m), max(width >> m, 1) texels square.
//
// Stored form, one list for every context: name, width, cubeCount, format, mipCount,
// dataSize, textureSettings, colorSpace, readable (then alignment), imageData. A read checks
// the stored sizes against the stored byte count in 64 bits before it allocates; a mismatch
// gets one error and no buffer, and such an array is never uploaded.
//
// Threads: main thread only.

#include <cstdint>

#include "graphics/texture/texture.h"
#include "graphics/texture/texture_pixel_buffer_form.h"
#include "math/color.h"

struct ImageReference;

class CubemapArray : public Texture {
public:
    static constexpr int32_t PersistentId = 188;
    static constexpr int32_t FaceCount = 6;
    static constexpr uint8_t NewByte = 0xFF;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    CubemapArray(MemoryLabel label, CreateMode mode);
    ~CubemapArray() override;

    // Validates (device support, power-of-two width and height, format, both within the
    // device's cube size, cubeCount x 6 within its slice limit, below 2^31 bytes), then a new
    // buffer of 0xFF bytes replaces the old one and its device storage. Faces are width x
    // width; height is only checked. Refusals report and change nothing.
    bool Init(int32_t width, int32_t height, int32_t cubeCount, TextureFormatCode format, bool mipChain);

    void Apply(bool updateMipmaps);
    void RebuildMipMap();
    void UploadTexture();
    // Frees the buffer and deletes the device storage.
    void ReleasePixels();

    // ---- Pixels, one whole level of one face of one cube at a time -------------------------
    bool SetPixels(int32_t colourCount, const ColorRGBAf* colours, int32_t face, int32_t element, int32_t mip);
    // colourCount must be the level's pixel count.
    bool SetPixels32(int32_t colourCount, const ColorRGBA32* colours, int32_t face, int32_t element, int32_t mip);
    // colourCount must hold the level's pixels.
    bool GetPixels(int32_t colourCount, ColorRGBAf* out, int32_t face, int32_t element, int32_t mip) const;
    bool GetPixels32(int32_t colourCount, ColorRGBA32* out, int32_t face, int32_t element, int32_t mip) const;
    // Level 0 of face 0 of cube 0 blitted into destination; false without a buffer.
    bool ExtractImage(const ImageReference& destination, int32_t blitMode) const;

    // ---- Texture operations ---------------------------------------------------------------
    uint32_t GetUnscaledTextureId() const override { return textureId; }
    int32_t GetGLWidth() const override { return width; }
    int32_t GetGLHeight() const override { return width; }
    int32_t GetDataWidth() const override { return width; }
    int32_t GetDataHeight() const override { return width; }
    int32_t GetImageCount() const override { return cubeCount * FaceCount; }
    TextureDimension GetDimension() const override { return TextureDimension::CubeArray; }
    bool IsReloadable() const override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void ReloadToGfxDevice() override;
    void OnLoaded(LoadMode mode) override;
    void WillDestroy() override;

    int32_t GetCubeCount() const { return cubeCount; }
    TextureFormatCode GetFormat() const { return format; }
    uint32_t GetFaceBytes() const { return faceBytes; }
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
        NamedObject::Fields(visitor);
        visitor.Int32("width", width, 16);
        visitor.Int32("cubemapCount", cubeCount, 16);
        visitor.Int32("format", format);
        visitor.Int32("mipCount", mipCount, 16);
        visitor.UInt32("dataSize", dataSize, 16);
        visitor.Record("textureSettings", settings);
        visitor.Int32("colorSpace", sRGB);
        visitor.Bool("readable", readable);
        visitor.Align();
        visitor.Value("imageData", *this, FieldList::ValueForm<TexturePixelBufferForm<CubemapArray>>{});
    }
    void BeforeRead() { bufferRead = 0; }
    // A read by name without image data keeps no buffer of the old sizes.
    void AfterFieldsRead();
    // The old buffer and device storage go; a new one for the stored bytes when the sizes
    // match them (else one error), null when the bytes are skipped.
    uint8_t* ReplaceBufferForRead(uint32_t storedByteCount, bool countFits);
    void DropBufferAfterFailedRead() { ReleasePixels(); }

private:
    bool CheckPixelAccess(int32_t face, int32_t colourCount, const void* colours, int32_t element,
                          int32_t mip) const;
    uint8_t* LevelData(int32_t face, int32_t element, int32_t mip, int32_t& side) const;
    void DeleteDeviceTexture();

    int32_t width = 0;
    int32_t cubeCount = 0;
    TextureFormatCode format = 5;
    uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    uint32_t faceBytes = 0;
    uint8_t uploaded = 0;
    uint8_t readable = 1;
    uint8_t unreloadable = 0;
    uint8_t bufferRead = 0;
};
