#pragma once
// RenderTexture (persistent id 84, base Texture): a texture the device renders into. It holds
// the settings of a render target and, once created, up to three device surfaces: colour, a
// single-sample resolved copy of a multisampled colour surface where the device cannot sample
// multisampled surfaces, and depth. Settings change only while no surface exists; Create checks
// them against the device's render-texture capabilities (GraphicsCaps::renderTextures) and
// makes the surfaces, halving a size the device refuses down to 4 x 4 at the least.
//
// Every created texture's surfaces are in the RenderSurfaceMap, so the texture behind a bound
// surface is found by lookup; every loaded or pooled texture is in the RenderTextureList, so
// ReleaseAll can drop every surface before the device drops its resources.
//
// Stored form, one list for every transfer context: the name, width, height, antiAliasing,
// depthFormat, colorFormat (4 bytes each, depth before colour), mipMap, autoGenerateMips,
// sRGB (1 byte each), alignment to 4, textureSettings. A read stores what it finds; creation
// applies every check before anything is sized from the stored values.
//
// Threads: main thread (the thread that owns the device); only the surface map is shared.

#include <cstdint>

#include "graphics/texture/render_texture_format.h"
#include "graphics/texture/texture.h"

struct RenderSurface;
struct RectInt;
class GraphicsDevice;

// The colour format whose depth sampling mode can be changed.
constexpr int32_t RenderTextureShadowFormat = static_cast<int32_t>(RenderTextureFormat::Shadowmap);

// Flags of SetActive.
namespace RenderTargetFlag {
constexpr uint32_t KeepViewport = 1u << 0;
constexpr uint32_t ResolveBoundSurfaces = 1u << 1;
constexpr uint32_t ForceColorLoad = 1u << 2;
constexpr uint32_t ForceDepthLoad = 1u << 3;
constexpr uint32_t DevicePassThrough = (1u << 4) | (1u << 5);
constexpr uint32_t SkipResolve = 1u << 5;
}  // namespace RenderTargetFlag

class RenderTexture : public Texture {
public:
    static constexpr int32_t PersistentId = 84;
    static constexpr int32_t DefaultSize = 256;
    // The smallest side the halving of a refused size goes down to.
    static constexpr int32_t SmallestHalvedSize = 4;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    RenderTexture(MemoryLabel label, CreateMode mode);
    // Gives secondTextureId back through the calling thread's device.
    ~RenderTexture() override;
    // Teardown: Release, the cameras forget the texture, it leaves the list and both ids go.
    void WillDestroy() override;

    static RenderTexture* FromInstanceId(int32_t instanceId);
    static RenderTexture* FromObject(NativeObject* object);

    // ---- Texture ---------------------------------------------------------------------------
    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void ApplySettings() override;
    uint32_t GetUnscaledTextureId() const override { return textureId; }
    int32_t GetGLWidth() const override { return width; }
    int32_t GetGLHeight() const override { return height; }
    int32_t GetDataWidth() const override { return width; }
    int32_t GetDataHeight() const override { return height; }
    int32_t GetImageCount() const override { return 1; }
    TextureDimension GetDimension() const override { return static_cast<TextureDimension>(dimension); }
    bool IsReloadable() const override { return false; }
    // Surfaces are made again on their next use.
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void ReloadToGfxDevice() override {}

    // ---- Setters: refused (one report, no change) once a surface exists --------------------
    void SetWidth(int32_t value);
    void SetHeight(int32_t value);
    void SetVolumeDepth(int32_t value);
    void SetAntiAliasing(int32_t value);
    void SetAutoGenerateMips(bool value);
    void SetSRGB(bool value);
    void SetTargetUsage(int32_t value);
    void SetFollowCameraViewport(bool value);
    void SetExtendedUsage(bool value);
    void SetMipMap(bool value);
    void SetDepthFormat(int32_t value);
    void SetColorFormat(int32_t value);
    void SetDimension(int32_t value);
    void SetDepthSampleMode(int32_t value);
    void SetTexelHeightSign(bool positive);
    void UpdateTexelSizeAndMips(bool mips);

    // ---- Queries ---------------------------------------------------------------------------
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    int32_t GetTargetUsage() const { return targetUsage; }
    int32_t GetSliceCount() const;
    bool IsDepthFormat() const { return IsRenderTextureDepthFormat(RenderTextureFormat(colorFormat)); }
    bool IsPowerOfTwo() const;
    bool IsMipMapAllowed(bool wanted) const;
    // depthFormat above 1; for null, the back buffer's.
    static bool HasFullDepthFormat(const RenderTexture* texture);
    uintptr_t GetNativeDepthHandle() const;
    // EstimateMemory of the settings times antiAliasing, saturated at 32 bits.
    int32_t GetRuntimeMemorySize() const;
    static uint64_t EstimateMemory(int32_t width, int32_t height, int32_t volumeDepth, int32_t colorFormat,
                                   int32_t depthFormat, int32_t dimension, bool mipMap);
    // The device's code for 7 (default) and 9 (default HDR); others pass.
    static int32_t ResolveRenderTextureFormat(int32_t code);

