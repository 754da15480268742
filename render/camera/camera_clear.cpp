// The camera's target clear and its sky step (see camera.h).

#include "core/threads/performance_counter.h"
#include "core/services/module_interface_slots.h"
#include "core/services/vr_manager.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/graphics_utilities.h"
#include "graphics/materials/material.h"
#include "graphics/pixel_rect.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/texture/render_texture.h"
#include "math/color_space.h"
#include "objects/entity.h"
#include "render/camera/camera.h"
#include "render/camera/camera_events.h"
#include "render/render_node.h"
#include "render/render_settings.h"
#include "render/sky/sky_component.h"
#include "render/sky/skybox.h"

namespace {

// Device clear bits.
constexpr uint32_t ClearColor = 1;
// Depth and stencil are always cleared as a pair here: 2 | 4 is 6, and ClearAll comes to 7.
constexpr uint32_t ClearDepthStencil = 2 | 4;
constexpr uint32_t ClearAll = ClearColor | ClearDepthStencil;
constexpr uint32_t ClearFlagsSky = 1;
constexpr uint32_t ClearFlagsDepthOnly = 3;
constexpr uint32_t ClearFlagsNothing = 4;
constexpr float ClearDepth = 1.0f;
constexpr int32_t ClearStencil = 0;
// Side-by-side stereo splits the eye texture at its middle, rounded.
constexpr float HalfWidth = 0.5f;
constexpr int32_t SkyEventBefore = 14;
constexpr int32_t SkyEventAfter = 15;

}  // namespace

// The entity's own sky component wins over the scene-wide render settings. A component that is
// missing, not added to its manager or without a material falls through to the settings, so null
// comes back only when neither source has a material.
Material* Camera::GetSkyMaterial() const
{
    if (const Entity* entity = GetEntity()) {
        Component* component = entity->QueryComponentByTypeRange(SkyComponent::typeRecord);
        if (auto* sky = static_cast<SkyComponent*>(component); sky != nullptr && sky->IsAddedToManager()) {
            if (Material* material = sky->GetMaterial())
                return material;
        }
    }
    const RenderSettings* settings = RenderSettings::Get();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

// The camera's own rect applies when no target is bound or when the bound one is its first color
// texture or its target texture. With any other texture bound, that rect would not relate to its
// size, so the full texture is used.
void Camera::GetPixelRectInTarget(Rectf& out) const
{
    const RenderTexture* current = GetCurrentRenderTarget();
    if (current != nullptr && current != GetColorTexture(0) && current != GetTargetTexture()) {
        out = Rectf(0.0f, 0.0f, float(current->GetWidth()), float(current->GetHeight()));
        return;
    }
    GetPixelRect(out);
}

void Camera::Clear(bool colorOnly)
{
    const bool hasSky = GetSkyMaterial() != nullptr;
    // With a sky, this transparent black reaches the target only if ClearRect keeps the color bit.
    // Sky mode without a material falls back to the background color.
    const ColorRGBAf color = clearFlags == ClearFlagsSky && hasSky ? ColorRGBAf{0.0f, 0.0f, 0.0f, 0.0f}
                                                                   : GammaToActiveColorSpace(backgroundColor);
    Rectf rect;
    GetPixelRectInTarget(rect);
    ClearRect(clearFlags, rect, color, hasSky, colorOnly);
}

void Camera::ClearRect(uint32_t flags, const Rectf& rect, const ColorRGBAf& color, bool hasSky, bool colorOnly)
{
    // Flag values not tested below, such as 2, keep this full clear.
    uint32_t bits = ClearAll;
    if (flags == ClearFlagsNothing)
        return;
    // The color clear is dropped when a sky will be drawn over it, unless the device caps ask for
    // full clears.
    if (flags == ClearFlagsSky)
        bits = hasSky && GetGraphicsCaps().needsFullClear == 0 ? ClearDepthStencil : ClearAll;
    else if (flags == ClearFlagsDepthOnly)
        bits = ClearDepthStencil;
    // This runs last so that it overrides every mode. Depth-only flags combined with colorOnly
    // leave 0 bits: 6 & ~6.
    if (colorOnly)
        bits &= ~ClearDepthStencil;
    ClearScissoredRect(bits, rect, color);
}

// The scissor set here limits the clear to the wanted area and is switched off again before
// returning, so a caller's own scissor does not survive the call.
void ClearScissoredRect(uint32_t bits, const Rectf& rect, const ColorRGBAf& color)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    const int32_t stereoMode = device->GetStereoRenderingMode();
    if (stereoMode != 0) {
        // Both eyes' halves of the eye texture, whatever the camera's rect.
        const VrManager* vr = GetVrManager();
        int32_t width = vr != nullptr ? vr->GetEyeTextureWidth() : 0;
        int32_t height = vr != nullptr ? vr->GetEyeTextureHeight() : 0;
        // A missing manager or a zero size becomes one pixel, so the scissor is never zero-sized.
        width = width == 0 ? 1 : width;
        height = height == 0 ? 1 : height;
        RectInt rects[2] = {{0, 0, width, height}, {0, 0, width, height}};
        if (stereoMode == SideBySideStereoMode) {
            // Adding 0.5 before the cast rounds to nearest: 2000 gives 1000.5, cut to 1000, and
            // 1001 gives 501. The right eye starts where the left one ends.
            const int32_t half = int32_t(float(width) * HalfWidth + HalfWidth);
            rects[0] = {0, 0, half, height};
            rects[1] = {half, 0, half, height};
        }
        device->SetStereoScissorRects(rects);
    } else {
        device->SetScissorRect(RoundRectToPixels(rect));
    }
    // The counter is read around every clear, but the ticks are added only while frame stats are
    // timing.
    const int64_t start = ReadPerformanceCounter();
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    Graphics::ClearTarget(bits, color, ClearDepth, ClearStencil, globals != nullptr ? &globals->sheet : nullptr);
    const int64_t end = ReadPerformanceCounter();
    if (FrameStats& stats = device->GetFrameStats(); stats.IsTiming())
        stats.counters.clearTicks += end - start;
    device->DisableScissor();
}

