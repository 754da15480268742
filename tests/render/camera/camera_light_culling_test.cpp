// A camera's cull with the scene's lights: the directional records first with their shadowed-
// light records, the local lights that reach into the view after them, and no lights at all
// when the request does not ask for them.

#include <gtest/gtest.h>

#include "objects/transform/transform.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/culling_request.h"
#include "tests/render/lighting/light_test_support.h"

namespace {

class CameraLightCullingTest : public LightTest {
protected:
    // An active camera at the origin looking down +z.
    static Camera* MakeActiveCamera()
    {
        Entity* entity = Produce<Entity>();
        entity->SetActive(true);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        Camera* camera = Produce<Camera>();
        camera->Reset();
        entity->AddComponentInternal(camera);
        return camera;
    }
};

TEST_F(CameraLightCullingTest, DirectionalLightsComeFirstAndOnlyShadowCastersGetRecords)
{
    Light* sun = MakeLight(LightType::Directional);
    sun->SetShadowType(1);
    MakeLight(LightType::Directional);
    Light* near = MakeLight(LightType::Point, Vector3f(0, 0, 10));
    near->SetRange(5.0f);
    near->SetShadowType(2);
    Light* far = MakeLight(LightType::Point, Vector3f(0, 0, -200));
    far->SetRange(5.0f);
    Camera* camera = MakeActiveCamera();

    CameraCullingResults results;
    ASSERT_TRUE(camera->Cull(results));
    const ActiveLightList& lights = results.visibleLights;
    EXPECT_EQ(lights.hasMainLight, 1);
    EXPECT_EQ(lights.directionalShadows, 1);
    ASSERT_EQ(lights.directionalCount, 2);
    EXPECT_EQ(lights.visiblePointCount, 1);
    ASSERT_EQ(lights.Size(), 3u);
    EXPECT_EQ(lights[2].sharedData, near->GetSharedData());

    // The shadowed sun is the only record: the quality level that would allow local shadows is
    // not there.
    ASSERT_EQ(results.shadowedLights.Size(), 1u);
    const int32_t sunIndex = lights[0].sharedData == sun->GetSharedData() ? 0 : 1;
    EXPECT_EQ(lights[uint32_t(sunIndex)].slot, 0);
    EXPECT_EQ(results.shadowedLights[0].lightIndex, sunIndex);
    EXPECT_EQ(lights[uint32_t(1 - sunIndex)].slot, -1);
    EXPECT_EQ(lights[2].slot, -1);
}

TEST_F(CameraLightCullingTest, ARequestWithoutLightsLeavesTheVisibleLightsEmpty)
{
    MakeLight(LightType::Directional)->SetShadowType(1);
    MakeLight(LightType::Point, Vector3f(0, 0, 10));
    Camera* camera = MakeActiveCamera();
    CullingRequest request;
    request.camera = camera;
    CameraCullingResults results;
    ASSERT_TRUE(camera->CullWithRequest(request, results));
    EXPECT_EQ(results.visibleLights.Size(), 0u);
    EXPECT_EQ(results.shadowedLights.Size(), 0u);
    EXPECT_EQ(results.shadowCullingContext, nullptr);
}

}  // namespace
