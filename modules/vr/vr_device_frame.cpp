// The VR device's frame protocol: the hooks it installs, the engine and graphics events it
// sends through them, and the relay of graphics events back to the provider.

#include "graphics/device_event_receiver.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/render_texture.h"
#include "modules/vr/vr_device.h"
#include "modules/vr/vr_eye_textures.h"
#include "modules/vr/vr_manager.h"
#include "modules/vr/vr_tracking.h"
#include "objects/instance_id_map.h"
#include "render/camera/camera.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"

namespace {

// Each entry reaches the device that is current when it runs: the manager may replace it
// between two hooks of one frame.
void CallBeginFrame()
{
    // The frame-active flag holds back only this hook and the fixed step. The other three entries
    // test just for a device, so a frame that has begun still gets its PostUpdate, PreRender and
    // EndFrame if the flag drops midway.
    if (VRDevice* device = VRManager::GetCurrentDevice(); device != nullptr && GetFrameActiveFlag())
        device->BeginFrame();
}
void CallFixedStep()
{
    if (VRDevice* device = VRManager::GetCurrentDevice(); device != nullptr && GetFrameActiveFlag())
        device->FixedStep();
}
void CallPostUpdate()
{
    if (VRDevice* device = VRManager::GetCurrentDevice())
        device->PostUpdate();
}
void CallPreRender()
{
    if (VRDevice* device = VRManager::GetCurrentDevice())
        device->PreRender();
}
void CallEndFrame()
{
    if (VRDevice* device = VRManager::GetCurrentDevice())
        device->EndFrame();
}
void RelayGraphicsEvent(int32_t code, intptr_t value)
{
    if (VRDevice* device = VRManager::GetCurrentDevice())
        device->OnGraphicsEvent(code, value);
}

// Event values travel as integers, so a float is sent as its bit pattern and not as a rounded
// number: 1.0f becomes 0x3F800000. The receiver has to turn the bits back into a float.
uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    static_assert(sizeof(bits) == sizeof(value));
    __builtin_memcpy(&bits, &value, sizeof(bits));
    return bits;
}

}  // namespace

// All five hooks are filled under the same HookFiller, which lets RemoveFrameEntries clear them in
// one call. The graphics event receiver is not in that table, so RemoveGraphicsEventRelay has to
// undo it separately.
void VRDevice::InstallFrameEntries()
{
    FrameHookTable& hooks = FrameHookTable::Get();
    hooks.FillHook(FrameHookSlot::VRDeviceFixedStep, &CallFixedStep, HookFiller);
    hooks.FillHook(FrameHookSlot::VRDevice, &CallBeginFrame, HookFiller);
    hooks.FillHook(FrameHookSlot::VRAfterLateUpdate, &CallPostUpdate, HookFiller);
    hooks.FillHook(FrameHookSlot::VRAfterDelayedCalls, &CallPreRender, HookFiller);
    hooks.FillHook(FrameHookSlot::VREndOfFrame, &CallEndFrame, HookFiller);
    SetDeviceEventReceiver(&RelayGraphicsEvent);
}

void VRDevice::RemoveFrameEntries() { FrameHookTable::Get().ClearHooksOf(HookFiller); }

void VRDevice::RemoveGraphicsEventRelay()
{
    // The receiver is reset only while it is still this relay; one that other code has set since
    // then stays in place.
    if (GetDeviceEventReceiver() == &RelayGraphicsEvent)
        SetDeviceEventReceiver(nullptr);
}

// ---- Sending -----------------------------------------------------------------------------------

void VRDevice::SendEvent(VREvent type, uint32_t value) const
{
    if (deviceInterface.event != nullptr)
        deviceInterface.event(static_cast<int32_t>(type), value);
}

void VRDevice::SendGraphicsEvent(VRGraphicsEvent code, intptr_t data) const
{
    // The pair comes back through RelayGraphicsEvent to OnGraphicsEvent, unlike SendEvent, which
    // calls the provider at once. With no main graphics device the event is dropped.
    if (GraphicsDevice* device = GetMainGraphicsDevice())
        device->SendDeviceEvent(static_cast<int32_t>(code), data);
}

// Graphics kinds 2 and 18 would flush their API here; this engine's devices have nothing to
// flush, so the event goes straight to the provider.
void VRDevice::OnGraphicsEvent(int32_t code, intptr_t data)
{
    // The cast keeps the low 32 bits of data, which is enough for the float bits that
    // AnnounceFirstEye sends.
    if (deviceInterface.graphicsEvent != nullptr)
        deviceInterface.graphicsEvent(code, static_cast<uint32_t>(data));
}

// ---- Frame hooks -------------------------------------------------------------------------------

void VRDevice::BeginFrame()
{
    if (!IsActive())
        return;
    SendEvent(VREvent::BeginFrame, frameCounter);
    UpdateTrackedCameras();
    if (tracking != nullptr)
        tracking->PollControllers();
    if (AudioDevicesChanged())
        ApplyAudioDevices();
}

void VRDevice::FixedStep()
{
    if (IsActive())
        SendEvent(VREvent::FixedStep, 0);
}

void VRDevice::PostUpdate()
{
    if (!IsActive())
        return;
    SendGraphicsEvent(VRGraphicsEvent::PostUpdate, frameCounter);
    SendEvent(VREvent::PostUpdate, frameCounter);
    if (deviceInterface.stereoMode == StereoModeSaveTarget && HasGraphicsDevice()) {
        // The target is kept by instance id and not by pointer, so EndFrame can find out that it
        // was destroyed in between. Id 0 records that no render texture was active, and
        // savedTargetValid tells that case from nothing having been saved.
        savedTargetId = NativeObject::InstanceIdOrZero(RenderTexture::GetActive(0));
        savedTargetValid = 1;
    }
    // The counter moves on only after both PostUpdate events. Starting from 7, BeginFrame and
    // PostUpdate carry 7, while PreRender, the first eye and EndFrame carry 8, as does the next
    // BeginFrame.
    ++frameCounter;
}