void Camera::RenderSkyWithEvents()
{
    Material* sky = clearFlags == ClearFlagsSky ? GetSkyMaterial() : nullptr;
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    // Without a sky or global properties, neither event fires, so commands attached to them do not
    // run.
    if (sky == nullptr || globals == nullptr)
        return;
    // One queue serves both events, and the sky must be drawn between them to keep their before
    // and after meaning.
    RenderNodeQueue queue(LabelTempThread);
    RunCameraEvent(*this, SkyEventBefore, *globals, queue);
    DrawSkybox(sky, *this);
    RunCameraEvent(*this, SkyEventAfter, *globals, queue);
}

// Works from the camera passed in and ignores its clear flags, so a sky is drawn even for a camera
// set to clear depth only. No camera events run.
void Camera::RenderSkyOnly(bool clearDepth, Camera* camera)
{
    Material* sky = camera != nullptr ? camera->GetSkyMaterial() : nullptr;
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (sky == nullptr || device == nullptr)
        return;
    Matrix4x4f projection;
    // An oblique near plane would skew the sky's depth, so the plain projection is used. This
    // method does not restore the earlier matrices; later drawing must set its own.
    camera->GetNonObliqueProjection(camera->GetNearClipPlane(), projection);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(camera->GetWorldToCameraMatrix());
    // Color is left alone, as only the depth and stencil bits are passed. No scissor is set here,
    // so the camera's rect does not limit this clear.
    if (clearDepth) {
        GlobalShaderProperties* globals = GlobalShaderProperties::Get();
        Graphics::ClearTarget(ClearDepthStencil, ColorRGBAf{0.0f, 0.0f, 0.0f, 0.0f}, ClearDepth, ClearStencil,
                              globals != nullptr ? &globals->sheet : nullptr);
    }
    DrawSkybox(sky, *camera);
}
