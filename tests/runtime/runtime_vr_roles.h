#pragma once
// A VR manager for the runtime's tests: fixed answers to the roles the application runtime
// asks (frame pacing, state changes, run in background, the first scene), a log of what it is
// told, and the renderer's roles answered as a manager without a device would.

#include <string>
#include <vector>

#include "core/services/module_interface_slots.h"
#include "core/services/vr_manager.h"
#include "math/matrix4x4.h"

class RuntimeVrRoles : public VrManager {
public:
    RuntimeVrRoles() { SetVrManager(this); }
    ~RuntimeVrRoles() override { SetVrManager(nullptr); }

    bool IsDeviceActive() const override { return false; }
    bool ShouldRenderStereo() override { return false; }
    int32_t GetEyeTextureWidth() const override { return 0; }
    int32_t GetEyeTextureHeight() const override { return 0; }
    void RegisterCamera(Camera&) override {}
    void UnregisterCamera(Camera&) override {}
    void GetEyeViewMatrix(Matrix4x4f& out, Camera&, int32_t) override { out = Matrix4x4f(); }
    void GetEyeProjectionMatrix(Matrix4x4f& out, Camera&, int32_t) override { out = Matrix4x4f(); }
    void GetCombinedCullingMatrices(Camera&, Matrix4x4f& view, Matrix4x4f& projection, float& value) override
    {
        view = Matrix4x4f();
        projection = Matrix4x4f();
        value = 0.0f;
    }
    float GetAspect(const Rectf&, int32_t, int32_t) override { return 1.0f; }

    bool OverridesFrameRate() const override { return pacesFrames; }
    bool AcceptsStateChange(int32_t newState) override
    {
        told.push_back("state " + std::to_string(newState));
        return acceptsStateChanges;
    }
    bool OverridesRunInBackground() const override { return runsInBackground; }
    bool TakesOverFirstScene() override { return takesOverFirstScene; }
    void StartFirstSceneTakeover() override { told.push_back("takeover"); }
    void OnApplicationPaused(bool paused) override { told.push_back(paused ? "paused" : "resumed"); }

    bool pacesFrames = false;
    bool acceptsStateChanges = true;
    bool runsInBackground = false;
    bool takesOverFirstScene = false;
    std::vector<std::string> told;
};
