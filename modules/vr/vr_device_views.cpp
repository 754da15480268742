// The VR device's answers to the stereo cameras (views, projections, viewports, aspect and
// culling), its eye texture sizes and its script-facing scale setters.

#include <cmath>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/graphics_caps.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/screen_manager.h"
#include "graphics/texture/texture_settings.h"
#include "math/math_constants.h"
#include "math/vector3.h"
#include "core/memory/labelled_new.h"
#include "modules/vr/vr_device.h"
#include "modules/vr/vr_eye_textures.h"
#include "modules/vr/vr_settings.h"
#include "modules/vr/vr_tracking.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "runtime/project_settings.h"

namespace {

constexpr int32_t DoubleWideStereoPath = 1;
constexpr int32_t SideBySideCapability = 1;
// Stands for both eyes together when culling. EyeViewWithoutTracking shifts only eyes 0 and 1, so
// this value gets the camera's own view.
constexpr int32_t CombinedEye = 2;
constexpr int32_t WholeEyeMode = 1;

// The project's setting alone is not enough: the graphics device must also report the side-by-side
// capability.
bool ProjectDrawsDoubleWide()
{
    const ProjectSettings* settings = GetProjectSettings();
    return settings != nullptr && settings->GetStereoRenderingPath() == DoubleWideStereoPath &&
           GetGraphicsCaps().singlePassStereoMode == SideBySideCapability;
}

}  // namespace

// ---- Sizes -------------------------------------------------------------------------------------

int32_t VRDevice::ScaledSize(int32_t size, float scale)
{
    // Halves round up, and the sum is done in double: 1001 at scale 0.5 gives 500.5, then 501,
    // where a plain cast would give 500.
    return static_cast<int32_t>(std::floor(static_cast<double>(size) * static_cast<double>(scale) + 0.5));
}

int32_t VRDevice::GetEyeTextureWidth() const
{
    // Without a width of its own an eye gets half the screen, as its eye textures are made: the
    // whole screen's width would give each eye the window's aspect and squeeze it into its half.
    const ScreenManager* screen = ScreenManager::Get();
    const int32_t width = deviceInterface.eyeTextureWidth != 0 ? deviceInterface.eyeTextureWidth
                          : screen != nullptr                  ? screen->GetWidth() / 2
                                                               : 0;
    // The scale applies to the screen fallback too: a screen 1920 wide gives 960, and scale 1.5
    // makes that 1440.
    return ScaledSize(width, eyeTextureScale);
}

int32_t VRDevice::GetEyeTextureHeight() const
{
    const ScreenManager* screen = ScreenManager::Get();
    // Only the width is shared between the eyes, so the fallback takes the full screen height: a
    // 1920 by 1080 screen gives each eye 960 by 1080 at scale 1.
    const int32_t height = deviceInterface.eyeTextureHeight != 0 ? deviceInterface.eyeTextureHeight
                           : screen != nullptr                   ? screen->GetHeight()
                                                                 : 0;
    return ScaledSize(height, eyeTextureScale);
}

float VRDevice::FixedStereoSeparation() { return VRSettings::FixedStereoSeparation; }

// ---- Scales ------------------------------------------------------------------------------------

void VRDevice::SetEyeTextureScale(float scale)
{
    // NaN has to be caught first. It would pass the closeness test below, since every comparison
    // with it is false, and converting it to an integer size is undefined.
    if (std::isnan(scale)) {
        ReportAt(FormatString("The VR eye texture scale cannot be NaN; it stays %g", double(eyeTextureScale)).c_str(),
                 ReportMode::Error);
        return;
    }
    if (std::fabs(scale - eyeTextureScale) < VRSettings::Epsilon)
        return;
    // The new scale is tried on the provider's sizes before it is stored. Scale 0 or a negative
    // one gives a width and height that are not positive, so the estimate is 0 and the old scale
    // stays.
    if (deviceInterface.textureSetCount > 0) {
        const int32_t width = ScaledSize(deviceInterface.eyeTextureWidth, scale);
        const int32_t height = ScaledSize(deviceInterface.eyeTextureHeight, scale);
        const uint64_t estimate =
            width > 0 && height > 0
                ? RenderTexture::EstimateMemory(width, height, 1, deviceInterface.colourFormat, 0,
                                                static_cast<int32_t>(TextureDimension::Tex2D), false) *
                      static_cast<uint64_t>(deviceInterface.textureSetCount)
                : 0;
        if (estimate == 0) {
            ReportAt(FormatString("The VR eye texture scale %g gives eye textures of no size; it stays %g", double(scale),
                                  double(eyeTextureScale))
                         .c_str(),
                     ReportMode::Error);
            return;
        }
    }
    eyeTextureScale = scale;
    // The provider hears of the scale at once, but the textures keep their old size until EndFrame
    // sees eyeTextureScaleChanged and rebuilds them. The flag is set for an inactive device as
    // well.
    if (IsActive()) {
        uint32_t bits = 0;
        __builtin_memcpy(&bits, &scale, sizeof(bits));
        SendEvent(VREvent::EyeTextureScaleChanged, bits);
    }
    eyeTextureScaleChanged = 1;
}

