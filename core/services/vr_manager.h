#pragma once
// VrManager: what the renderer asks of the VR module, reached through GetVrManager (null
// while no VR module is installed). Only the operations the cameras and their registry use:
// whether a device is active and stereo rendering goes ahead this frame, the eye texture size
// the cameras take as their target size in eye mode, the cameras it follows (those with a
// non-zero target eye mask), and whether the start-up splash is skipped. Main thread.

#include <cstdint>

#include "core/containers/core_string.h"

class Camera;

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
};
