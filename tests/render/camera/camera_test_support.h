#pragma once
// Cameras on entities of their own, a VR manager fake with fixed answers that records the
// cameras it is told about, the headless screen (1280 x 720) for the cameras' target size, and
// the registry emptied around each test.

#include <vector>

#include "core/services/module_interface_slots.h"
#include "core/services/vr_manager.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/screen_manager.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "tests/render/render_test_support.h"

class FakeVrManager : public VrManager {
public:
    bool IsDeviceActive() const override { return deviceActive; }
    bool ShouldRenderStereo() override { return stereoProceeds; }
    int32_t GetEyeTextureWidth() const override { return 640; }
    int32_t GetEyeTextureHeight() const override { return 480; }
    void RegisterCamera(Camera& camera) override { registered.push_back(camera.GetInstanceId()); }
    void UnregisterCamera(Camera& camera) override { unregistered.push_back(camera.GetInstanceId()); }

    bool deviceActive = true;
    bool stereoProceeds = true;
    std::vector<int32_t> registered;
    std::vector<int32_t> unregistered;
};

class CameraTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        ownsScreen = ScreenManager::Get() == nullptr;
        ScreenManager::Create();
        GetCameraRegistry()->Clear();
    }
    void TearDown() override
    {
        SetVrManager(nullptr);
        GetCameraRegistry()->Clear();
        RenderTest::TearDown();
        if (ownsScreen)
            ScreenManager::Destroy();
    }

    bool ownsScreen = false;

    // An active entity with a reset transform and a reset camera at the depth; the camera
    // joins the registry as it joins the entity, unless enabled is false.
    static Camera* MakeEntityCamera(float depth = 0.0f, bool enabled = true)
    {
        Entity* entity = Produce<Entity>();
        entity->SetActive(true);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        Camera* camera = Produce<Camera>();
        camera->Reset();
        camera->SetDepth(depth);
        if (!enabled)
            camera->SetEnabled(false);
        entity->AddComponentInternal(camera);
        return camera;
    }
};
