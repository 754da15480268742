/*
 * Drops a target's contents when its colour surface is multisampled. The device supplies the back
 * buffer's surface when texture is null; with no surface at all, nothing happens.
 */
#include "render/camera/multisampled_surface_discard.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/render_texture.h"

void DiscardMultisampledSurfaces(RenderTexture* texture)
{
    RenderSurface* color = nullptr;
    if (texture != nullptr) {
        color = texture->GetColorSurface();
    } else if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice()) {
        device->GetBackBufferColorSurface(&color);
    }
    if (color != nullptr && color->sampleCount >= 2)
        RenderTexture::DiscardContents(texture, true, true);
}
