// The forward pass's shadowed lights: a local light beyond the shadow distance gets no entry, a
// light already listed grows its receiver bounds, and the main light, unshadowed and invisible
// lights are left out.

#include <gtest/gtest.h>

#include <vector>

#include "core/memory/ref_counted_object.h"
#include "render/lighting/active_light.h"
#include "render/lighting/light_shared_data.h"
#include "render/shadows/forward_shadowed_lights.h"
#include "tests/render/render_test_support.h"

namespace {

// Owns the lights a test describes with Add. Each light holds one reference to its shared data,
// which TearDown releases.
class ForwardShadowedLightsTest : public RenderTest {
protected:
    void TearDown() override
    {
        for (ActiveLight& light : lights)
            ReleaseRefCounted(light.sharedData);
        RenderTest::TearDown();
    }

    // By default a light casts shadows and is on screen; a test passes 0 for either one to get a
    // light that must be left out.
    void Add(LightType kind, const Vector3f& position, float range, int32_t shadowType = 1, uint8_t onScreen = 1)
    {
        ActiveLight light;
        light.sharedData = CreateRefCounted<LightSharedData>(Label52);
        light.sharedData->type = int32_t(kind);
        light.sharedData->range = range;
        light.sharedData->shadows.shadowType = shadowType;
        light.sharedData->lightToWorld.SetTranslate(position);
        light.onScreen = onScreen;
        lights.push_back(light);
    }

    // Entries point into this vector, so all lights have to be added before the first entry is
    // made: a later push_back could move them.
    std::vector<ActiveLight> lights;
    // The camera at the origin looking down -z: the view is the identity.
    Matrix4x4f view;
};

TEST_F(ForwardShadowedLightsTest, ALocalLightBeyondTheShadowDistanceGetsNoEntry)
{
    // With a shadow distance of 40, a local light counts from its near edge: 30 - 5 = 25 is
    // inside, 60 - 5 = 55 is beyond, and 44 - 5 = 39 is still inside although the centre is not.
    // The directional light is kept whatever its position.
    Add(LightType::Point, {0, 0, -30}, 5.0f);
    Add(LightType::Point, {0, 0, -60}, 5.0f);
    Add(LightType::Spot, {0, 0, -44}, 5.0f);
    Add(LightType::Directional, {0, 0, -500}, 1.0f);
    DynamicArray<ForwardShadowEntry> entries(LabelTempThread);
    const AABB receiver(Vector3f(0, 0, -10), Vector3f(1, 1, 1));
    for (const ActiveLight& light : lights)
        AddShadowedLight(light, view, 40.0f, entries, receiver);
    ASSERT_EQ(entries.Size(), 3u);
    EXPECT_EQ(entries[0].light, &lights[0]);
    EXPECT_EQ(entries[1].light, &lights[2]);
    EXPECT_EQ(entries[2].light, &lights[3]);
}

TEST_F(ForwardShadowedLightsTest, AListedLightGrowsItsReceiversAndTheMainUnshadowedAndHiddenLightsAreLeftOut)
{
    Add(LightType::Directional, {}, 1.0f);
    Add(LightType::Point, {0, 0, -5}, 5.0f);
    Add(LightType::Point, {0, 0, -5}, 5.0f, 0);
    Add(LightType::Point, {0, 0, -5}, 5.0f, 1, 0);
    Add(LightType::Spot, {0, 0, -5}, 5.0f);
    DynamicArray<ForwardShadowEntry> entries(LabelTempThread);
    // Light 0 is the main light, 2 is unshadowed and 3 is off screen; 17 and -1 are no index into
    // the five lights and must be skipped. That leaves 1 and 4.
    const int32_t set[] = {0, 1, 2, 3, 4, 17, -1};
    CollectShadowedLights(set, 7, lights.data(), int32_t(lights.size()), &lights[0], view, 40.0f, entries,
                          AABB(Vector3f(0, 0, -4), Vector3f(1, 1, 1)));
    // Passes the single index 1, so only that light's bounds may grow.
    CollectShadowedLights(set + 1, 1, lights.data(), int32_t(lights.size()), &lights[0], view, 40.0f, entries,
                          AABB(Vector3f(3, 0, -8), Vector3f(1, 1, 1)));
    ASSERT_EQ(entries.Size(), 2u);
    EXPECT_EQ(entries[0].light, &lights[1]);
    EXPECT_EQ(entries[1].light, &lights[4]);
    // The union of both boxes: x from -1 to 1 and 2 to 4 gives -1 to 4, z from -5 to -3 and -9 to
    // -7 gives -9 to -3.
    EXPECT_EQ(entries[0].receiverBounds.min, Vector3f(-1, -1, -9));
    EXPECT_EQ(entries[0].receiverBounds.max, Vector3f(4, 1, -3));
    EXPECT_EQ(entries[1].receiverBounds.max, Vector3f(1, 1, -3));
}

}  // namespace
