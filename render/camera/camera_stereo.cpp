// A camera's stereo side: which eyes it renders and how, its per-eye matrices (from the VR
// manager unless a caller set them), the per-eye built-in matrices and viewports single-pass
// stereo draws with, and the stereo render itself.

#include <algorithm>
#include <cmath>

#include "core/services/module_interface_slots.h"
#include "core/services/vr_manager.h"
#include "core/startup/global_run_flag.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/pixel_rect.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_keyword_set.h"
#include "graphics/texture/render_texture.h"
#include "render/camera/camera.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/culling_request.h"
#include "render/lighting/shadow_map_cache.h"
#include "runtime/project_settings.h"

namespace {

// Eye mask bits of the target eye.
constexpr int32_t FirstEyeBit = 1;
// Bits rather than eye numbers: both set (3) means both eyes, and the bit value is one more than
// the eye index used for array slots.
constexpr int32_t SecondEyeBit = 2;
// The camera kinds that may take the field of view from the VR device: 1 only while the global
// switch is on, 8 always.
constexpr int32_t DeviceFieldOfViewKind = 1;
constexpr int32_t StereoKindWithTarget = 8;
// The project's stereo rendering paths.
constexpr int32_t SinglePassPath = 1;
constexpr int32_t InstancingPath = 2;
constexpr int32_t InstancingStereoMode = 2;
constexpr float ZFlip = -1.0f;

// An out-of-range eye is folded onto a real one, so -1 reads eye 0 and 5 reads eye 1, and the
// two-element eye arrays are never overrun.
int32_t EyeSlot(int32_t eye) { return std::clamp(eye, 0, 1); }

// Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2.
int32_t RoundHalfUp(float value) { return int32_t(std::floor(value + 0.5f)); }

}  // namespace

// ======== Queries ========

int32_t Camera::GetFirstStereoEye() const { return singleRenderStereo != 0 || (targetEye & FirstEyeBit) != 0 ? 0 : 1; }

// One past the last eye, so loops run from the first eye up to but not including this one. A mask
// of 3 gives 0 to 2, a mask of 2 gives 1 to 2, and singleRenderStereo gives 0 to 1 whatever the
// mask says.
int32_t Camera::GetEndStereoEye() const { return singleRenderStereo == 0 && (targetEye & SecondEyeBit) != 0 ? 2 : 1; }

// One cull can serve both eyes only while both eyes' matrices come from the device. A caller that
// sets its own view or projection turns this off, and GetStereoMode then returns 0 as well.
bool Camera::UsesCombinedStereoCulling() const
{
    if (singleRenderStereo != 0)
        return true;
    return IsStereoEnabled() && eyeViewsFromDevice != 0 && eyeProjectionsFromDevice != 0 &&
           targetEye == CameraDefaults::BothEyes;
}

// Returns 0 when the eyes have to be drawn one after the other. That is also the answer without
// project settings, since the path then stays 0 and matches neither case.
int32_t Camera::GetStereoMode() const
{
    if (!IsStereoEnabled() || !UsesCombinedStereoCulling())
        return 0;
    const ProjectSettings* settings = GetProjectSettings();
    const int32_t path = settings != nullptr ? settings->GetStereoRenderingPath() : 0;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (path == SinglePassPath)
        return caps.singlePassStereoMode;
    if (path == InstancingPath)
        return caps.supportsInstancing != 0 ? InstancingStereoMode : 0;
    return 0;
}

// The device's value is used only when every condition holds: the flag is set, a manager exists
// that has a field of view, stereo is on and the camera kind qualifies. Otherwise the camera's own
// value stands.
float Camera::GetFieldOfView() const
{
    if (fieldOfViewFromDevice == 0)
        return fieldOfView;
    const VrManager* vr = GetVrManager();
    if (vr == nullptr || !vr->HasFieldOfView() || !IsStereoEnabled())
        return fieldOfView;
    const bool kindTakesIt =
        (cameraKind == DeviceFieldOfViewKind && GetGlobalFlag()) || cameraKind == StereoKindWithTarget;
    return kindTakesIt ? vr->GetFieldOfView() : fieldOfView;
}

float Camera::GetStereoSeparation() const
{
    const VrManager* vr = GetVrManager();
    if (eyeViewsFromDevice != 0 && vr != nullptr && vr->HasStereoSeparation())
        return vr->GetStereoSeparation();
    return stereoSeparation;
}

