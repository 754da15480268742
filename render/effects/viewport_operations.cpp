#include "render/effects/viewport_operations.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/render_texture.h"
#include "graphics/screen_manager.h"
#include "math/matrix4x4.h"

namespace {

// Truncates toward zero into int32, saturating at its ends; NaN gives 0. A plain cast of a value
// outside the range is undefined, and a rect from stored data may hold any float.
int32_t TruncateToInt32Saturated(double x)
{
    if (!(x == x))
        return 0;
    if (x <= -2147483648.0)
        return INT32_MIN;
    if (x >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(x);
}

int32_t SnapNearEdge(float edge)
{
    const float snapped = static_cast<float>(static_cast<double>(edge) + PixelSnappingOffset);
    if (snapped >= 0.0f)
        return TruncateToInt32Saturated(snapped);
    return TruncateToInt32Saturated(static_cast<double>(snapped) - PixelFloorCorrection);
}

int32_t SnapFarEdge(float nearEdge, float size)
{
    const float edge = nearEdge + size;
    return TruncateToInt32Saturated(static_cast<float>(static_cast<double>(edge) + PixelSnappingOffset));
}

}  // namespace

RectInt RoundRectToPixels(const Rectf& rect)
{
    RectInt out;
    out.x = SnapNearEdge(rect.x);
    out.y = SnapNearEdge(rect.y);
    // In 64 bits: two saturated edges are further apart than int32 holds.
    out.width = TruncateToInt32Saturated(static_cast<double>(int64_t{SnapFarEdge(rect.x, rect.width)} - out.x));
    out.height = TruncateToInt32Saturated(static_cast<double>(int64_t{SnapFarEdge(rect.y, rect.height)} - out.y));
    return out;
}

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
        const float x = static_cast<float>(static_cast<double>(static_cast<float>(u * scaleX)) + offsetX);
        const float y = static_cast<float>(static_cast<double>(static_cast<float>(v * scaleY)) + offsetY);
        device.ImmediateTexCoord(unit, x, y, 0.0f);
    }
}
