#include "render/deferred/deferred_depth_copy.h"

#include "graphics/graphics_device.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_format.h"
#include "render/pipeline/camera_pass_state.h"
#include "render/pipeline/named_temporary_texture.h"

namespace {

constexpr const char* DepthCopyName = "DeferredDepthCopy";

}  // namespace

bool DeviceCopiesDeferredDepth(const GraphicsDevice& device)
{
    switch (device.GetDeviceType()) {
    case GraphicsDeviceType::Type2:
    case GraphicsDeviceType::OpenGLFamilyLevel2:
    case GraphicsDeviceType::Type14:
    case GraphicsDeviceType::OpenGLCore:
    case GraphicsDeviceType::Type18:
        return true;
    default:
        return false;
    }
}

DeferredDepthCopy CreateDeferredDepthCopy(GraphicsDevice& device, CameraPassState* passState, int32_t depthFormat)
{
    DeferredDepthCopy copy;
    if (!DeviceCopiesDeferredDepth(device))
        return copy;
    const TemporaryTextureDescriptor descriptor{
        -1, -1, depthFormat, int32_t(RenderTextureFormat::Depth), TemporaryTextureOption::DepthSurfaceOption, 0, 0, 1};
    RenderTexture* texture = TakeNamedTemporary(descriptor, DepthCopyName);
    if (texture == nullptr)
        return copy;
    if (passState != nullptr)
        passState->SetTarget(CameraPassState::DeferredDepthCopySlot, texture);
    device.CopyCurrentDepth(texture->GetColorSurface(), texture->GetDepthSurface());
    copy.texture = texture;
    copy.nativeTexture = texture->GetTextureId();
    copy.made = true;
    return copy;
}
