#include "graphics/render_texture.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"

void RenderTexture::SetActive(RenderTexture* texture, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                              uint32_t flags)
{
    GraphicsDevice* device = GetMainGraphicsDevice();
    if (device == nullptr || texture != nullptr)
        return;
    RenderTargetSetup setup;
    device->GetBackBufferColorSurface(&setup.colorSurfaces[0]);
    device->GetBackBufferDepthSurface(&setup.depthSurface);
    setup.colorCount = 1;
    setup.mipLevel = mipLevel;
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = flags;
    device->SetActiveRenderTargets(setup);
}

RenderTexture* RenderTexture::GetActive(int32_t) { return nullptr; }

void RenderTexture::RecreateAll() { SetActive(nullptr, 0, -1, 0, 0); }

