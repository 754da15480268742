#pragma once
// Cameras on entities of their own, a VR manager fake with fixed answers (eye matrices, eye
// texture size, field of view, separation) that records the cameras it is told about and the
// brackets of stereo renders, the headless screen (1280 x 720) for the cameras' target size, and
// the registry emptied around each test.

#include <string>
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
    FakeVrManager()
    {
        // Each eye 3 cm to its side, under projections of 90 and 100 degrees; the combined cull
        // looks from between them through a wider one.
        for (int32_t eye = 0; eye < 2; ++eye) {
            eyeViews[eye].SetTranslate(Vector3f(eye == 0 ? 0.03f : -0.03f, 0.0f, 0.0f));
            eyeProjections[eye].SetPerspective(eye == 0 ? 90.0f : 100.0f, 1.0f, 0.1f, 100.0f);
        }
        combinedView.SetTranslate(Vector3f(0.0f, 0.0f, 0.05f));
        combinedProjection.SetPerspective(110.0f, 1.0f, 0.1f, 100.0f);
    }
    bool IsDeviceActive() const override { return deviceActive; }
    bool ShouldRenderStereo() override { return stereoProceeds; }
    int32_t GetEyeTextureWidth() const override { return 640; }
    int32_t GetEyeTextureHeight() const override { return 480; }
    void RegisterCamera(Camera& camera) override { registered.push_back(camera.GetInstanceId()); }
    void UnregisterCamera(Camera& camera) override { unregistered.push_back(camera.GetInstanceId()); }
    void GetEyeViewMatrix(Matrix4x4f& out, Camera& camera, int32_t eye) override
    {
        ++viewFetches;
        out = eyeViews[eye];
        // As a device without tracking answers: the eye's offset after the camera's current view.
        if (viewsFromCamera)
            Matrix4x4f::Multiply(eyeViews[eye], camera.GetWorldToCameraMatrix(), out);
    }
    void GetEyeProjectionMatrix(Matrix4x4f& out, Camera&, int32_t eye) override { out = eyeProjections[eye]; }
    void GetCombinedCullingMatrices(Camera&, Matrix4x4f& view, Matrix4x4f& projection, float& value) override
    {
        view = combinedView;
        projection = combinedProjection;
        value = 0.0f;
    }
    float GetAspect(const Rectf&, int32_t, int32_t) override { return stereoAspect; }
    void BeginCamera(Camera&, bool combined) override { brackets.push_back(combined ? "camera combined" : "camera"); }
    void BeginEye(Camera&, int32_t eye, int32_t mode) override
    {
        currentEye = eye;
        brackets.push_back("eye " + std::to_string(eye) + " mode " + std::to_string(mode));
    }
    void EndEye(Camera&, int32_t eye) override { brackets.push_back("end eye " + std::to_string(eye)); }
    void EndCamera(Camera&) override { brackets.push_back("end camera"); }
    bool GetEyeViewport(int32_t eye, const Rectf&, Rectf& out) override
    {
        if (!placesEyes)
            return false;
        out = Rectf(eye == 0 ? 0.1f : 0.5f, 0.0f, 0.4f, 1.0f);
        return true;
    }
    bool HasFieldOfView() const override { return suppliesOwnValues; }
    float GetFieldOfView() const override { return 110.0f; }
    bool HasStereoSeparation() const override { return suppliesOwnValues; }
    float GetStereoSeparation() const override { return 0.064f; }

    bool deviceActive = true;
    bool stereoProceeds = true;
    bool placesEyes = false;
    bool viewsFromCamera = false;
    // Whether the device has a field of view and a separation of its own.
    bool suppliesOwnValues = false;
    float stereoAspect = 0.5f;
    int32_t currentEye = -1;
    int32_t viewFetches = 0;
    Matrix4x4f eyeViews[2];
    Matrix4x4f eyeProjections[2];
    Matrix4x4f combinedView;
    Matrix4x4f combinedProjection;
    std::vector<int32_t> registered;
    std::vector<int32_t> unregistered;
    std::vector<std::string> brackets;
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