// ======== Eye matrices ========

const Matrix4x4f& Camera::GetEyeViewMatrix(int32_t eye)
{
    // The result is a reference into the per-eye store, refreshed from the device on each call
    // while the flag is set. With the flag clear, or stereo off, the slot keeps the last matrix
    // written to it.
    const int32_t slot = EyeSlot(eye);
    if (eyeViewsFromDevice != 0 && IsStereoEnabled())
        if (VrManager* vr = GetVrManager())
            vr->GetEyeViewMatrix(eyeViews[slot], *this, slot);
    return eyeViews[slot];
}

const Matrix4x4f& Camera::GetEyeProjectionMatrix(int32_t eye)
{
    const int32_t slot = EyeSlot(eye);
    if (eyeProjectionsFromDevice != 0 && IsStereoEnabled())
        if (VrManager* vr = GetVrManager())
            vr->GetEyeProjectionMatrix(eyeProjections[slot], *this, slot);
    return eyeProjections[slot];
}

const Matrix4x4f& Camera::GetEyeWorldToClipMatrix(int32_t eye)
{
    const int32_t slot = EyeSlot(eye);
    // Projection times view: a world point goes through the eye's view first and its projection
    // second. Both getters may refresh their slots from the device, so the product is rebuilt on
    // every call.
    const Matrix4x4f view = GetEyeViewMatrix(slot);
    Matrix4x4f::Multiply(GetEyeProjectionMatrix(slot), view, eyeWorldToClips[slot]);
    return eyeWorldToClips[slot];
}

void Camera::GetEyeNonObliqueProjection(int32_t eye, float zNear, Matrix4x4f& out)
{
    // Works on a copy, so the stored eye projection keeps its own near plane while the copy is
    // moved from nearClip to zNear.
    out = GetEyeProjectionMatrix(eye);
    out.AdjustDepthRange(nearClip, zNear, farClip);
}

void Camera::SetStereoViewMatrix(int32_t eye, const Matrix4x4f& matrix)
{
    eyeViews[EyeSlot(eye)] = matrix;
    // The flag covers both eyes. After a call for eye 0 alone, eye 1 is no longer read from the
    // device either and keeps whatever its slot last held, so a caller normally sets both.
    eyeViewsFromDevice = 0;
}

// Only the flag changes; the slots hold the caller's matrices until the next read with stereo
// enabled overwrites them.
void Camera::ResetStereoViewMatrices() { eyeViewsFromDevice = 1; }

void Camera::SetStereoProjectionMatrix(int32_t eye, const Matrix4x4f& matrix)
{
    eyeProjections[EyeSlot(eye)] = matrix;
    eyeProjectionsFromDevice = 0;
}

void Camera::ResetStereoProjectionMatrices() { eyeProjectionsFromDevice = 1; }

void Camera::LoadEyeMatrices(int32_t eye, const CameraMatrixState& own)
{
    // The device derives an eye's view from the camera's world-to-camera matrix: that must be the
    // camera's own, not the culling view or the eye before this one loaded.
    RestoreMatrices(own);
    // Must follow the restore above, because the getter hands this camera to the device, which
    // reads its current world-to-camera matrix.
    SetWorldToCameraMatrix(GetEyeViewMatrix(eye));
    // Also the non-oblique projection, unless the eye's near plane is oblique.
    SetProjectionMatrix(GetEyeProjectionMatrix(eye));
}

// ======== Single-pass eye state ========

