#pragma once
// VrManager: what the renderer asks of the VR module, reached through GetVrManager (null
// while no VR module is installed). Only the operations the cameras and their registry use:
// whether a device is active and stereo rendering goes ahead this frame, the eye texture size
// the cameras take as their target size in eye mode, the cameras it follows (those with a
// non-zero target eye mask), whether the start-up splash is skipped, and what a stereo render
// asks of it: each eye's view and projection, the one view and projection that culls both
// eyes, the aspect, the brackets around the camera and each eye, the eyes' viewports, the
// device's own field of view and separation, and the depth pass's viewport. Eyes are 0 and 1.
// Main thread.

#include <cstdint>

#include "core/containers/core_string.h"

class Camera;
struct Matrix4x4f;
struct Rectf;

class VrManager {
public:
    virtual ~VrManager() = default;
    virtual bool IsDeviceActive() const = 0;
    // Whether stereo cameras render this frame; a false answer skips them.
    virtual bool ShouldRenderStereo() = 0;
    virtual int32_t GetEyeTextureWidth() const = 0;
    virtual int32_t GetEyeTextureHeight() const = 0;
    virtual void RegisterCamera(Camera& camera) = 0;
    virtual void UnregisterCamera(Camera& camera) = 0;
    // True while the headset's targets must stay single-sampled; back ends then ask for none.
    virtual bool RulesOutMultisampling() const { return false; }
    // The active device's name and model, for the reports that describe the machine; empty
    // while the module knows none.
    virtual CoreString GetDeviceName() const { return CoreString(); }
    virtual CoreString GetDeviceModel() const { return CoreString(); }
    // True when the headset shows a splash of its own and the engine's is to end at once.
    virtual bool ShouldSkipSplashScreen() const { return false; }

    // ---- What the application runtime asks ---------------------------------------------------
    // True when the headset paces the frames: the frame loop sets no frame-rate limit of its own.
    virtual bool OverridesFrameRate() const { return false; }
    // False refuses a change of the application state (0 running, 1 paused, 2 interrupted).
    virtual bool AcceptsStateChange(int32_t newState) { (void)newState; return true; }
    // True keeps the application running without window focus, whatever the project says.
    virtual bool OverridesRunInBackground() const { return false; }
    // True when the module shows the first scene's load itself (its splash); it then starts it
    // with StartFirstSceneTakeover, and the runtime loads nothing on its own.
    virtual bool TakesOverFirstScene() { return false; }
    virtual void StartFirstSceneTakeover() {}
    // The application paused (true) or resumed.
    virtual void OnApplicationPaused(bool paused) { (void)paused; }

    // ---- Stereo rendering ---------------------------------------------------------------
    virtual void GetEyeViewMatrix(Matrix4x4f& out, Camera& camera, int32_t eye) = 0;
    virtual void GetEyeProjectionMatrix(Matrix4x4f& out, Camera& camera, int32_t eye) = 0;
    // One view and projection whose frustum holds both eyes', and the device's culling value
    // beside them (the renderer does not read it).
    virtual void GetCombinedCullingMatrices(Camera& camera, Matrix4x4f& outView, Matrix4x4f& outProjection,
                                            float& outValue) = 0;
    // The aspect a stereo camera of that normalized viewport renders at, from its first eye
    // and in its stereo mode.
    virtual float GetAspect(const Rectf& viewport, int32_t firstEye, int32_t stereoMode) = 0;
    // Brackets around a stereo camera's render (combined: one cull serves both eyes) and
    // around each eye's (stereo mode 0 for a render per eye).
    virtual void BeginCamera(Camera& /*camera*/, bool /*combined*/) {}
    virtual void BeginEye(Camera& /*camera*/, int32_t /*eye*/, int32_t /*stereoMode*/) {}
    virtual void EndEye(Camera& /*camera*/, int32_t /*eye*/) {}
    virtual void EndCamera(Camera& /*camera*/) {}
    // The eye's normalized rect in the eye texture for the camera's normalized viewport; false
    // when the device places no eye there.
    virtual bool GetEyeViewport(int32_t /*eye*/, const Rectf& /*cameraViewport*/, Rectf& /*out*/) { return false; }
    virtual bool HasFieldOfView() const { return false; }
    virtual float GetFieldOfView() const { return 0.0f; }
    virtual bool HasStereoSeparation() const { return false; }
    virtual float GetStereoSeparation() const { return 0.0f; }
    // The normalized viewport of the camera whose depth pass comes next.
    virtual void SetDepthPassViewportHint(const Rectf& /*viewport*/) {}
};
