// The target a stereo render gives back when it ends. The eyes may be drawn elsewhere (the VR
// module's brackets, a script's callbacks), but the camera leaves the render with the target
// texture or buffers it came with, so a camera that renders into a texture keeps it and stays
// in its registry list. A texture destroyed or explicit buffers released meanwhile are not
// given back: the camera then ends on the screen, as it would have without the render.

#include <algorithm>

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/render_texture.h"
#include "render/camera/camera.h"

void Camera::SaveTarget()
{
    SavedTarget& saved = stereoSavedTarget;
    saved.textureId = targetTexture.instanceId;
    saved.colorCount = colorSurfaceCount;
    std::copy(colorSurfaces, colorSurfaces + MaximumColorSurfaces, saved.colors);
    std::copy(colorTextureIds, colorTextureIds + MaximumColorSurfaces, saved.colorTextureIds);
    saved.depth = depthSurface;
    saved.buffersSet = targetBuffersSet;
    saved.active = 1;
    saved.stale = 0;
}

void Camera::RestoreTarget()
{
    SavedTarget& saved = stereoSavedTarget;
    saved.active = 0;
    // A live target texture gives its surfaces as they are now.
    if (RenderTexture* texture = RenderTexture::FromInstanceId(saved.textureId)) {
        SetTargetTexture(texture);
        return;
    }
    if (saved.textureId == 0 && saved.buffersSet != 0 && saved.stale == 0) {
        RenderTexture* textures[MaximumColorSurfaces] = {};
        for (int32_t index = 0; index < MaximumColorSurfaces; ++index)
            textures[index] = RenderTexture::FromInstanceId(saved.colorTextureIds[index]);
        SetTargetBuffers(nullptr, saved.colorCount, saved.colors, saved.depth, textures);
        targetBuffersSet = 1;
        return;
    }
    RenderSurface* color = nullptr;
    RenderSurface* depth = nullptr;
    if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice()) {
        device->GetBackBufferColorSurface(&color);
        device->GetBackBufferDepthSurface(&depth);
    }
    SetTargetBuffers(nullptr, 1, &color, depth, nullptr);
    targetBuffersSet = 0;
}

void Camera::MarkSavedTargetReleased(const RenderSurface* surface)
{
    SavedTarget& saved = stereoSavedTarget;
    if (saved.active == 0 || surface == nullptr)
        return;
    if (surface == saved.depth || std::find(saved.colors, saved.colors + saved.colorCount, surface) !=
                                      saved.colors + saved.colorCount)
        saved.stale = 1;
}