void Camera::SetStereoEyeMatrices(GraphicsDevice& device, GlobalShaderProperties& globals, uint32_t flags)
{
    if ((flags & CameraRenderFlag::SinglePassStereo) != 0) {
        device.SetStereoRenderingMode(GetGraphicsCaps().singlePassStereoMode);
        globals.keywords.Enable(SinglePassStereoKeyword);
    } else if ((flags & CameraRenderFlag::StereoInstancing) != 0) {
        device.SetStereoRenderingMode(InstancingStereoMode);
        globals.keywords.Enable(StereoInstancingKeyword);
    } else {
        return;
    }
    VrManager* vr = GetVrManager();
    Matrix4x4f zFlip;
    // Multiplied on the left of the view below, this negates z after the view transform, so it
    // flips view-space depth and not world z.
    zFlip.SetScale(Vector3f(CameraDefaults::Unit, CameraDefaults::Unit, ZFlip));
    for (int32_t eye = GetFirstStereoEye(); eye < GetEndStereoEye(); ++eye) {
        const Matrix4x4f projection = GetEyeProjectionMatrix(eye);
        const Matrix4x4f view = GetEyeViewMatrix(eye);
        Matrix4x4f inverseProjection;
        // The inverses are computed here once per eye, so the matrices and their inverses given to
        // the device always belong to the same eye.
        Matrix4x4f::InvertFull(projection, inverseProjection);
        Matrix4x4f flippedView;
        Matrix4x4f::Multiply(zFlip, view, flippedView);
        Matrix4x4f inverseFlippedView;
        Matrix4x4f::InvertFull(flippedView, inverseFlippedView);
        device.SetStereoMatrix(eye, StereoMatrixKind::DeviceProjection, projection);
        device.SetStereoMatrix(eye, StereoMatrixKind::View, view);
        device.SetStereoMatrix(eye, StereoMatrixKind::Kind16, projection);
        device.SetStereoMatrix(eye, StereoMatrixKind::Kind17, inverseProjection);
        device.SetStereoMatrix(eye, StereoMatrixKind::Kind4, flippedView);
        device.SetStereoMatrix(eye, StereoMatrixKind::Kind5, inverseFlippedView);

        Rectf eyeRect;
        // Without a manager or an eye viewport the matrices above are already set; only the
        // viewport step is skipped, and the loop goes on to the next eye.
        if (vr == nullptr || !vr->GetEyeViewport(eye, normalizedViewportRect, eyeRect))
            continue;
        const float width = float(vr->GetEyeTextureWidth());
        const float height = float(vr->GetEyeTextureHeight());
        // The eye rectangle is a fraction of the eye texture. With a texture 2000 wide, x 0.5 and
        // width 0.5 become pixel 1000 and 1000 pixels.
        RectInt viewport{RoundHalfUp(eyeRect.x * width), RoundHalfUp(eyeRect.y * height),
                         RoundHalfUp(eyeRect.width * width), RoundHalfUp(eyeRect.height * height)};
        // A camera that covers the whole eye texture draws each eye into its half of it.
        const RectInt pixels = GetRoundedPixelRect();
        if (float(pixels.width) == width && float(pixels.height) == height) {
            // For a texture of 2000 by 1000, eye 0 gets x 0 and eye 1 gets x 1000, each 1000 wide
            // and the full 1000 high.
            const int32_t half = RoundHalfUp(width / 2.0f);
            viewport = RectInt{eye * half, 0, half, RoundHalfUp(height)};
        }
        device.SetStereoViewport(eye, viewport);
    }
}

void Camera::ResetStereoKeywords(GraphicsDevice& device, GlobalShaderProperties& globals, uint32_t flags)
{
    // Clears only the keyword that the same flags enabled; called with different flags, it would
    // leave the other keyword on for later draws.
    if ((flags & CameraRenderFlag::SinglePassStereo) != 0) {
        device.SetStereoRenderingMode(0);
        globals.keywords.Disable(SinglePassStereoKeyword);
    } else if ((flags & CameraRenderFlag::StereoInstancing) != 0) {
        device.SetStereoRenderingMode(0);
        globals.keywords.Disable(StereoInstancingKeyword);
    }
}

// ======== The stereo render ========

void Camera::RenderEye(Camera& camera, CameraCullingResults& results, GlobalShaderProperties& globals,
                       const CameraTargetSetup& setup, uint32_t flags, void* /*userData*/)
{
    // Has the parameters RenderStereo passes to its per-eye routine, so it can serve as the plain
    // one: it forwards the prepared setup and needs no user data.
    camera.Render(results, globals, &setup, flags);
}

