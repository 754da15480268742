// The camera's target: its target texture or explicit buffers, the registry lists they put it
// in, and what happens when a render texture under it lets go of its surfaces or goes away.

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/render_texture.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"

namespace {

struct BackBufferSurfaces {
    RenderSurface* color = nullptr;
    RenderSurface* depth = nullptr;
};

// The back buffer's surfaces on the calling thread's device; none without a device.
BackBufferSurfaces GetBackBufferSurfaces()
{
    BackBufferSurfaces surfaces;
    if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice()) {
        device->GetBackBufferColorSurface(&surfaces.color);
        device->GetBackBufferDepthSurface(&surfaces.depth);
    }
    return surfaces;
}

}  // namespace

RenderTexture* Camera::GetTargetTexture() const { return RenderTexture::FromInstanceId(targetTexture.instanceId); }

RenderTexture* Camera::GetColorTexture(int32_t index) const
{
    if (index < 0 || index >= colorSurfaceCount)
        return nullptr;
    return RenderTexture::FromInstanceId(colorTextureIds[index]);
}

RenderTexture* Camera::GetCurrentRenderTarget() const { return RenderTexture::FromInstanceId(currentRenderTargetId); }

void Camera::SetCurrentRenderTarget(RenderTexture* texture)
{
    currentRenderTargetId = NativeObject::InstanceIdOrZero(texture);
}

RenderTexture* Camera::GetPassTarget(int32_t index) const
{
    if (index == CurrentTargetSlot)
        return GetCurrentRenderTarget();
    return passState.GetTarget(index);
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    const BackBufferSurfaces backBuffer = texture == nullptr ? GetBackBufferSurfaces() : BackBufferSurfaces{};
    RenderSurface* color = texture != nullptr ? texture->GetColorSurface() : backBuffer.color;
    RenderSurface* depth = texture != nullptr ? texture->GetDepthSurface() : backBuffer.depth;
    SetTargetBuffers(texture, 1, &color, depth, &texture);
    targetBuffersSet = 0;
}

void Camera::SetTargetBuffers(RenderTexture* texture, int32_t count, RenderSurface* const* colors,
                              RenderSurface* depth, RenderTexture* const* colorTextures)
{
    const int32_t copied = colors != nullptr ? std::clamp(count, 0, MaximumColorSurfaces) : 0;
    const int32_t newCount = std::clamp(count, 1, MaximumColorSurfaces);
    const int32_t newId = NativeObject::InstanceIdOrZero(texture);
    if (newId == targetTexture.instanceId) {
        if (texture != nullptr)
            return;
        bool same = newCount == colorSurfaceCount && depth == depthSurface;
        for (int32_t index = 0; same && index < newCount; ++index)
            same = (index < copied ? colors[index] : nullptr) == colorSurfaces[index];
        if (same)
            return;
    }

    CameraRegistry* registry = GetCameraRegistry();
    const bool wasCurrent = registry != nullptr && registry->GetCurrentCamera() == this;

    targetTexture.instanceId = newId;
    for (int32_t index = 0; index < MaximumColorSurfaces; ++index) {
        colorSurfaces[index] = index < copied ? colors[index] : nullptr;
        RenderTexture* owner = index < copied && colorTextures != nullptr ? colorTextures[index] : nullptr;
        colorTextureIds[index] = NativeObject::InstanceIdOrZero(owner);
    }
    colorSurfaceCount = newCount;
    depthSurface = depth;

    RefreshAspect();
    if (IsAddedToManager() && registry != nullptr) {
        // The target decides the list; the removal hands the current camera to another.
        registry->RemoveCamera(*this);
        registry->AddCamera(*this);
        if (wasCurrent)
            registry->SetCurrentCamera(this);
    }
}

void Camera::OnSurfaceReleased(const RenderSurface* surface, const RenderTexture* texture)
{
    if (surface == nullptr)
        return;
    const bool own = texture != nullptr && texture->GetInstanceId() != 0 &&
                     texture->GetInstanceId() == targetTexture.instanceId;
    const bool color = std::find(colorSurfaces, colorSurfaces + colorSurfaceCount, surface) !=
                       colorSurfaces + colorSurfaceCount;
    const bool isDepth = surface == depthSurface;
    if (!own && !color && !isDepth)
        return;
    colorSurfaces[0] = nullptr;
    depthSurface = nullptr;
    colorSurfaceCount = 1;
    if (GetTargetTexture() == nullptr && (color || isDepth))
        ReportAt("A camera's target buffer was released while the camera still renders into it; the camera "
                 "falls back to the screen",
                 ReportMode::Error, GetInstanceId());
}

void Camera::OnRenderTextureDestroyed(const RenderTexture* texture)
{
    if (texture == nullptr || texture->GetInstanceId() == 0 || texture->GetInstanceId() != targetTexture.instanceId)
        return;
    const BackBufferSurfaces backBuffer = GetBackBufferSurfaces();
    SetTargetBuffers(nullptr, 1, &backBuffer.color, backBuffer.depth, nullptr);
    targetBuffersSet = 0;
    ReportAt("A camera's target texture was destroyed while the camera used it; the camera renders to the "
             "screen",
             ReportMode::Error, GetInstanceId());
}
