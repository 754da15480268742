// The VR device's occlusion mesh: what the lenses never show of an eye, masked before a camera
// renders it, so that no pixel there is shaded.

#include <cmath>

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/pixel_rect.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/screen_manager.h"
#include "modules/vr/vr_device.h"
#include "modules/vr/vr_eye_textures.h"
#include "modules/vr/vr_mirror_drawing.h"
#include "modules/vr/vr_settings.h"

namespace {

bool Near(float a, float b) { return std::fabs(a - b) <= VRSettings::Epsilon; }

void DrawEyeMesh(const VRDeviceInterface& table, int32_t eye)
{
    const float* points = nullptr;
    const int32_t* indices = nullptr;
    int32_t count = 0;
    table.occlusionMesh(eye, &points, &indices, &count);
    VRMirrorDrawing::DrawMask(points, indices, count);
}

}  // namespace

void VRDevice::DrawOcclusionMesh(const Rectf& rect)
{
    if (!IsActive() || currentEye < 0)
        return;
    const float s = viewportScale;
    if (!Near(rect.x, 0.0f) || !Near(rect.y, 0.0f) || !Near(rect.width, s) || !Near(rect.height, s))
        return;
    if (deviceInterface.occlusionDraw != nullptr)
        deviceInterface.occlusionDraw(currentEye);
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    if (deviceInterface.occlusionMesh == nullptr || device == nullptr)
        return;
    const int32_t stereoMode = device->GetStereoRenderingMode();
    if (stereoMode == 0) {
        DrawEyeMesh(deviceInterface, currentEye);
        return;
    }
    // Both eyes render in one pass: each eye's mesh goes into its own viewport (or slice).
    device->SetStereoRenderingMode(0);
    RenderTexture* target = RenderTexture::GetActive(0);
    float width = 0.0f;
    float height = 0.0f;
    if (target != nullptr) {
        width = static_cast<float>(target->GetWidth());
        height = static_cast<float>(target->GetHeight());
    } else if (const ScreenManager* screen = ScreenManager::Get()) {
        width = static_cast<float>(screen->GetWidth());
        height = static_cast<float>(screen->GetHeight());
    }
    const bool array = eyeTextures != nullptr && eyeTextures->CurrentSet() != nullptr &&
                       eyeTextures->CurrentSet()->layout == VR_LAYOUT_ARRAY;
    for (int32_t eye = 0; eye < 2; ++eye) {
        const Rectf viewport = EyeViewportOfRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f), eye, 0);
        device->SetViewport(RoundRectToPixels(Rectf(viewport.x * width, viewport.y * height, viewport.width * width,
                                                    viewport.height * height)));
        if (array)
            RenderTexture::SetActive(target, 0, -1, eye, 0);
        DrawEyeMesh(deviceInterface, eye);
    }
    // Every slice again, as the single pass had them.
    if (array)
        RenderTexture::SetActive(target, 0, -1, -1, 0);
    device->SetStereoRenderingMode(stereoMode);
}
