#pragma once
// VRDevice: the engine's side of the one VR headset in use. Built on a copy of a provider
// record; Initialise lets the provider fill the interface table (VRDeviceInterface), through
// which the engine then drives the headset's frame protocol from the frame hooks (begin frame,
// fixed step, after late update, after the delayed calls, end of frame), answers the stereo
// cameras (eye views, projections, viewports, aspect, culling) and relays the graphics events
// it sends back to the provider.
//
// The VR manager (vr_manager.h) owns it (Label87) and keeps at most one. While a device is
// initialised its hooks and the graphics device's event receiver are installed; Shutdown takes
// them out again.
//
// Threads: everything runs on the main thread except OnGraphicsEvent, which the graphics
// device calls on its own thread in the order the events were sent (on this engine's devices
// that is the calling thread, at once). The events carry the frame counter and the viewport
// scale as values; nothing else is shared.

#include <cstdint>

#include "core/containers/core_string.h"
#include "math/matrix4x4.h"
#include "math/quaternion.h"
#include "math/rect.h"
#include "math/vector3.h"
#include "modules/vr/abi/vr_device_interface.h"
#include "modules/vr/abi/vr_provider_record.h"
#include "modules/vr/vr_splash.h"

class Camera;
class RenderTexture;
class Texture;
class VREyeTextures;
class VRTracking;

// Makes the splash of a device (Label87) in place of the built-in one; set by a provider.
using VRSplashFactory = VRSplash* (*)(VRDevice& device);

// The engine events of the interface's event entry.
enum class VREvent : int32_t {
    BeginFrame = 0,
    FixedStep = 1,
    TargetsHandedOver = 2,
    EndFrame = 3,
    FirstEyeViewportScale = 4,
    FirstEyeFrame = 5,
    EndFrameLast = 6,
    BeginCamera = 7,
    PreRender = 8,
    PostUpdate = 9,
    RenderingStarted = 10,
    RenderingStopped = 11,
    EyeTextureScaleChanged = 12,
    ShowDeviceViewChanged = 13,
    Recenter = 14,
    Shutdown = 15,
};

// The graphics events, sent through the graphics device and relayed to the interface's
// graphics-event entry.
enum class VRGraphicsEvent : int32_t {
    EndFrame = 0,
    EndEye = 1,
    PreRender = 2,
    PostUpdate = 3,
    StartRendering = 4,
    StopRendering = 5,
    PauseChange = 6,
    FirstEyeViewportScale = 7,
    FirstEyeFrame = 8,
    Shutdown = 9,
};

class VRDevice {
public:
    // The screen manager's mode while a device is initialised.
    static constexpr int32_t ScreenModeValue = 3;
    static constexpr int32_t StereoModeSaveTarget = 2;
    static constexpr int32_t StereoModeResetTarget = 1;
    static constexpr const char* HookFiller = "VRDevice";

    explicit VRDevice(const VRProviderRecord& provider);
    ~VRDevice();
    VRDevice(const VRDevice&) = delete;
    VRDevice& operator=(const VRDevice&) = delete;

    // ---- Lifecycle -----------------------------------------------------------------------------
    // False when the provider refuses; the caller then destroys the device.
    bool Initialise(bool enabled);
    void SetEnabled(bool enabled);
    void StartRendering();
    void StopRendering();
    void Shutdown();
    void OnQuit();
    void PollPresence();
    void UpdateFocus();
    bool AllowPauseChange(int32_t pauseState);
    void OnPause(bool paused);
    // The provider's audio endpoints go to the audio module unless the user forced a choice;
    // AudioDevicesChanged: either endpoint now differs from the one applied.
    void ApplyAudioDevices();
    bool AudioDevicesChanged() const;

    // ---- Frame protocol --------------------------------------------------------------------------
    void BeginFrame();
    void FixedStep();
    void PostUpdate();
    void PreRender();
    void EndFrame();
    void BeginCamera(Camera& camera, bool flag);
    void SetupEye(Camera& camera, int32_t eye, int32_t mode);
    void EndEye(Camera& camera, int32_t eye);
    // The mirror of the eyes in the window, after a camera rendered to the headset.
    void FinishCamera(Camera& camera);
    // Masks what the lenses never show, before a camera renders the whole eye (a rect of
    // (0, 0, s, s) at the viewport scale s): the provider's own mask, then its mesh per eye.
    void DrawOcclusionMesh(const Rectf& rect);
    void OnGraphicsEvent(int32_t code, intptr_t data);

