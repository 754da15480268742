#pragma once
// The services of higher subsystems that the texture code calls after its own work: the
// generated textures (class 186) reload themselves, every sprite rebuilds its render data, and
// the cameras hear of render textures letting go of surfaces they may draw into. Those
// subsystems fill the record when they start; an empty slot skips its step. Tests fill it
// with recording fakes. Main thread.

#include <cstdint>

class RenderTexture;
struct RenderSurface;
struct RectInt;
struct Rectf;

struct TextureServiceSlots {
    // GeneratedTextures::ReloadAll (unload, reload).
    void (*ReloadGeneratedTextures)(bool unload, bool reload) = nullptr;
    // Sprite::MarkRenderDataDirty.
    void (*MarkSpriteRenderDataDirty)() = nullptr;
    // CameraRegistry::OnSurfaceReleased: the render texture is about to destroy the surface.
    void (*RenderSurfaceReleased)(const RenderSurface* surface, const RenderTexture* texture) = nullptr;
    // CameraRegistry::OnRenderTextureDestroyed: the render texture is being destroyed.
    void (*RenderTextureDestroyed)(const RenderTexture* texture) = nullptr;
    // The renderable registry's current camera: its pixel rect in whole pixels
    // (Camera::GetRoundedPixelRect) and its normalized viewport rect; false without one.
    // viewportFlag tells whether the camera sets the viewport of the targets it binds.
    bool (*CurrentCameraRects)(RectInt* roundedPixelRect, Rectf* normalizedRect, bool* viewportFlag) = nullptr;
    // VRManager::MapEyeViewport: the pixel rect of one eye for a normalized rect, in the unit
    // square of the target; empty: eye viewports are the full viewport.
    bool (*MapEyeViewport)(int32_t eye, const Rectf* normalizedRect, Rectf* outRect) = nullptr;
    // LightAttenuation: the light attenuation curve at a normalised distance (1 at 0, 0 from 1
    // on) that the built-in falloff textures sample; empty: they hold no falloff.
    float (*LightAttenuation)(float x) = nullptr;
};

TextureServiceSlots& GetTextureServiceSlots();
