/*
 * Prepares a device for drawing: viewport, pixel projection, target surfaces and the texture
 * coordinates of a multi-tap blit. The functions keep no state; those that look up the calling
 * thread's device do nothing, or answer false, when there is none. GetTargetSurfaces also asks the
 * image effect chain about the running effect, so the same texture can yield a different depth
 * surface inside an effect than outside it.
 */
#include "render/effects/viewport_operations.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/pixel_rect.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/screen_manager.h"
#include "math/matrix4x4.h"
#include "render/effects/image_effect_chain.h"

void SetViewportFromRect(const Rectf& rect)
{
    if (GraphicsDevice* device = GetThreadGraphicsDevice())
        device->SetViewport(RoundRectToPixels(rect));
}

void SetupScreenPixelProjection()
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    const ScreenManager* screen = ScreenManager::Get();
    if (device == nullptr || screen == nullptr)
        return;
    const int32_t width = screen->GetWidth();
    const int32_t height = screen->GetHeight();
    device->SetViewport(RoundRectToPixels(Rectf(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height))));
    // One unit is one pixel: on a 1920 by 1080 screen, x runs from 0 to 1920 and y from 0 to 1080.
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, static_cast<float>(width + ScreenPixelOffset), 0.0f,
                        static_cast<float>(height + ScreenPixelOffset), OrthoNear, OrthoFar);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(Matrix4x4f());
}

float Clamp01(float x)
{
    if (x < 0.0f)
        return 0.0f;
    if (x > 1.0f)
        return 1.0f;
    return x;
}

bool GetTargetSurfaces(RenderTexture* texture, RenderSurface*& color, RenderSurface*& depth)
{
    if (texture != nullptr) {
        if (RenderTexture::EnsureCreated(texture) == nullptr)
            return false;
        color = texture->GetColorSurface();
        depth = texture->GetDepthSurface();
        // An effect drawing into a destination of its source's size keeps the depth the camera
        // rendered into the source.
        RenderTexture* source = ImageEffectChain::GetCurrentSource();
        if (ImageEffectChain::IsInsideEffect() && source != nullptr &&
            texture == ImageEffectChain::GetCurrentDestination() && texture->GetWidth() == source->GetWidth() &&
            texture->GetHeight() == source->GetHeight()) {
            // The source's surfaces must exist before its depth is read. The colour stays the
            // destination's own.
            RenderTexture::EnsureCreated(source);
            depth = source->GetDepthSurface();
        }
        return true;
    }
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return false;
    device->GetBackBufferColorSurface(&color);
    device->GetBackBufferDepthSurface(&depth);
    return true;
}

void SetMultiTapTexCoords(const float (*offsets)[2], GraphicsDevice& device, float scaleX, float scaleY,
                          float offsetX, float offsetY, bool flip, int32_t count)
{
    for (int32_t unit = 0; unit < count; ++unit) {
        const double u = offsets[unit][0];
        const double v = flip ? -offsets[unit][1] : offsets[unit][1];
        // The product is rounded to float before the offset is added in double, then the sum is
        // rounded again; regrouping could change the last bit. For u 0.5, scaleX 0.25 and offsetX
        // 0.5 this gives 0.625.
        const float x = static_cast<float>(static_cast<double>(static_cast<float>(u * scaleX)) + offsetX);
        const float y = static_cast<float>(static_cast<double>(static_cast<float>(v * scaleY)) + offsetY);
        device.ImmediateTexCoord(unit, x, y, 0.0f);
    }
}
