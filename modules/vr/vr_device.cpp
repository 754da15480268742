/*
 * Runs the life of one VR device: initialising it through its provider, starting and stopping
 * rendering, following presence and idleness, and handling its splash and audio endpoints. Three
 * flags steer this: enabled is what the engine wants, present is what the provider last answered,
 * and rendering is set only when both held at the start. StartRendering and StopRendering are the
 * pair that the other lifecycle methods go through. Provider calls go through entries that may be
 * null, so each is tested first.
 */
#include "modules/vr/vr_device.h"

#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "core/text/format_string.h"
#include "core/threads/sleep.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "graphics/texture/screen_manager.h"
#include "graphics/texture/texture.h"
#include "modules/vr/vr_eye_textures.h"
#include "modules/vr/vr_manager.h"
#include "modules/vr/vr_settings.h"
#include "modules/vr/vr_tracking.h"
#include "runtime/application_lifecycle.h"
#include "runtime/project_settings.h"

namespace {

constexpr uint32_t ClearColourDepthStencil = 7;
constexpr double MillisecondsPerSecond = 1000.0;

// A nonzero explicit mode wins over the current one: explicit 0 with current 2 gives 2, explicit 1
// with current 2 gives 1.
int32_t ReadScreenMode()
{
    const ScreenManager* screen = ScreenManager::Get();
    if (screen == nullptr)
        return 0;
    return screen->GetExplicitModeValue() != 0 ? screen->GetExplicitModeValue() : screen->GetModeValue();
}

// A null id is stored as 16 zero bytes, so "no device" can be remembered and compared like any
// other id.
void CopyId(uint8_t (&to)[16], const void* from)
{
    if (from == nullptr)
        std::memset(to, 0, sizeof(to));
    else
        std::memcpy(to, from, sizeof(to));
}

bool DiffersFrom(const uint8_t (&remembered)[16], const void* id)
{
    uint8_t current[16];
    CopyId(current, id);
    return std::memcmp(current, remembered, sizeof(current)) != 0;
}

}  // namespace

// The zeroed interface makes each entry the provider does not fill null, which the methods here
// read as "not offered". The screen mode is read now because Initialise changes it and Shutdown
// puts this value back.
VRDevice::VRDevice(const VRProviderRecord& record) : provider(record)
{
    std::memset(&deviceInterface, 0, sizeof(deviceInterface));
    savedScreenMode = ReadScreenMode();
}

// Enough by itself only for a device whose Initialise was refused. It neither removes the frame
// entries nor restores the screen mode, so an initialised device needs Shutdown first; Shutdown
// nulls the pointers, so nothing is deleted twice.
VRDevice::~VRDevice()
{
    DestroySplash();
    if (eyeTextures != nullptr)
        DeleteLabelled(eyeTextures, Label87);
    if (tracking != nullptr)
        DeleteLabelled(tracking, Label87);
}

// ---- Lifecycle ---------------------------------------------------------------------------------

bool VRDevice::Initialise(bool enable)
{
    // A refusal leaves before any hook, audio device or screen mode is touched. A provider without
    // an initialise entry is accepted.
    if (provider.initialise != nullptr && provider.initialise(&deviceInterface) == 0)
        return false;
    // The provider's text may fill the field.
    deviceInterface.modelName[sizeof(deviceInterface.modelName) - 1] = '\0';
    // Only records the wish. Since enabled is then already 1, a following SetEnabled(true) returns
    // early, and rendering has to be started through StartRendering.
    enabled = enable ? 1 : 0;
    if (deviceInterface.tracking != 0 && tracking == nullptr)
        tracking = NewLabelled<VRTracking>(Label87, deviceInterface);
    InstallFrameEntries();
    ApplyAudioDevices();
    if (ScreenManager* screen = ScreenManager::Get();
        screen != nullptr && !(screen->GetExplicitModeValue() == ScreenModeValue && screen->GetModeValue() == ScreenModeValue))
        screen->SetModeValue(ScreenModeValue);
    return true;
}

void VRDevice::SetEnabled(bool enable)
{
    if ((enabled != 0) == enable)
        return;
    enabled = enable ? 1 : 0;
    if (enable)
        StartRendering();
    else
        StopRendering();
}

bool VRDevice::IsProviderPresent() const { return provider.isPresent != nullptr && provider.isPresent() != 0; }