    // ---- Eye textures the headset takes -----------------------------------------------------------
    // A texture's native resource exists; nativeHandle is the back end's name for it (a GL
    // texture name on OpenGL, never an address). A ring texture is reported through the
    // interface's eye-texture-created entry; any other texture is not the headset's. Our back ends
    // make the resource inside RenderTexture::Create and have no value of their own to add, so
    // the device reports its ring textures itself right after creating them (backEndValue 0).
    void OnEyeTextureCreated(int32_t backEndValue, const RenderTexture& texture, uintptr_t nativeHandle);
    // A ring texture is about to go; true when the provider keeps its native resource (which only
    // back ends this engine does not build act on).
    bool OnEyeTextureReleased(const RenderTexture& texture);

    // ---- Script-facing setters -------------------------------------------------------------------
    void SetEyeTextureScale(float scale);
    void SetViewportScale(float scale);
    void SetShowDeviceView(bool show);
    void Recenter();
    void RequestEyeTextureRebuild() { eyeTextureScaleChanged = 1; }

    // ---- Queries ---------------------------------------------------------------------------------
    bool IsActive() const { return rendering != 0; }
    bool IsEnabled() const { return enabled != 0; }
    bool IsPresent() const { return present != 0; }
    bool ReloadsWhenPresent() const { return reloadWhenPresent != 0; }
    bool ClearPending() const { return clearPending != 0; }
    bool ShowsDeviceView() const { return showDeviceView != 0; }
    bool EyeTextureRebuildPending() const { return eyeTextureScaleChanged != 0; }
    bool PacesFrames() const { return IsActive() && deviceInterface.enginePacesFrames == 0; }
    bool RunsInBackground() const { return IsActive() && deviceInterface.idleQuery != nullptr; }
    bool WantsSplash() const { return IsActive() && provider.flagB != 0; }
    bool KeepsFocus() const { return IsActive() && deviceInterface.keepFocusQuery != nullptr && deviceInterface.keepFocusQuery() != 0; }
    bool SuppliesFieldOfView() const { return IsActive() && deviceInterface.suppliesFieldOfView != 0; }
    float GetFieldOfView() const { return IsActive() ? deviceInterface.fieldOfView : 0.0f; }
    bool HasFixedStereoSeparation() const { return IsActive() && deviceInterface.tracking != 0; }
    float GetStereoSeparation() const { return IsActive() ? FixedStereoSeparation() : 0.0f; }
    float GetEyeTextureScale() const { return eyeTextureScale; }
    float GetViewportScale() const { return viewportScale; }
    uint32_t GetFrameCounter() const { return frameCounter; }
    int32_t GetCurrentEye() const { return currentEye; }
    int32_t GetSavedScreenMode() const { return savedScreenMode; }
    int32_t GetEyeTextureWidth() const;
    int32_t GetEyeTextureHeight() const;
    CoreString GetDeviceName() const { return CoreString(provider.name); }
    CoreString GetModel() const;
    const VRProviderRecord& GetProvider() const { return provider; }
    VRDeviceInterface& GetInterface() { return deviceInterface; }
    const VRDeviceInterface& GetInterface() const { return deviceInterface; }
    // Null until the first start that makes eye textures.
    const VREyeTextures* GetEyeTextures() const { return eyeTextures; }
    // Made by Initialise when the interface asks for tracking, else null.
    VRTracking* GetTracking() const { return tracking; }

    // ---- Splash ----------------------------------------------------------------------------------
    // Unless a splash exists: the factory's splash, else the built-in one.
    void StartSplash();
    // Steps the splash; destroys it once it reports the end.
    void StepSplash();
    // Whether the headset shows the splash image itself as a layer; false while not active.
    // The headset gets the texture's native handle (a GL texture name), never its address.
    bool PlaceSplash(const Texture& texture, const float* position, const float* size);
    void EndSplash();
    void DestroySplash();
    VRSplash* GetSplash() const { return splash; }
    void SetSplashFactory(VRSplashFactory factory) { splashFactory = factory; }
    void SetSplashFollowCallback(VRSplashFollowCallback callback) { splashFollowCallback = callback; }