void VRDevice::SetViewportScale(float scale)
{
    // Once AnnounceFirstEye has sent the scale, a change would leave the eyes of one frame with
    // different viewports, so it is refused until the next PreRender.
    if (firstEyePending == 0 || std::isnan(scale)) {
        ReportAt(FormatString("The VR viewport scale %g can be set only before the first eye of a frame renders, "
                              "and not to NaN; it stays %g",
                              double(scale), double(viewportScale))
                     .c_str(),
                 ReportMode::Error);
        return;
    }
    // Values outside 0 to 1 are clamped without a report: 1.7 becomes 1 and -0.2 becomes 0.
    const float clamped = scale < 0.0f ? 0.0f : scale > 1.0f ? 1.0f : scale;
    if (std::fabs(clamped - viewportScale) > VRSettings::Epsilon)
        viewportScale = clamped;
}

// The screen is cleared even for the value it has: a script that sets it asks for a fresh window.
void VRDevice::SetShowDeviceView(bool show)
{
    clearPending = 1;
    if ((showDeviceView != 0) == show)
        return;
    showDeviceView = show ? 1 : 0;
    if (IsActive())
        SendEvent(VREvent::ShowDeviceViewChanged, showDeviceView);
}

void VRDevice::Recenter()
{
    if (IsActive())
        SendEvent(VREvent::Recenter, 0);
}

// ---- Viewports and aspect ----------------------------------------------------------------------

// Both eyes share one target when the frame's set is double-wide, and when the device uses
// neither eye textures nor the screen.
bool VRDevice::UsesDoubleWideTexture() const
{
    // The layout of the set in use decides when there is one; the provider's settings count only
    // before that.
    if (eyeTextures != nullptr && eyeTextures->CurrentSet() != nullptr)
        return eyeTextures->CurrentSet()->layout == VR_LAYOUT_DOUBLE_WIDE;
    return deviceInterface.textureSetCount < 1 && provider.rendersToScreen == 0;
}

Rectf VRDevice::EyeViewportOfRect(const Rectf& rect, int32_t eye, int32_t mode) const
{
    const float s = viewportScale;
    // In a shared texture each eye gets half the width, and the shift is not scaled, so the right
    // eye starts at the middle whatever the viewport scale. A full rect for eye 1 at scale 0.8
    // gives x 0.5, width 0.4 and height 0.8. WholeEyeMode leaves out both the halving and the
    // shift, giving x 0 and width 0.8.
    if (UsesDoubleWideTexture()) {
        const float factor = mode == WholeEyeMode ? 1.0f : 0.5f;
        const float shift = mode == WholeEyeMode ? 0.0f : static_cast<float>(eye) * 0.5f;
        return Rectf(rect.x * factor * s + shift, rect.y * s, rect.width * factor * s, rect.height * s);
    }
    // A fixed viewport is returned as the provider gave it: the rect, the eye and the viewport
    // scale have no effect on it.
    if (deviceInterface.useFixedViewport != 0)
        return Rectf(deviceInterface.fixedViewport[0], deviceInterface.fixedViewport[1], deviceInterface.fixedViewport[2],
                     deviceInterface.fixedViewport[3]);
    return Rectf(rect.x * s, rect.y * s, rect.width * s, rect.height * s);
}

// Fills out only when the project draws double-wide; on false it is left untouched and the caller
// needs a viewport of its own. Unlike EyeViewportOfRect, the viewport scale shrinks the size but
// not the offset: for eye 0 a rect at x 0.25 starts at 0.125 under any scale.
bool VRDevice::GetEyeViewport(int32_t eye, const Rectf& rect, Rectf& out) const
{
    if (!ProjectDrawsDoubleWide())
        return false;
    const float s = viewportScale;
    out = Rectf((rect.x + static_cast<float>(eye)) * 0.5f, rect.y, rect.width * 0.5f * s, rect.height * s);
    return true;
}

float VRDevice::GetEyeAspect(const Rectf& rect, int32_t eye, int32_t mode) const
{
    // An aspect from the provider overrides everything below, but only while the device is active.
    if (IsActive() && deviceInterface.useAspect != 0)
        return deviceInterface.aspect;
    const float width = static_cast<float>(GetEyeTextureWidth());
    const float height = static_cast<float>(GetEyeTextureHeight());
    const Rectf viewport = EyeViewportOfRect(rect, eye, mode);
    const float denominator = height * viewport.height;
    // Viewport scale 0 is allowed: the eye texture's own shape stands in for the empty viewport.
    if (denominator == 0.0f)
        return height != 0.0f ? width / height : 1.0f;
    // The viewport scale cancels out: an eye of 1200 by 1000 with its own texture and a full rect
    // has aspect 1.2 at scale 1, and at 0.8 it is 960 / 800, again 1.2.
    return width * viewport.width / denominator;
}

