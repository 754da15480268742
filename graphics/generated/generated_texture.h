#pragma once
// GeneratedTexture (persistent id 186, base Texture): one output texture of a generated
// material. Its device texture holds one of three contents: a one-colour placeholder (upload
// state 1), the pixels stored with the object (3), or the last image the generator produced
// for it (4); the output record says which, and the owner's generator state keeps a copy of it.
//
// Stored form, after the name: owner (reference), id pair (u64), output key, alpha source
// (i32), alpha-source id pair (u64), alpha from red, invert alpha (bytes), aligned; output
// option, kind (i32); texture settings; stored pixels (u32 count and the bytes), aligned;
// stored size and uploaded size (four i32 each); usage mode and sRGB word (i32). A kind
// outside 0..3 becomes 0 on every read, write and remap.
//
// Deliberate departures: stored pixels whose byte count differs from what their stored size
// needs are never uploaded or read back (one error, then the placeholder); the owner is always
// resolved through its reference, never through a pointer kept past the owner's life.
//
// Threads: main thread only (the job manager hands results over on the main thread).

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/generated/output_record.h"
#include "graphics/texture/texture.h"
#include "objects/object_ref.h"

class GeneratedMaterial;
class GeneratedTexture;
class ImageBuffer;
struct GeneratorImage;

// Width, height, mip count and format of a texture's content; format 62 is none.
struct TextureSize4 {
    static constexpr const char* TypeName = "TextureSize4";
    static constexpr uint32_t MinimumStreamSize = 16;
    static constexpr int32_t NoFormat = 62;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipCount = 0;
    int32_t format = NoFormat;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("width", width);
        visitor.Int32("height", height);
        visitor.Int32("mipCount", mipCount);
        visitor.Int32("format", format);
    }
    bool operator==(const TextureSize4&) const = default;
};

// The texture format a generator pixel format uploads as: 0 -> 4, 1 -> 10, 7 -> 33, 11 -> 34,
// 17 -> 12; any other value is reported and gives 4.
TextureFormatCode GeneratorFormatToTextureFormat(int32_t generatorFormat);

// The output record of a texture (or the defaults without one), with its usage and enabled
// byte taken from the texture.
OutputRecord OutputRecordFromTexture(const GeneratedTexture* texture);

class GeneratedTexture : public Texture {
public:
    static constexpr int32_t PersistentId = 186;
    static constexpr uint32_t PlaceholderColour = 0xFF0000FFu;  // bytes R, G, B, A: opaque red
    static constexpr int32_t PlaceholderSide = 4;
    static constexpr int32_t HighestKind = 3;
    // Output record flags of the texture itself.
    static constexpr uint32_t DeviceTextureFlag = 0x2;
    static constexpr uint32_t RebindOwnerFlag = 0x4;
    static constexpr uint32_t ClonedFlag = 0x8;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    GeneratedTexture(MemoryLabel label, CreateMode mode);
    ~GeneratedTexture() override;
    void WillDestroy() override;

    static GeneratedTexture* FromInstanceId(int32_t instanceId);
    // A new texture for owner (may be null) with source's output record, name and usage; its
    // owner's texture properties are re-bound to it after its first result upload.
    static GeneratedTexture* CloneForMaterial(const GeneratedTexture& source, GeneratedMaterial* owner);

    // ---- Owner and record ------------------------------------------------------------------
    GeneratedMaterial* GetOwner() const;
    ObjectRef OwnerReference() const { return owner; }
    void SetOwnerIfUnset(const GeneratedMaterial& material);
    const OutputRecord& Record() const { return outputRecord; }
    OutputRecord& EditRecord() { return outputRecord; }
    // Takes the record, keeping the texture's own flags word and upload state.
    void SetOutputRecord(const OutputRecord& record);
    bool HasContent() const { return hasContent != 0; }
    void ClearContent() { hasContent = 0; }
    const TextureSize4& UploadedSize() const { return uploadedSize; }
    const TextureSize4& StoredSize() const { return storedSize; }
    const DynamicArray<uint8_t>& StoredPixels() const { return storedPixels; }
    // Pixels stored with the object, as a read would give them.
    void SetStoredPixels(const uint8_t* pixels, uint32_t byteCount, const TextureSize4& size);
    uint32_t ReplacedTextureId() const { return replacedTextureId; }
    // Active format from the kind (12, 4, 10, 4), 10 turning 12 after a usage of 3 or 4.
    void UpdateColorSpaceFormat();