// Refreshes presence and resets the view settings and frame counter even when the device is
// disabled or absent; only then does it decide whether to start.
void VRDevice::StartRendering()
{
    RestoreTrackedTransforms();
    present = IsProviderPresent() ? 1 : 0;
    showDeviceView = 1;
    SetEyeTextureScale(1.0f);
    SetViewportScale(1.0f);
    frameCounter = 0;
    if (enabled == 0 || present == 0)
        return;
    SendGraphicsEvent(VRGraphicsEvent::StartRendering, 0);
    ResetActiveRenderTarget();
    if (deviceInterface.deviceInfo != nullptr) {
        deviceInterface.deviceInfo(&deviceInterface);
        deviceInterface.modelName[sizeof(deviceInterface.modelName) - 1] = '\0';
    }
    const ProjectSettings* settings = GetProjectSettings();
    // Set after deviceInfo, which receives the whole table and could overwrite it. Both the
    // project's stereo path and the graphics capabilities must agree.
    if (settings != nullptr && settings->GetStereoRenderingPath() == 2 && GetGraphicsCaps().singlePassStereoMode == 2)
        deviceInterface.singleTexture = 1;
    SendEvent(VREvent::RenderingStarted, 0);
    const bool created = CreateEyeTextures();
    // Set before a failed creation is handled, because StopRendering sends its stop events only
    // while this is set; the start events already sent thus get their counterpart.
    rendering = 1;
    if (!created)
        StopRendering();
}

// May be called when nothing is rendering: the transforms and textures are still put back, but the
// provider gets no second stop event.
void VRDevice::StopRendering()
{
    RestoreTrackedTransforms();
    ReleaseEyeTextures();
    if (HasGraphicsDevice() && rendering != 0) {
        SendGraphicsEvent(VRGraphicsEvent::StopRendering, 0);
        ResetActiveRenderTarget();
        SendEvent(VREvent::RenderingStopped, 0);
        rendering = 0;
    }
    // UpdateFocus may have cleared this while idle. The next start makes its own textures, so the
    // flag must not still say they are missing.
    eyeTexturesInUse = 1;
}

void VRDevice::Shutdown()
{
    // The frame entries go first, so no frame hook reaches a device that is half taken down.
    RemoveFrameEntries();
    DestroySplash();
    // Comes before tracking and eyeTextures are deleted, as it restores tracked transforms and
    // releases the textures.
    StopRendering();
    if (HasGraphicsDevice()) {
        if (RenderTexturePool* pool = RenderTexturePool::Get())
            pool->AgeFreeList(0);
        if (deviceInterface.graphicsEvent != nullptr)
            SendGraphicsEvent(VRGraphicsEvent::Shutdown, 0);
        ResetActiveRenderTarget();
    }
    if (tracking != nullptr) {
        DeleteLabelled(tracking, Label87);
        tracking = nullptr;
    }
    if (eyeTextures != nullptr) {
        DeleteLabelled(eyeTextures, Label87);
        eyeTextures = nullptr;
    }
    SendEvent(VREvent::Shutdown, 0);
    if (ScreenManager* screen = ScreenManager::Get())
        screen->SetModeValue(savedScreenMode);
    if (AudioModuleInterface* audio = GetAudioModuleInterface())
        audio->OfferOutputDeviceId(nullptr);
    RemoveGraphicsEventRelay();
}

void VRDevice::OnQuit()
{
    if (IsActive())
        StopRendering();
}

// When a headset goes away, the model name is cleared, rendering stops and, if enabled, a reload
// is noted. When it returns, the manager is asked once to load this provider by name.
void VRDevice::PollPresence()
{
    if (deviceInterface.restartQuery != nullptr && deviceInterface.restartQuery() != 0) {
        StopRendering();
        StartRendering();
    }
    // Read after a possible restart, since StartRendering refreshes present itself.
    const uint8_t wasPresent = present;
    present = IsProviderPresent() ? 1 : 0;
    if (present != wasPresent) {
        if (present != 0 && deviceInterface.deviceInfo != nullptr) {
            deviceInterface.deviceInfo(&deviceInterface);
            deviceInterface.modelName[sizeof(deviceInterface.modelName) - 1] = '\0';
        } else if (present == 0) {
            std::memset(deviceInterface.modelName, 0, sizeof(deviceInterface.modelName));
        }
    }
    if (present == 0) {
        if (IsActive())
            StopRendering();
        if (enabled != 0)
            reloadWhenPresent = 1;
        return;
    }
    if (reloadWhenPresent != 0) {
        // Cleared before the request, so one return of the headset asks for one load.
        reloadWhenPresent = 0;
        CoreStringVector names;
        names.push_back(CoreString(provider.name));
        VRManager::RequestLoad(names, enabled != 0);
    }
}

// Handles an idle headset in one of two ways: a project that runs in the background only gives up
// its eye textures, while otherwise the whole application is paused until the headset is in use
// again.
void VRDevice::UpdateFocus()
{
    if (!RunsInBackground())
        return;
    // A running splash counts as use, so the device is not paused under it.
    const bool idle = splash == nullptr && deviceInterface.idleQuery != nullptr && deviceInterface.idleQuery() != 0;
    const ProjectSettings* settings = GetProjectSettings();
    if (settings != nullptr && settings->runInBackground != 0 && deviceInterface.pauseWhenIdle == 0) {
        if (idle && eyeTexturesInUse != 0) {
            ClearScreen();
            eyeTexturesInUse = 0;
            ReleaseEyeTextures();
        } else if (!idle && eyeTexturesInUse == 0) {
            CreateEyeTextures();
            eyeTexturesInUse = 1;
        }
        return;
    }
    if (pausedByDevice == 0 && idle) {
        pausedByDevice = 1;
        ChangeApplicationState(1, true);
    }
    // Also reached in the call that has just paused, which therefore goes straight on to the wait
    // below.
    if (pausedByDevice == 0)
        return;
    if (!idle) {
        // Sent while pausedByDevice is still set; AllowPauseChange then asks idleQuery again
        // before letting the resume through.
        ChangeApplicationState(0, true);
        pausedByDevice = 0;
    } else if (deviceInterface.idleWait != nullptr) {
        deviceInterface.idleWait();
    } else {
        // Keeps the paused loop from spinning when the provider has no wait of its own. The
        // division turns milliseconds into seconds: 20 would become 0.02.
        SleepSeconds(VRSettings::IdleSleepMilliseconds / MillisecondsPerSecond);
    }
}

