#pragma once
// VRManager: decides which VR device the engine renders to. The project's build configuration
// lists VR device names in order (the command line's device option replaces the list); each
// name selects a registered provider (vr_provider_registry.h). The manager walks the list,
// makes a VRDevice for the first provider that exists and accepts, and keeps it as the current
// device. Scripts may ask for another list; the manager performs it on the next frame. It
// renders nothing itself: it creates, replaces and destroys the current device, forwards engine
// events to it, and answers the renderer's and the runtime's VR questions through it (the
// VrManager roles), each with the no-device answer while there is none.
//
// One instance (Label87), made by the module's initialise callback and kept in GetVrManager;
// the current device is VRManager::GetCurrentDevice. Main thread only.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/services/vr_manager.h"
#include "core/text/string_utilities.h"

class LoadQueue;
class VRDevice;

class VRManager final : public VrManager {
public:
    static constexpr const char* HookFiller = "VRManager";

    VRManager();
    ~VRManager() override;

    // ---- Module callbacks ----------------------------------------------------------------------
    // The module's static initialiser: its initialise and shut-down callbacks.
    static void StaticInit();
    // Initialise: the manager, its listeners and hook, the provider interface. Shut-down: the
    // device, the manager and the provider list.
    static void Create();
    static void Destroy();
    static VRManager* Instance();
    static VRDevice* GetCurrentDevice();

    // ---- Selection -------------------------------------------------------------------------------
    // The project's names, the command line's when its option has a value, or the none-device
    // name alone when the project names none.
    static CoreStringVector BuildDeviceList();
    static CoreString FirstConfiguredName();
    void LoadFromList(const CoreStringVector& names, bool start);
    // Stored for the next frame; nothing without a manager.
    static void RequestLoad(const CoreStringVector& names, bool enable);
    void DestroyCurrentDevice();
    bool IsLoadPending() const { return loadPending != 0; }
    bool IsLoaded() const { return loaded != 0; }
    const CoreString& GetLoadedName() const { return loadedName; }

    // ---- Listeners and the hook --------------------------------------------------------------
    static void Update();
    static void InitialiseDevices();
    static void EnsureDeviceLoaded();
    static void OnQuitAccepted();
    static void OnTeardown();
    static void OnFocusChanged(bool paused);
    static void OnAudioConfigurationChanged(bool deviceChanged);
    // GlobalCallbacks list 5: a scene's objects join the world (mode 0 replaces the scenes).
    static void OnSceneIntegrating(int32_t sceneHandle, LoadQueue* queue, int32_t mode);
    // The runtime's display reconfiguration slot and the provider interface's entry 1.
    static void RequestEyeTextureRebuildOfCurrentDevice();

    // ---- VrManager roles ---------------------------------------------------------------------
    bool IsDeviceActive() const override;
    bool ShouldRenderStereo() override { return IsDeviceActive(); }
    int32_t GetEyeTextureWidth() const override;
    int32_t GetEyeTextureHeight() const override;
    void RegisterCamera(Camera& camera) override;
    void UnregisterCamera(Camera& camera) override;
    CoreString GetDeviceName() const override;
    CoreString GetDeviceModel() const override;
    void GetEyeViewMatrix(Matrix4x4f& out, Camera& camera, int32_t eye) override;
    void GetEyeProjectionMatrix(Matrix4x4f& out, Camera& camera, int32_t eye) override;
    void GetCombinedCullingMatrices(Camera& camera, Matrix4x4f& outView, Matrix4x4f& outProjection,
                                    float& outValue) override;
    float GetAspect(const Rectf& viewport, int32_t firstEye, int32_t stereoMode) override;
    void BeginCamera(Camera& camera, bool combined) override;
    void BeginEye(Camera& camera, int32_t eye, int32_t stereoMode) override;
    void EndEye(Camera& camera, int32_t eye) override;
    void EndCamera(Camera& camera) override;
    bool GetEyeViewport(int32_t eye, const Rectf& cameraViewport, Rectf& out) override;
    bool HasFieldOfView() const override;
    float GetFieldOfView() const override;
    bool HasStereoSeparation() const override;
    float GetStereoSeparation() const override;
    bool OverridesFrameRate() const override;
    bool AcceptsStateChange(int32_t newState) override;
    bool OverridesRunInBackground() const override;
    void OnApplicationPaused(bool paused) override;
    // The device's splash shows the first scene's load: it takes the load over, and the
    // engine's own splash screen ends at once.
    bool TakesOverFirstScene() override;
    void StartFirstSceneTakeover() override;
    bool ShouldSkipSplashScreen() const override;

private:
    static void RegisterNativeCalls();
    static void ModuleInitialise();
    static void ModuleShutdown();
    static void KeepFocusOrUpdate(VRDevice& device);
    // Initialise with enabled = (no request pending) or (enable after load).
    bool InitialiseCurrent();

    uint8_t loadPending = 0;
    uint8_t enableAfterLoad = 0;
    CoreStringVector requestedNames;
    CoreString loadedName;
    uint8_t loaded = 0;
};