    // ---- Contents ----------------------------------------------------------------------------
    void UploadPlaceholder();
    // Falls back to the placeholder when the stored pixels do not fit their stored size.
    void UploadStoredPixels();
    // A generator result (pixels holding every level of its size and format).
    void UploadResult(const GeneratorImage& image);
    void ReleaseGpuTexture();
    // The stored pixels as RGBA32 at the stored size into buffer (width x height x 4 bytes);
    // false, with a report, when the texture keeps no readable pixels.
    bool ReadPixels(uint8_t* buffer);
    // The readable pixels into image: straight in when image is RGBA32 of the stored size,
    // else through a temporary converted with the blit mode (ImageReference::BlitWithMode);
    // false with a report.
    bool ReadImage(ImageBuffer& image, int32_t mode);

    // ---- Texture operations ----------------------------------------------------------------
    uint32_t GetUnscaledTextureId() const override { return textureId; }
    int32_t GetGLWidth() const override { return uploadedSize.width; }
    int32_t GetGLHeight() const override { return uploadedSize.height; }
    bool HasMipMap() const override { return uploadedSize.mipCount != 1; }
    int32_t GetDataWidth() const override { return uploadedSize.width; }
    int32_t GetDataHeight() const override { return uploadedSize.height; }
    int32_t GetImageCount() const override { return 1; }
    TextureDimension GetDimension() const override { return TextureDimension::Tex2D; }
    bool IsReloadable() const override { return true; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    // Brings the device texture back (stored pixels, else the placeholder) when it is gone,
    // and applies the sampler settings.
    void ReloadToGfxDevice() override;
    void OnLoaded(LoadMode mode) override;
    // Brings the pixels stored with the object back onto the device: uploads them while they
    // are held, else reads the object again from its file (the first upload let them go) and
    // uploads what the read gave. Nothing without a stored size.
    void OnCreated();

    // ---- Stored form ----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.Ref("owner", "PPtr<GeneratedMaterial>", owner);
        visitor.UInt64("idPair", outputRecord.idPair);
        visitor.Int32("outputKey", outputRecord.outputKey);
        visitor.Int32("alphaSource", outputRecord.alphaSource);
        visitor.UInt64("alphaSourceIdPair", outputRecord.alphaSourceIdPair);
        visitor.Bool("alphaFromRed", outputRecord.alphaFromRed);
        visitor.Bool("invertAlpha", outputRecord.invertAlpha);
        visitor.Align();
        visitor.Int32("outputOption", outputRecord.outputOption);
        visitor.Int32("kind", outputRecord.kind);
        visitor.Record("textureSettings", settings);
        visitor.ByteArray("storedPixels", storedPixels, "the stored pixels of a generated texture");
        visitor.Align();
        visitor.Record("storedSize", storedSize);
        visitor.Record("uploadedSize", uploadedSize);
        visitor.Int32("usageMode", usageMode);
        visitor.Int32("colorSpace", sRGB);
    }
    void AfterFieldsRead()
    {
        NamedObject::AfterFieldsRead();
        CorrectKind();
    }
    template <class Query>
    void BeforeWrite(Query&)
    {
        CorrectKind();
    }
    void AfterEveryRemap() { CorrectKind(); }

private:
    void CorrectKind();
    bool StoredPixelsFit() const;
    void RefreshMaterialSlots();
    void ApplyUploadedSettings(bool mipmapped);
    void DeleteDeviceTexture();

    ObjectRef owner;
    TextureSize4 uploadedSize;
    DynamicArray<uint8_t> storedPixels{Label77};
    TextureSize4 storedSize;
    uint32_t replacedTextureId = 0;
    OutputRecord outputRecord;
    uint8_t hasContent = 0;
};