    uint32_t GetSecondTextureId() const { return secondTextureId; }
    RenderSurface* GetColorSurface() const { return colorSurface; }
    RenderSurface* GetResolvedSurface() const { return resolvedSurface; }
    RenderSurface* GetDepthSurface() const { return depthSurface; }
    bool IsCreated() const { return colorSurface != nullptr || depthSurface != nullptr; }
    bool IsDepthTextureBound() const { return depthTextureBound != 0; }
    int32_t GetAccountedMemory() const { return accountedMemory; }

    // ---- Lifecycle -------------------------------------------------------------------------
    // True at once when a surface exists; otherwise checks the settings and makes the surfaces.
    bool Create();
    static RenderTexture* EnsureCreated(RenderTexture* texture);
    // Binds the back buffer first (with a report) when the texture is the active one.
    void Release();
    static void ReleaseAll();
    // After a device reset: binds the back buffer, then makes the surfaces of every listed
    // texture that had them again.
    static void RecreateAll();
    void GenerateMips();
    void DestroySurfaces();

    // ---- Binding (render_texture_binding.cpp) ------------------------------------------------
    static bool SetActive(RenderTexture* texture, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                          uint32_t flags);
    static bool SetActiveVariant(int32_t count, RenderSurface* const* colorSurfaces, RenderSurface* depthSurface,
                                 RenderTexture* texture, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                                 uint32_t flags);
    static RenderTexture* GetActive(int32_t index);
    void GrabScreenRect(int32_t x, int32_t y, int32_t w, int32_t h);
    static void CopyScreenRect(RenderSurface* destination, RenderSurface* depth, int32_t x, int32_t y, int32_t w,
                               int32_t h);
    void ClampRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const;
    static void DiscardContents(RenderTexture* texture, bool color, bool depth);
    void DiscardAll();
    void DiscardSelected(bool color, bool depth);
    void MarkSurfaces();
    bool WantsProjectionFlip() const;

    template <class Visitor>
    void Fields(Visitor& visitor);

    // ---- Settings (set through the setters; loads and the pool write them directly) --------
    int32_t width = DefaultSize;
    int32_t height = DefaultSize;
    int32_t antiAliasing = 1;
    int32_t volumeDepth = 1;
    int32_t colorFormat = 0;
    int32_t depthFormat = 2;
    int32_t dimension = static_cast<int32_t>(TextureDimension::Tex2D);
    int32_t depthSampleMode = 2;
    int32_t targetUsage = 0;
    uint8_t mipMap = 0;
    uint8_t autoGenerateMips = 1;
    uint8_t sRGBWanted = 0;
    uint8_t followCameraViewport = 0;
    uint8_t extendedUsage = 0;
    uint8_t createdFromScript = 0;
    uint8_t depthSurfaceOption = 0;
    uint8_t projectionFlip = 1;
    // 2: the texture holds both eyes of a stereo picture, which blits into it draw in one pass;
    // 0: a plain target. Not stored: the VR output sets it on the eye textures it makes.
    int32_t stereoEyeMode = 0;

private:
    // One report naming the property when a surface exists.
    bool RefuseOnceCreated(const char* property) const;
    bool IsDepthOnly() const;
    // Pushes the texture at the front of the RenderTextureList (unlinking it first).
    void LinkFirst();
    void Unlink();

    uint32_t secondTextureId = 0;
    RenderSurface* colorSurface = nullptr;
    RenderSurface* resolvedSurface = nullptr;
    RenderSurface* depthSurface = nullptr;
    int32_t accountedMemory = 0;
    RenderTexture* listNext = nullptr;
    RenderTexture** listLinkBack = nullptr;
    uint8_t depthTextureBound = 0;
};

template <class Visitor>
void RenderTexture::Fields(Visitor& visitor)
{
    NamedObject::Fields(visitor);
    visitor.Int32("width", width);
    visitor.Int32("height", height);
    visitor.Int32("antiAliasing", antiAliasing);
    visitor.Int32("depthFormat", depthFormat);
    visitor.Int32("colorFormat", colorFormat);
    visitor.Bool("mipMap", mipMap);
    visitor.Bool("autoGenerateMips", autoGenerateMips);
    visitor.Bool("sRGB", sRGBWanted);
    visitor.Align();
    visitor.Record("textureSettings", settings);
}