// ---- Views and projections ---------------------------------------------------------------------

Matrix4x4f VRDevice::EyeViewWithoutTracking(const Matrix4x4f& worldToCamera, int32_t eye, float separation, bool swap)
{
    if (eye != 0 && eye != 1)
        return worldToCamera;
    // The world is shifted against the eye's offset. With a separation of 0.064, eye 0 gets a
    // translation of +0.032 along x and eye 1 gets -0.032; swap exchanges the two.
    float k = eye == 0 ? -0.5f : 0.5f;
    if (swap)
        k = -k;
    Matrix4x4f shift;
    shift.SetTranslate(Vector3f(-separation * k, 0.0f, 0.0f));
    Matrix4x4f out;
    Matrix4x4f::Multiply(shift, worldToCamera, out);
    return out;
}

// Finds how far behind the midpoint of the eyes one frustum of the same angle must start to
// enclose both. At that distance its half-width at the eyes equals half the separation. A
// separation of 0.064 gives 0.032 at 90 degrees and about 0.055 at 60, so a narrower view needs a
// longer step.
float VRDevice::CullingStepBack(float separation, float fieldOfViewDegrees)
{
    const float halfAngle = fieldOfViewDegrees * 0.5f * Maths::DegreesToRadians;
    return separation * 0.5f / std::tan(halfAngle);
}

void VRDevice::GetEyeViewMatrix(Matrix4x4f& out, Camera& camera, int32_t eye)
{
    if (tracking != nullptr) {
        const Transform* transform = GetTransformOfObject(&camera);
        // The eye number doubles as the node type here, so CombinedEye asks the tracking for a
        // node of its own. A camera without a transform is passed as id 0.
        tracking->GetNodeViewMatrix(out, VRTracking::NodeName(eye), transform != nullptr ? transform->GetInstanceId() : 0);
        return;
    }
    out = EyeViewWithoutTracking(camera.GetWorldToCameraMatrix(), eye, camera.GetStereoSeparation(),
                                 deviceInterface.swapEyeOffsets != 0);
}

namespace {

void ProjectionFor(VRDevice& device, Camera& camera, int32_t eye, float extra, Matrix4x4f& out)
{
    // Both planes move by the same amount as the viewpoint. When culling steps back by 0.032, a
    // near plane of 0.3 becomes 0.332 and still cuts the scene at the same place.
    const float nearPlane = camera.GetNearClipPlane() + extra;
    const float farPlane = camera.GetFarClipPlane() + extra;
    const VRDeviceInterface& table = device.GetInterface();
    // A provider that returns 0 declines, and the perspective is then built from the field of view
    // and aspect below.
    if (table.projection != nullptr && table.projection(out.data, eye, nearPlane, farPlane) != 0)
        return;
    const float fieldOfView = device.SuppliesFieldOfView() ? device.GetFieldOfView() : camera.GetFieldOfView();
    const float aspect = device.GetEyeAspect(camera.GetNormalizedViewportRect(), eye, 0);
    out.SetPerspective(fieldOfView, aspect, nearPlane, farPlane);
}

}  // namespace

void VRDevice::GetEyeProjectionMatrix(Matrix4x4f& out, Camera& camera, int32_t eye)
{
    ProjectionFor(*this, camera, eye, 0.0f, out);
}

void VRDevice::GetCullingMatrices(Camera& camera, Matrix4x4f& outView, Matrix4x4f& outProjection, float& outSeparation)
{
    Matrix4x4f view;
    GetEyeViewMatrix(view, camera, CombinedEye);
    // The separation must come from the same source as the view: the tracked eye distance with
    // tracking, otherwise the camera's setting. It sizes the step back and is also handed to the
    // caller.
    outSeparation = tracking != nullptr ? tracking->EyeDistance() : camera.GetStereoSeparation();
    const float fieldOfView = SuppliesFieldOfView() ? GetFieldOfView() : camera.GetFieldOfView();
    const float stepBack = CullingStepBack(outSeparation, fieldOfView);
    Transform* transform = GetTransformOfObject(&camera);
    const Vector3f forward = transform != nullptr ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f))
                                                  : Vector3f(0.0f, 0.0f, 1.0f);
    Matrix4x4f back;
    // Moving the world along the camera's forward direction equals drawing the camera back by that
    // step. ProjectionFor gets the same step below, and the two must stay equal or the culling
    // planes no longer fit the view.
    back.SetTranslate(forward * stepBack);
    Matrix4x4f::Multiply(view, back, outView);
    ProjectionFor(*this, camera, CombinedEye, stepBack, outProjection);
}

