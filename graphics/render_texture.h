#pragma once
// RenderTexture (persistent id 84) as far as drawing needs it before the texture layer exists:
// the settings of a render target, its colour and depth surfaces made on the device's surface
// records, binding it (or the back buffer) as the active target, and the process-wide list of
// live render textures through which the active one is found from the bound surface. The
// class is registered by whoever uses it (tests until the texture layer does); the texture
// layer grows it into the real class over its Texture base. Main thread (the rendering thread
// for the binding calls).

#include <cstdint>

#include "objects/named_object.h"

struct RenderSurface;

// The colour format whose sampling mode can be changed (a depth-sampling format).
constexpr int32_t RenderTextureShadowFormat = 3;

class RenderTexture : public NamedObject {
public:
    static constexpr int32_t PersistentId = 84;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    RenderTexture(MemoryLabel label, CreateMode mode);
    // Destroys the surfaces and leaves the list of live render textures.
    ~RenderTexture() override;
    // Lets go of the surfaces and tells whoever draws into the texture, while its id still
    // names it.
    void WillDestroy() override;

    // The object of the id when it is a render texture (of a registered class), else null.
    static RenderTexture* FromInstanceId(int32_t instanceId);
    static RenderTexture* FromObject(NativeObject* object);

    // Binds one target on the calling thread's device (or the real one): the texture's colour
    // and depth surfaces, created when missing; null binds the back buffer. A texture whose
    // surfaces cannot be made binds nothing (reported). Nothing while no device exists.
    static void SetActive(RenderTexture* texture, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                          uint32_t flags);
    // Binds count colour surfaces (0..8) and one depth surface; colourTextures are the textures
    // behind them (null for the back buffer), made sure of first.
    static void SetActiveVariant(int32_t count, RenderSurface* const* colorSurfaces, RenderSurface* depthSurface,
                                 RenderTexture* const* colorTextures, int32_t mipLevel, int32_t cubeFace,
                                 int32_t depthSlice, uint32_t flags);
    // The live render texture whose colour surface is bound as colour target index; null for
    // the back buffer and for a surface no render texture owns.
    static RenderTexture* GetActive(int32_t index);
    // Creates the device resources when missing; the texture when it has a colour or a depth
    // surface afterwards, else null.
    static RenderTexture* EnsureCreated(RenderTexture* texture);
    // Only for the shadow format, and only when the mode differs: stores it.
    static void SetSamplingMode(RenderTexture* texture, int32_t mode);
    // Makes the back buffer active, then re-creates the surfaces of every live render texture
    // that had them.
    static void RecreateAll();

    // Settings; they take effect when the surfaces are next made.
    int32_t width = 256;
    int32_t height = 256;
    int32_t antiAliasing = 1;
    int32_t colorFormat = 0;
    int32_t depthFormat = 2;  // 0 no depth buffer
    int32_t dimension = 2;
    int32_t samplingMode = 0;
    int32_t filterMode = 1;
    int32_t readWrite = 0;

    uint32_t GetTextureId() const { return textureId; }
    RenderSurface* GetColorSurface() const { return colorSurface; }
    RenderSurface* GetDepthSurface() const { return depthSurface; }
    bool IsCreated() const { return colorSurface != nullptr || depthSurface != nullptr; }
    // Destroys the surfaces (the settings stay).
    void Release();

private:
    bool Create();

    uint32_t textureId = 0;
    RenderSurface* colorSurface = nullptr;
    RenderSurface* depthSurface = nullptr;
};

// Sets the texture's filter mode (the first word of its sampler settings). Stands in for the
// texture layer's Texture::SetFilterMode until RenderTexture derives from its Texture.
void SetRenderTextureFilterMode(RenderTexture* texture, int32_t mode);