void VRDevice::PreRender()
{
    if (!IsActive())
        return;
    if (eyeTextures != nullptr)
        eyeTextures->CopyForSubmit();
    SendGraphicsEvent(VRGraphicsEvent::PreRender, frameCounter);
    if (deviceInterface.stereoMode == StereoModeResetTarget) {
        ResetActiveRenderTarget();
        SendEvent(VREvent::TargetsHandedOver, 0);
    }
    SendEvent(VREvent::PreRender, frameCounter);
    // From here until AnnounceFirstEye runs, SetViewportScale accepts a new scale; the flag also
    // lets the first eye be announced once per PreRender.
    firstEyePending = 1;
}

void VRDevice::EndFrame()
{
    if (!IsActive())
        return;
    // SetShowDeviceView asks for this clear, which waits for the end of the frame.
    if (clearPending != 0) {
        ClearScreen();
        clearPending = 0;
    }
    if (deviceInterface.stereoMode == StereoModeSaveTarget) {
        if (savedTargetValid != 0) {
            RenderTexture* saved = nullptr;
            if (const InstanceIdMap* map = InstanceIdMap::Get(); map != nullptr && savedTargetId != 0)
                saved = static_cast<RenderTexture*>(map->Find(savedTargetId));
            // Id 0 makes no render texture active again, and an id that still resolves makes that
            // texture active. An id whose texture is gone leaves the current target as it is.
            if (savedTargetId == 0 || saved != nullptr)
                RenderTexture::SetActive(saved, 0, -1, 0, 0);
            savedTargetValid = 0;
        }
        SendEvent(VREvent::TargetsHandedOver, 0);
    }
    SendGraphicsEvent(VRGraphicsEvent::EndFrame, frameCounter);
    SendEvent(VREvent::EndFrame, frameCounter);
    // A new eye texture scale takes effect here, after the EndFrame events, so the textures are
    // not replaced while the frame still renders into them. The flag is cleared even when creation
    // fails: rendering stops then, and the next frame does not try again.
    if (eyeTextureScaleChanged != 0) {
        if (eyeTexturesInUse != 0) {
            ReleaseEyeTextures();
            if (!CreateEyeTextures())
                StopRendering();
        }
        eyeTextureScaleChanged = 0;
    }
    // The set is chosen after any rebuild, with the counter that PostUpdate has already moved on.
    if (eyeTextures != nullptr)
        eyeTextures->SelectSet(frameCounter);
    UpdateTrackedCameras();
    SendEvent(VREvent::EndFrameLast, 0);
}

// ---- Cameras -----------------------------------------------------------------------------------

void VRDevice::AnnounceFirstEye()
{
    // BeginCamera and SetupEye both call this, and whichever comes first after PreRender sends the
    // events; later calls in the frame do nothing.
    if (firstEyePending == 0)
        return;
    SendEvent(VREvent::FirstEyeViewportScale, FloatBits(viewportScale));
    SendEvent(VREvent::FirstEyeFrame, frameCounter);
    SendGraphicsEvent(VRGraphicsEvent::FirstEyeViewportScale, FloatBits(viewportScale));
    SendGraphicsEvent(VRGraphicsEvent::FirstEyeFrame, frameCounter);
    firstEyePending = 0;
}

// The cameras begin their stereo render before their first eye; the first eye's announcement
// goes first so that the headset knows the frame's viewport scale for every camera of it.
void VRDevice::BeginCamera(Camera& /*camera*/, bool flag)
{
    if (!IsActive())
        return;
    AnnounceFirstEye();
    SendEvent(VREvent::BeginCamera, flag ? 1 : 0);
}

void VRDevice::SetupEye(Camera& camera, int32_t eye, int32_t mode)
{
    if (!IsActive())
        return;
    AnnounceFirstEye();
    // DrawOcclusionMesh reads this to know which eye to mask and draws nothing while it is
    // negative, the value EndEye puts back.
    currentEye = eye;
    if (deviceInterface.textureSetCount > 0 && eyeTextures != nullptr)
        camera.SetTargetTexture(eyeTextures->EyeTexture(eye));
    // The camera's own rect is replaced by the eye's part of the target. With separate textures,
    // no fixed viewport and viewport scale 0.5, a full rect becomes 0, 0, 0.5, 0.5.
    camera.SetNormalizedViewportRect(EyeViewportOfRect(camera.GetNormalizedViewportRect(), eye, mode));
}

void VRDevice::EndEye(Camera& /*camera*/, int32_t eye)
{
    if (!IsActive())
        return;
    currentEye = -1;
    SendGraphicsEvent(VRGraphicsEvent::EndEye, eye);
}

void VRDevice::FinishCamera(Camera& /*camera*/)
{
    if (!IsActive() || eyeTextures == nullptr || showDeviceView == 0 || deviceInterface.mirrorMode == 0)
        return;
    const float* crop = deviceInterface.mirrorCrop;
    // The crop is read as x, y, width and height; without one the whole eye is mirrored.
    const Rectf rect = deviceInterface.useMirrorCrop != 0 ? Rectf(crop[0], crop[1], crop[2], crop[3])
                                                          : Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    eyeTextures->DrawMirror(deviceInterface.mirrorMode, rect, viewportScale, nullptr);
}
