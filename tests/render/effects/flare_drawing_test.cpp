/*
 * Checks how flares fade, how their quads are laid out and how draws are grouped by texture.
 * Sources enter the shared flare list when added to an entity, and the camera's flare layer gives
 * that list a row of brightness values for the camera. The fade update asks the installed physics
 * interface about each flare in view and writes the row, which the tests read back by the source's
 * list index. The physics interface and the flare list are global, so the teardown resets both.
 */
#include "render/effects/flare_drawing.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/services/module_interface_slots.h"
#include "core/services/physics3d_query_interface.h"
#include "core/threads/job_queue.h"
#include "graphics/texture/texture2d.h"
#include "render/effects/builtin_shader_settings.h"
#include "render/effects/flare_source.h"
#include "tests/render/effects/fake_box_physics.h"
#include "tests/render/sky/sky_test_support.h"

namespace {

class FlareDrawingTest : public SkyTest {
protected:
    void SetUp() override
    {
        SkyTest::SetUp();
        camera = MakeEntityCamera();
        // The layer is what creates the camera's brightness row; without it Brightness() would
        // follow a null pointer.
        layer = Produce<FlareLayer>();
        camera->GetEntity()->AddComponentInternal(layer);
    }
    void TearDown() override
    {
        // The fake physics is a local of the test body and is already gone by now, so the global
        // pointer to it is cleared before anything else runs.
        Set3DPhysicsQueryInterface(nullptr);
        SkyTest::TearDown();
        // After the base teardown, because sources removed there may touch the list and create it
        // again.
        FlareList::Destroy();
    }
    // A source at the position with a one-element asset of the texture.
    FlareSource* MakeSource(const Vector3f& position, Texture2D* texture)
    {
        Entity* entity = Produce<Entity>();
        entity->SetActive(true);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        transform->SetPosition(position);
        auto* asset = Produce<FlareAsset>();
        asset->Reset();
        asset->texture.instanceId = NativeObject::InstanceIdOrZero(texture);
        auto* source = Produce<FlareSource>();
        source->Reset();
        // The asset is set before the source joins the entity, so the source is listed with its
        // flare already known.
        source->SetFlare(asset);
        entity->AddComponentInternal(source);
        return source;
    }
    Texture2D* MakeTexture()
    {
        auto* texture = Produce<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(8, 8, 4, 0, 1, 1));
        return texture;
    }
    float Brightness(const FlareSource& source)
    {
        // Needs an enabled layer on the camera and a listed source: an index of -1 would turn into
        // a huge unsigned one.
        return (*FlareList::Get()->FindBrightness(camera->GetInstanceId()))[uint32_t(source.GetListIndex())];
    }
    Camera* camera = nullptr;
    FlareLayer* layer = nullptr;
};

TEST_F(FlareDrawingTest, AVisibleFlareFadesToItsTargetInOneStepAndABlockedOneToNothing)
{
    // The camera looks along +z from the origin.
    FlareSource* ahead = MakeSource(Vector3f(0, 0, 10), MakeTexture());
    UpdateFlareFades(*FlareList::Get(), *camera);
    EXPECT_EQ(Brightness(*ahead), 1.0f) << "no physics: nothing blocks; dt is 1 outside the running engine";

    FakeBoxPhysics physics;
    // The box spans z from 4 to 5, between the camera at 0 and the flare at 10, and surrounds the
    // axis the ray follows.
    physics.boxes.push_back({Vector3f(-1, -1, 4), Vector3f(1, 1, 5), 1u});
    Set3DPhysicsQueryInterface(&physics);
    UpdateFlareFades(*FlareList::Get(), *camera);
    EXPECT_EQ(Brightness(*ahead), 0.0f) << "a box on the way hides it";
    // The first update ran before the fake was installed, so a count of 1 means one ray for one
    // flare in one update.
    EXPECT_EQ(physics.rays.load(), 1);
    // A box on an ignored layer does not.
    physics.boxes[0].layerBit = 1u << 1;
    UpdateFlareFades(*FlareList::Get(), *camera);
    EXPECT_EQ(Brightness(*ahead), 1.0f);
}

TEST_F(FlareDrawingTest, FlaresBehindTheCameraPassTheViewTestWhenTheirPointLandsOnScreen)
{
    FakeBoxPhysics physics;
    Set3DPhysicsQueryInterface(&physics);
    FlareSource* behind = MakeSource(Vector3f(0.0f, 0.0f, -10.0f), MakeTexture());
    // The expectation comes from the camera's own projection instead of a fixed answer. The view
    // test looks at x and y alone, so a point behind the camera counts as visible if its
    // projection falls inside the viewport.
    const Vector3f viewport = camera->WorldToViewportPoint(Vector3f(0, 0, -10));
    UpdateFlareFades(*FlareList::Get(), *camera);
    const bool onScreen = viewport.x > 0 && viewport.x < 1 && viewport.y > 0 && viewport.y < 1;
    EXPECT_EQ(physics.rays.load(), onScreen ? 1 : 0) << "only the ray decides for a point on screen";
    EXPECT_EQ(Brightness(*behind), onScreen ? 1.0f : 0.0f);
}

TEST_F(FlareDrawingTest, FadeJobsHoldAtMostTenItems)
{
    Texture2D* texture = MakeTexture();
    for (int32_t i = 0; i < 25; ++i)
        MakeSource(Vector3f(float(i), 0, 10), texture);
    // The return value is the number of jobs: 25 flares split into 10, 10 and 5.
    EXPECT_EQ(UpdateFlareFades(*FlareList::Get(), *camera), 3u);
}

