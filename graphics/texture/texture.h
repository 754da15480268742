#pragma once
// Texture (persistent id 27, abstract, base NamedObject): what every texture kind shares,
// the sampler settings, the device texture id, the usage mode and sRGB word, the texel size
// and mip count, and the process-wide texture state: the TextureIdMap (texture id ->
// texture, Label19, from the class's Initialise to its Cleanup), the global mip limit and the
// anisotropic filtering state. The kinds (Texture2D first) implement the virtual operations
// through which the engine applies sampler settings, unloads textures from the device and
// reloads them.
//
// Device access: ids come from the process-wide counter behind operation 112 (the main
// device's NewTextureId while one exists); every other device call is skipped while no
// device exists, so a texture loaded then stays unuploaded instead of crashing.
//
// Threads: everything here runs on the main thread; TextureSettings::ApplyCurrentDevice
// uses the calling thread's device. The TextureIdMap has no lock: uploads and releases, its
// only writers, run on the main thread.

#include <cstdint>
#include <span>

#include "graphics/image/texture_format.h"
#include "graphics/texture/texture_settings.h"
#include "objects/named_object.h"

class TextureImageData;

class Texture : public NamedObject {
public:
    static constexpr int32_t PersistentId = 27;
    // The generated texture class, which regenerates its own textures: the global passes
    // skip it and call its slot instead.
    static constexpr int32_t GeneratedTexturePersistentId = 186;
    // The texel size of a texture whose size is not set yet.
    static constexpr float DefaultTexelSize = 1.0f;
    // usageMode 6: a 2D texture uploads at its stored size.
    static constexpr int32_t UsageStoredSize = 6;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    // ---- Virtual operations of the kinds --------------------------------------------------
    virtual void ApplySettings();
    virtual uint32_t GetUnscaledTextureId() const = 0;
    virtual int32_t GetGLWidth() const = 0;
    virtual int32_t GetGLHeight() const = 0;
    virtual bool HasMipMap() const { return mipCount > 1; }
    virtual int32_t GetMipmapCount() const { return mipCount; }
    virtual int32_t GetSamplerHint() const { return 0; }
    virtual bool IsNPOTAllowed() const { return false; }
    // The kind the canvas samples a main texture by: 1 for the one texture class the canvas's
    // shaders sample in their second way, 0 for every other. No texture class answers 1 yet.
    virtual int32_t GetCanvasTextureKind() const { return 0; }
    virtual bool IsReloadable() const;
    // Blits read a texture of array slices through a second built-in material, whose program
    // samples an array.
    virtual bool UsesSecondBlitMaterial() const { return GetDimension() == TextureDimension::Tex2DArray; }
    // The texture's picture fills only its lower-left GetDataWidth x GetDataHeight texels of the
    // GetGLWidth x GetGLHeight it holds on the device (a picture padded to the size the device
    // takes): blits then read only that rectangle.
    virtual bool HasPaddedPicture() const { return false; }
    virtual int32_t GetDataWidth() const = 0;
    virtual int32_t GetDataHeight() const = 0;
    virtual int32_t GetImageCount() const = 0;
    virtual TextureDimension GetDimension() const = 0;
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) = 0;
    virtual void ReloadToGfxDevice() = 0;

    // usageMode 0, sRGB 0, default settings.
    void Reset() override;
    // TextureSettings::CheckConsistency.
    void CheckConsistency() { settings.CheckConsistency(); }

    // ---- Sampler settings: each stores and applies only a changed value ------------------
    void SetFilterMode(int32_t mode);
    void SetAnisoLevel(int32_t level);
    // Compared exactly.
    void SetMipMapBias(float bias);
    void SetWrapMode(int32_t mode);
    void SetUsageMode(int32_t mode);
    void SetSRGBSampling(int32_t value);
    // The word alone, applied to nothing: for textures not made on the device yet.
    void SetSRGBWord(int32_t value) { sRGB = value; }
    const TextureSettings& GetSettings() const { return settings; }
    TextureSettings& GetSettings() { return settings; }
    int32_t GetUsageMode() const { return usageMode; }
    int32_t GetSRGB() const { return sRGB; }
    // sRGB while the active colour space is linear, else 0: what the device receives.
    int32_t GetDeviceSRGB() const;

    // ---- Identity -------------------------------------------------------------------------
    uint32_t GetTextureId() const { return textureId; }
    float GetTexelWidth() const { return texelWidth; }
    float GetTexelHeight() const { return texelHeight; }
    TextureImageData* GetPixelData() const { return pixelData; }
    // Erases textureId from the TextureIdMap, gives it back to the device (or the counter)
    // and sets it to 0.
    void ReleaseTextureId();
    // The device's native name of textureId (never an address); 0 without a device.
    uintptr_t GetNativeTexturePtr() const;
    static Texture* FindById(uint32_t textureId);
    // Inserts (id -> texture); an id already present keeps its entry.
    static void RegisterTextureId(uint32_t textureId, Texture* texture);
    static void EraseTextureId(uint32_t textureId);
    // A new id from the main device, or from the process-wide counter without one.
    static uint32_t CreateTextureId();
    // Gives an id back to the main device; nothing without one.
    static void FreeTextureId(uint32_t textureId);
    // Makes the pixel block exclusive before a write (copy-on-write): nothing without a
    // block or when it is held once.
    void UnshareData();

    // Whether the current device's active colour target may be read back into a texture:
    // false when it is marked unreadable (RenderSurfaceFlag::Unreadable).
    static bool CanReadPixels();

    // ---- Global state ---------------------------------------------------------------------
    static int32_t GetGlobalMipLimit();
    static void SetGlobalMipLimit(int32_t limit, bool reupload);
    static int32_t GetAnisotropicFilteringMode();
    static void SetAnisotropicFilteringMode(int32_t mode);
    static void ApplyAnisotropicFilteringMode(int32_t mode, bool force);
    // -1 stands for 9 (forcedMinimum) and 16 (maximum).
    static void SetAnisotropicLimits(int32_t forcedMinimum, int32_t maximum);
    // The same for a caller that has just collected every live texture, so that the objects
    // are not walked again: the settings of the textures given are applied again.
    static void SetAnisotropicLimitsOn(int32_t forcedMinimum, int32_t maximum,
                                       std::span<NativeObject* const> textures);
    static void GetAnisotropicLimits(int32_t& forcedMinimum, int32_t& maximum);
    // Every live texture in instance-id order: unload (with forceUnloadAll), then reload;
    // then the generated textures and the sprites.
    static void ReloadAll(bool unload, bool reload, bool forceUnloadAll);

    // ---- Storage ---------------------------------------------------------------------------
    // For non-readable textures without pixels: re-reads the object from its file (when it
    // is persistent), keeps the run-time sampler settings and applies them; false when the
    // texture has pixels or is readable, and the caller uploads instead.
    bool ReloadFromStorage(bool readable);

    // ---- Sizes on the device ---------------------------------------------------------------
    // size raised to the format's block alignment, then to a power of two where the device
    // needs one (compressed formats on restricted devices that ask for it; any format the
    // device's non-power-of-two level does not cover).
    static int32_t GetGPUSize(int32_t size, bool mipmapped, TextureFormatCode format);
    // Level 2 when mipmapped, 1 or 2 otherwise.
    static bool IsNPOTSupported(bool mipmapped);
    // Levels to go down until the source, in power-of-two terms, is no larger than the target
    // on either axis.
    static int32_t MipSkipForTarget(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
                                    int32_t targetHeight);
    static uint32_t LevelSizeInBytes(int32_t width, int32_t height, TextureFormatCode format)
    {
        return TextureFormat::LevelSizeInBytes(width, height, format);
    }
    static uint32_t TotalSizeInBytes(int32_t width, int32_t height, TextureFormatCode format, int32_t mipCount)
    {
        return TextureFormat::TotalSizeInBytes(width, height, format, mipCount);
    }
    static int32_t MipCountForSize(int32_t width, int32_t height, int32_t depth)
    {
        return TextureFormat::MipCountForSize(width, height, depth);
    }
    // Skips top levels within the global limit (never below 8 pixels on a side) and then as
    // many as the device's maximum size needs; data offset, width and height follow the
    // skipped levels. False when the texture stays above the maximum size.
    static bool ComputeMipSkip(int32_t limit, TextureFormatCode format, int32_t mipCount, uint64_t& dataOffset,
                               int32_t& width, int32_t& height, int32_t& skipped);

    // ---- Class callbacks -------------------------------------------------------------------
    static bool InitialiseClass();
    static void CleanupClass();

protected:
    Texture(MemoryLabel label, CreateMode mode);
    ~Texture() override;
    void SetPixelData(TextureImageData* block);

    TextureSettings settings;
    uint32_t textureId = 0;
    TextureImageData* pixelData = nullptr;
    int32_t usageMode = 0;
    int32_t sRGB = 0;
    float texelWidth = DefaultTexelSize;
    float texelHeight = DefaultTexelSize;
    int32_t mipCount = 1;
};