    // ---- Tracking --------------------------------------------------------------------------------
    // A node type's pose (VRNodeType); zero and identity while not active or without tracking.
    Vector3f GetNodePosition(int32_t nodeType) const;
    Quaternionf GetNodeRotation(int32_t nodeType) const;
    // The camera's transform is tracked from now on, or put back and no longer tracked.
    void OnCameraEnabled(Camera& camera);
    void OnCameraDisabled(Camera& camera);
    // The nodes read anew; then, in an active frame, every stereo camera that renders to the
    // headset takes the centre eye's pose over the pose it had when tracking began.
    void UpdateTrackedCameras();
    // Every tracked transform gets its saved pose back (a scene load, rendering starting or
    // stopping).
    void RestoreTrackedTransforms();

    // ---- Stereo camera answers -------------------------------------------------------------------
    void GetEyeViewMatrix(Matrix4x4f& out, Camera& camera, int32_t eye);
    void GetEyeProjectionMatrix(Matrix4x4f& out, Camera& camera, int32_t eye);
    void GetCullingMatrices(Camera& camera, Matrix4x4f& outView, Matrix4x4f& outProjection, float& outSeparation);
    // Whether the project's stereo path draws both eyes into one double-wide target; then out is
    // the eye's half of it at the viewport scale.
    bool GetEyeViewport(int32_t eye, const Rectf& rect, Rectf& out) const;
    float GetEyeAspect(const Rectf& rect, int32_t eye, int32_t mode) const;
    // The normalized viewport a camera of that rect renders an eye at.
    Rectf EyeViewportOfRect(const Rectf& rect, int32_t eye, int32_t mode) const;

    // ---- Arithmetic the answers share (pure, for their callers and tests) ------------------------
    static int32_t ScaledSize(int32_t size, float scale);
    // The camera's world-to-camera matrix for an eye without tracking: eye 2 as it is, eyes 0
    // and 1 moved half the separation to their side (swapped when swap is set).
    static Matrix4x4f EyeViewWithoutTracking(const Matrix4x4f& worldToCamera, int32_t eye, float separation, bool swap);
    // How far the culling eye steps back so that its frustum holds both eyes'.
    static float CullingStepBack(float separation, float fieldOfViewDegrees);
    static float FixedStereoSeparation();

    // The frame entries installed while a device is initialised, each calling the current
    // device, and the graphics device's event receiver, which relays to it. Shutdown takes the
    // receiver out last, after its own graphics events.
    static void InstallFrameEntries();
    static void RemoveFrameEntries();
    static void RemoveGraphicsEventRelay();

private:
    void SendEvent(VREvent type, uint32_t value) const;
    void SendGraphicsEvent(VRGraphicsEvent code, intptr_t data) const;
    // Events 4 and 5 and graphics events 7 and 8, once per frame, before the first eye.
    void AnnounceFirstEye();
    bool CreateEyeTextures();
    void ReleaseEyeTextures();
    // Every ring texture through OnEyeTextureCreated, or through OnEyeTextureReleased.
    void AnnounceRingTextures(bool created);
    void ResetActiveRenderTarget() const;
    void ClearScreen() const;
    bool IsProviderPresent() const;
    bool UsesDoubleWideTexture() const;

    VRProviderRecord provider;
    VRDeviceInterface deviceInterface;
    VREyeTextures* eyeTextures = nullptr;
    VRTracking* tracking = nullptr;
    VRSplash* splash = nullptr;
    VRSplashFactory splashFactory = nullptr;
    VRSplashFollowCallback splashFollowCallback = nullptr;
    int32_t savedScreenMode = 0;
    uint8_t enabled = 0;
    uint8_t present = 0;
    uint8_t reloadWhenPresent = 0;
    uint8_t rendering = 0;
    uint8_t eyeTexturesInUse = 1;
    uint8_t clearPending = 0;
    uint8_t showDeviceView = 1;
    uint8_t eyeTextureScaleChanged = 0;
    float eyeTextureScale = 1.0f;
    float viewportScale = 1.0f;
    int32_t currentEye = -1;
    uint32_t frameCounter = 0;
    // The render target active after late update in stereo mode 2, by instance id (0 the back
    // buffer): a script may destroy a texture before the end of the frame.
    int32_t savedTargetId = 0;
    uint8_t savedTargetValid = 0;
    uint8_t pausedByDevice = 0;
    uint8_t firstEyePending = 1;
    uint8_t audioOutputId[16] = {};
    uint8_t audioInputId[16] = {};
};