TEST_F(FlareDrawingTest, FadeJobsOnWorkersAskThePhysicsFromSeveralThreads)
{
    FakeBoxPhysics physics;
    // The smallest offset to the left is 0.1 at z = 10, so its ray is at x = -0.04 to -0.05
    // between z = 4 and 5, inside the box edge at -0.01. A flare at x = 0 passes beside it.
    physics.boxes.push_back({Vector3f(-100, -100, 4), Vector3f(-0.01f, 100, 5), 1u});  // hides x < 0
    Set3DPhysicsQueryInterface(&physics);
    Texture2D* texture = MakeTexture();
    std::vector<FlareSource*> sources;
    for (int32_t i = 0; i < 40; ++i)
        sources.push_back(MakeSource(Vector3f(float(i % 2 == 0 ? 1 : -1) * 0.1f * float(i % 7), 0, 10), texture));
    JobQueue::CreateMain("Test.Flares", 4);
    // Forty flares make four full jobs of ten, one for each of the four workers.
    EXPECT_EQ(UpdateFlareFades(*FlareList::Get(), *camera), 4u);
    // The queue goes away before the checks, so no worker is running while the counter and the
    // brightness values are read.
    DestroyMainJobQueue();
    EXPECT_EQ(physics.rays.load(), 40);
    for (size_t i = 0; i < sources.size(); ++i) {
        // The same formula as above. For odd multiples of 7 it gives negative zero, which is not
        // below 0, so those flares are expected to be visible.
        const float x = float(i % 2 == 0 ? 1 : -1) * 0.1f * float(i % 7);
        EXPECT_EQ(Brightness(*sources[i]), x < 0.0f ? 0.0f : 1.0f) << i;
    }
}

TEST_F(FlareDrawingTest, ElementsLieAlongTheLineThroughTheViewCentre)
{
    FlareDrawRecord record;
    record.brightness = 1.0f;
    record.color = ColorRGBAf{1, 1, 1, 1};
    record.position = Vector3f(4, 2, -10);  // the view position with an identity matrix
    // The half texel shifts texture coordinates, which this test does not look at; it just needs a
    // value.
    record.halfTexel = Vector2f(0.01f, 0.01f);
    FlareElement elements[3];
    elements[0].position = 0.0f;
    elements[1].position = 0.5f;
    elements[2].position = 2.0f;
    for (FlareElement& element : elements) {
        element.size = 1.0f;
        element.zoom = 0;
    }
    // Three elements at four vertices each.
    std::vector<FlareVertex> vertices(12);
    WriteFlareVertices(record, elements, 3, vertices.data());
    // Corners 0 and 2 of a quad lie opposite each other, so their midpoint is the centre whatever
    // the element's size.
    auto centre = [&](int32_t k) {
        const FlareVertex* v = &vertices[size_t(k) * 4];
        return Vector3f((v[0].position.x + v[2].position.x) / 2, (v[0].position.y + v[2].position.y) / 2,
                        v[0].position.z);
    };
    // An element at t sits at (1 - t) times the flare's x and y, with the depth kept. For (4, 2):
    // t = 0 stays there, 0.5 gives (2, 1), and 2 gives (-4, -2), mirrored through the view centre.
    EXPECT_EQ(centre(0), Vector3f(4, 2, -10));
    EXPECT_EQ(centre(1), Vector3f(2, 1, -10)) << "halfway to the end point";
    EXPECT_EQ(centre(2), Vector3f(-4, -2, -10)) << "as far beyond it";
}

TEST_F(FlareDrawingTest, FlaresSharingATextureDrawInOneCallAndZeroBrightnessIsSkipped)
{
    Shader* shader = MakeShader(1, "Flare");
    BuiltinShaderSettings* builtins = Produce<BuiltinShaderSettings>();
    SetGlobalManager(BuiltinShaderSettings::Slot, builtins);
    // The draw takes its shader from this slot, so it has to be filled before the first call.
    builtins->GetSlot(FlareShaderSlot)->shader.instanceId = shader->GetInstanceId();
    Texture2D* shared = MakeTexture();
    Texture2D* other = MakeTexture();
    MakeSource(Vector3f(0, 0, 10), shared);
    MakeSource(Vector3f(1, 0, 10), shared);
    MakeSource(Vector3f(-1, 0, 10), other);
    // The first draw finds every brightness at 0 before its fades: nothing yet.
    FlareList::Brightness& values = *FlareList::Get()->FindBrightness(camera->GetInstanceId());
    std::fill(values.begin(), values.end(), 0.0f);
    // The values were just set to 0 and still two draws come out, so DrawFlares runs the fades
    // itself before it draws.
    DrawFlares(FlareList::Get(), camera->GetWorldToCameraMatrix(), *camera, *globals);
    EXPECT_EQ(device->draws.size(), 2u) << "one call for the shared texture, one for the other";
    device->draws.clear();
    // Brightness exactly 0 after the fade (a blocking box) draws nothing for that flare.
    FakeBoxPhysics physics;
    // The ray to the flare at x = -1 is at x = -0.4 to -0.5 between z = 4 and 5, inside the box.
    // Those to x = 0 and x = 1 stay right of its edge at -0.3, so just the second texture loses
    // its flare.
    physics.boxes.push_back({Vector3f(-2.0f, -1, 4), Vector3f(-0.3f, 1, 5), 1u});
    Set3DPhysicsQueryInterface(&physics);
    std::fill(values.begin(), values.end(), 0.0f);
    DrawFlares(FlareList::Get(), camera->GetWorldToCameraMatrix(), *camera, *globals);
    EXPECT_EQ(device->draws.size(), 1u) << "the hidden flare's texture run is gone";
    SetGlobalManager(BuiltinShaderSettings::Slot, nullptr);
}

}  // namespace