// Culls first, then draws, either both eyes in one pass or each eye through the routine. Matrices,
// viewport, aspect and target are changed along the way and put back at the end, so an early exit
// added after the first state change would have to undo them too.
void Camera::RenderStereo(uint32_t flags, uint32_t extraCullingFlags, EyeRenderRoutine routine, void* userData)
{
    VrManager* vr = GetVrManager();
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    if (vr == nullptr || globals == nullptr)
        return;

    stereoRendering = 1;
    CameraMatrixState savedMatrices;
    // Taken before any eye is loaded: LoadEyeMatrices starts every eye from this copy, and the end
    // of the render restores it.
    SaveMatrices(savedMatrices);
    const Rectf savedViewport = normalizedViewportRect;
    SaveTarget();

    const int32_t firstEye = GetFirstStereoEye();
    const int32_t endEye = GetEndStereoEye();
    const int32_t stereoMode = GetStereoMode();
    aspect = vr->GetAspect(normalizedViewportRect, firstEye, stereoMode);
    MarkProjectionDirty();
    // Marks the aspect as set by hand while the eyes are drawn. If something during an eye turns
    // the flag back on, the loop below recomputes the aspect after that eye.
    aspectFollowsViewport = 0;

    const bool combined = UsesCombinedStereoCulling();
    vr->BeginCamera(*this, combined);
    // One slot per eye. Combined culling fills only slot 0 and both eyes read it; otherwise eye 1
    // uses slot 1 even when it is the only eye drawn.
    CameraCullingResults results[2];
    if (combined) {
        Matrix4x4f view;
        Matrix4x4f projectionForCulling;
        float cullingValue = 0.0f;
        vr->GetCombinedCullingMatrices(*this, view, projectionForCulling, cullingValue);
        SetWorldToCameraMatrix(view);
        SetProjectionMatrix(projectionForCulling);
        Cull(results[0], extraCullingFlags | CullingFlag::CombinedStereo);
    } else {
        // Separate culling runs as ordinary per-eye culls, with the stereo state off, and it stays
        // off for the draws that follow.
        stereoRendering = 0;
        for (int32_t eye = firstEye; eye < endEye; ++eye) {
            LoadEyeMatrices(eye, savedMatrices);
            Cull(results[eye], extraCullingFlags);
        }
    }
    UpdateVelocity();

    // Single-pass needs both eyes. With singleRenderStereo the culling is combined but the range
    // is 0 to 1, so that case takes the loop below even when the stereo mode is nonzero.
    if (firstEye == 0 && endEye == 2 && combined && stereoMode != 0) {
        vr->BeginEye(*this, 0, stereoMode);
        LoadEyeMatrices(0, savedMatrices);
        CameraTargetSetup setup;
        GetTargetSetup(setup);
        const uint32_t stereoFlag =
            stereoMode == InstancingStereoMode ? CameraRenderFlag::StereoInstancing : CameraRenderFlag::SinglePassStereo;
        // This path calls Render directly; the caller's routine and userData are used only when
        // eyes are drawn one by one.
        Render(results[0], *globals, &setup, flags | stereoFlag);
        vr->EndEye(*this, 0);
    } else {
        for (int32_t eye = firstEye; eye < endEye; ++eye) {
            vr->BeginEye(*this, eye, 0);
            LoadEyeMatrices(eye, savedMatrices);
            CameraTargetSetup setup;
            setup.worldToCamera = GetWorldToCameraMatrix();
            setup.projection = GetProjectionMatrix();
            Matrix4x4f cameraToWorld;
            Matrix4x4f::InvertFull(setup.worldToCamera, cameraToWorld);
            // Elements 12 to 14 of the camera-to-world matrix are its translation, which is this
            // eye's position in the world.
            setup.position = Vector3f(cameraToWorld.data[12], cameraToWorld.data[13], cameraToWorld.data[14]);
            if (routine != nullptr)
                routine(*this, results[combined ? 0 : eye], *globals, setup, flags, userData);
            vr->EndEye(*this, eye);
            // Undone after each eye, so a viewport changed while drawing eye 0 does not carry over
            // into eye 1.
            normalizedViewportRect = savedViewport;
            if (aspectFollowsViewport != 0)
                ResetAspect();
        }
    }

    stereoRendering = 0;
    ClearRendererList(0);
    // Has to come before the current render target is set below, since that reads the target
    // texture this call puts back.
    RestoreTarget();
    vr->EndCamera(*this);
    SetCurrentRenderTarget(GetTargetTexture());
    ApplyRenderTarget();
    ShadowMapCache::Clear(*shadowMapCache);
    normalizedViewportRect = savedViewport;
    RestoreMatrices(savedMatrices);
    // Last on purpose: by now the target, viewport and matrices are the camera's own again, and
    // the aspect forced for the eyes is dropped.
    ResetAspect();
}