// Blocks just one change: a resume (state 0) while the device itself holds the pause, no splash
// exists and the headset is still idle.
bool VRDevice::AllowPauseChange(int32_t pauseState)
{
    if (!IsActive() || !RunsInBackground() || pausedByDevice == 0 || pauseState != 0 || splash != nullptr)
        return true;
    const bool idle = deviceInterface.idleQuery != nullptr && deviceInterface.idleQuery() != 0;
    return !idle;
}

void VRDevice::OnPause(bool paused)
{
    SendGraphicsEvent(VRGraphicsEvent::PauseChange, paused ? 1 : 0);
    if (!paused && !HasGraphicsDevice())
        LogInfo("There is no graphics device to resume rendering to the VR headset with");
}

// ---- Splash ------------------------------------------------------------------------------------

void VRDevice::StartSplash()
{
    if (splash != nullptr)
        return;
    splash = splashFactory != nullptr ? splashFactory(*this)
                                      : NewLabelled<VRSplash>(Label87, *this, VRSplash::BuiltInParameters());
}

void VRDevice::StepSplash()
{
    if (splash != nullptr && !splash->Step(splashFollowCallback))
        DestroySplash();
}

bool VRDevice::PlaceSplash(const Texture& texture, const float* position, const float* size)
{
    return IsActive() && deviceInterface.placeSplash != nullptr &&
           deviceInterface.placeSplash(reinterpret_cast<void*>(texture.GetNativeTexturePtr()), position, size) != 0;
}

void VRDevice::EndSplash()
{
    if (IsActive() && deviceInterface.removeSplash != nullptr)
        deviceInterface.removeSplash();
}

void VRDevice::DestroySplash()
{
    // The member is cleared before the delete, so anything the splash's destructor reaches finds
    // no splash and cannot delete it again.
    VRSplash* closing = splash;
    splash = nullptr;
    if (closing != nullptr)
        DeleteLabelled(closing, Label87);
}

// ---- Audio -------------------------------------------------------------------------------------

void VRDevice::ApplyAudioDevices()
{
    AudioModuleInterface* audio = GetAudioModuleInterface();
    // A forced output choice skips the input endpoint as well.
    if (audio == nullptr || audio->IsOutputChoiceForced())
        return;
    if (provider.audioOutputId != nullptr) {
        const void* id = provider.audioOutputId();
        // The output id is remembered only when accepted, so after a refusal AudioDevicesChanged
        // still compares with the last accepted one. The input id is remembered regardless.
        if (audio->OfferOutputDeviceId(static_cast<const uint8_t*>(id)))
            CopyId(audioOutputId, id);
        else
            ReportAt("The audio output refused the VR headset's audio device", ReportMode::Error);
    }
    if (provider.audioInputId != nullptr) {
        const void* id = provider.audioInputId();
        audio->OfferInputDeviceId(static_cast<const uint8_t*>(id));
        CopyId(audioInputId, id);
    }
}

// Asks the provider anew on each call; an endpoint without an entry counts as unchanged.
bool VRDevice::AudioDevicesChanged() const
{
    return (provider.audioOutputId != nullptr && DiffersFrom(audioOutputId, provider.audioOutputId())) ||
           (provider.audioInputId != nullptr && DiffersFrom(audioInputId, provider.audioInputId()));
}

// ---- Helpers -----------------------------------------------------------------------------------

CoreString VRDevice::GetModel() const
{
    return CoreString(deviceInterface.modelName, strnlen(deviceInterface.modelName, sizeof(deviceInterface.modelName)));
}

void VRDevice::ClearScreen() const
{
    GraphicsDevice* device = GetRealGraphicsDevice();
    if (device == nullptr)
        return;
    const ColorRGBAf black{0.0f, 0.0f, 0.0f, 0.0f};
    device->Clear(ClearColourDepthStencil, &black, 1.0f, 0);
}

// Sets the target that is already active once more. It follows graphics events sent to the
// provider, whose handler may have bound targets of its own.
void VRDevice::ResetActiveRenderTarget() const
{
    if (!HasGraphicsDevice())
        return;
    RenderTexture::SetActive(RenderTexture::GetActive(0), 0, -1, 0, 0);
}
