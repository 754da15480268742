#pragma once
// The camera calls' fixture on the fake runtime: the render binding fixture with the camera
// class known to the runtime, the camera registry emptied around each test, and cameras on
// active entities of their own. No screen exists, so the back buffer has no area.

#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "tests/render/bindings/render_bindings_fixture.h"

class CameraBindingsTest : public RenderBindingsTest {
protected:
    void SetUp() override
    {
        RenderBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        cameraClass = EngineClass("Camera", behaviour);
        core->RebuildNativeClassIndex();
        GetCameraRegistry()->Clear();
    }
    void TearDown() override
    {
        GetCameraRegistry()->Clear();
        RenderBindingsTest::TearDown();
    }

    // A reset camera at the depth on an active entity with a reset transform; it joins the
    // registry as it joins the entity.
    static Camera* MakeCamera(float depth = 0.0f)
    {
        Entity* entity = Produce<Entity>();
        entity->SetActive(true);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        Camera* camera = Produce<Camera>();
        camera->Reset();
        camera->SetDepth(depth);
        entity->AddComponentInternal(camera);
        return camera;
    }

    template <class Result, class... Arguments>
    Result CameraCall(const char* entry, Arguments... arguments)
    {
        const std::string name = std::string("Engine.Core.Camera::") + entry;
        return Call<Result>(name.c_str(), arguments...);
    }

    ScriptClassPtr cameraClass = nullptr;
};