// ---- Eye textures ------------------------------------------------------------------------------

namespace {

constexpr int32_t ArrayStereoPath = 2;
constexpr int32_t ArrayCapability = 2;

// The layout the project's stereo path renders into.
int32_t RequestedLayout()
{
    const ProjectSettings* settings = GetProjectSettings();
    const int32_t path = settings != nullptr ? settings->GetStereoRenderingPath() : 0;
    const int32_t capability = GetGraphicsCaps().singlePassStereoMode;
    // The path and the capability have to agree. An array path on a device that reports the
    // side-by-side capability falls through to separate textures, as does a project without
    // settings.
    if (path == DoubleWideStereoPath && capability == SideBySideCapability)
        return VR_LAYOUT_DOUBLE_WIDE;
    if (path == ArrayStereoPath && capability == ArrayCapability)
        return VR_LAYOUT_ARRAY;
    return VR_LAYOUT_SEPARATE;
}

}  // namespace

bool VRDevice::CreateEyeTextures()
{
    // A provider that asks for no texture sets needs nothing made, so this counts as success.
    // EndFrame stops rendering on false, which is kept for a failed allocation or a failed Create.
    if (deviceInterface.textureSetCount < 1)
        return true;
    if (eyeTextures == nullptr)
        eyeTextures = NewLabelled<VREyeTextures>(Label87);
    if (eyeTextures == nullptr)
        return false;
    // The headset's textures stay single-sampled: the quality level's samples are not asked.
    eyeTextures->Configure(RequestedLayout(), false, 1);
    eyeTextures->SetSizes(deviceInterface);
    // Create replaces textures made before: the headset hears of their release first.
    AnnounceRingTextures(false);
    const bool created = eyeTextures->Create(eyeTextureScale);
    // The set is chosen and the active target reset even when Create fails, because the earlier
    // textures may have been the ones in use.
    eyeTextures->SelectSet(frameCounter);
    ResetActiveRenderTarget();
    // The new textures are announced only after Create, when they have native handles to pass on.
    if (created)
        AnnounceRingTextures(true);
    return created;
}

void VRDevice::ReleaseEyeTextures()
{
    if (eyeTextures == nullptr)
        return;
    // The provider is told while the textures are still in the ring, since OnEyeTextureReleased
    // looks each one up there. The VREyeTextures object itself is kept, and CreateEyeTextures uses
    // it again.
    AnnounceRingTextures(false);
    eyeTextures->Release();
}

// Callers must make sure that eyeTextures is not null, as it is used here without a test. A set
// may lack a left or right texture, and the missing one is skipped.
void VRDevice::AnnounceRingTextures(bool created)
{
    for (uint32_t index = 0; index < eyeTextures->RingSize(); ++index) {
        for (const RenderTexture* texture : {eyeTextures->RingSet(index).left, eyeTextures->RingSet(index).right}) {
            if (texture == nullptr)
                continue;
            if (created)
                OnEyeTextureCreated(0, *texture, texture->GetNativeTexturePtr());
            else
                OnEyeTextureReleased(*texture);
        }
    }
}

void VRDevice::OnEyeTextureCreated(int32_t backEndValue, const RenderTexture& texture, uintptr_t nativeHandle)
{
    int32_t setIndex = 0;
    int32_t eye = 0;
    // The lookup fills in setIndex and eye. A texture that is not in the ring is not reported to
    // the provider.
    if (deviceInterface.eyeTextureCreated == nullptr || eyeTextures == nullptr ||
        !eyeTextures->FindRingTexture(&texture, setIndex, eye))
        return;
    const int32_t arrayFlag = texture.GetDimension() == TextureDimension::Tex2DArray ? 1 : 0;
    // The layout is read from set 0 whichever set the texture belongs to, while the array flag
    // comes from the texture itself.
    deviceInterface.eyeTextureCreated(eye, setIndex, eyeTextures->RingSet(0).layout, backEndValue, texture.GetWidth(),
                                      texture.GetHeight(), deviceInterface.colourFormat, arrayFlag, 0,
                                      reinterpret_cast<void*>(nativeHandle));
}

// True means that the provider was called and returned a nonzero value. False also covers a
// missing callback and a texture outside the ring, so it cannot tell a refusal from a call that
// was not made.
bool VRDevice::OnEyeTextureReleased(const RenderTexture& texture)
{
    int32_t setIndex = 0;
    int32_t eye = 0;
    if (deviceInterface.eyeTextureReleased == nullptr || eyeTextures == nullptr ||
        !eyeTextures->FindRingTexture(&texture, setIndex, eye))
        return false;
    return deviceInterface.eyeTextureReleased(eye, eye, setIndex) != 0;
}
