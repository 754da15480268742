#pragma once
// The services of higher subsystems that the texture code calls after its own work: the
// generated textures (class 186) reload themselves, every sprite rebuilds its render data, and
// the cameras hear of render textures letting go of surfaces they may draw into. Those
// subsystems fill the record when they start; an empty slot skips its step. Tests fill it
// with recording fakes. Main thread.

class RenderTexture;
struct RenderSurface;

struct TextureServiceSlots {
    // GeneratedTextures::ReloadAll (unload, reload).
    void (*ReloadGeneratedTextures)(bool unload, bool reload) = nullptr;
    // Sprite::MarkRenderDataDirty.
    void (*MarkSpriteRenderDataDirty)() = nullptr;
    // CameraRegistry::OnSurfaceReleased: the render texture is about to destroy the surface.
    void (*RenderSurfaceReleased)(const RenderSurface* surface, const RenderTexture* texture) = nullptr;
    // CameraRegistry::OnRenderTextureDestroyed: the render texture is being destroyed.
    void (*RenderTextureDestroyed)(const RenderTexture* texture) = nullptr;
};

TextureServiceSlots& GetTextureServiceSlots();
