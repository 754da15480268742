/*
 * Checks halos at two levels: the list, planner, fade and vertex writer called directly, then a
 * whole draw on the recording device. In the first fixture AddHalo fills the list, Plan turns it
 * into batches, and Kept or WriteHaloVertices looks at the result. The second fixture goes through
 * DrawHalos with a camera and a shader slot. Both work on the one list that HaloList::Get returns,
 * so tests have to take their halos out again.
 */
#include "render/effects/halo_drawing.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/effects/builtin_shader_settings.h"
#include "render/effects/halo_component.h"
#include "tests/render/render_test_support.h"
#include "tests/render/sky/sky_test_support.h"

namespace {

class HaloDrawingTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // Read before Create, since afterwards Get no longer tells whether a list was there
        // already. TearDown destroys the list only if this fixture brought it in.
        ownsList = HaloList::Get() == nullptr;
        HaloList::Create();
        list = HaloList::Get();
    }
    void TearDown() override
    {
        // Index 0 is looked up afresh each turn, so the loop does not depend on how Remove
        // reorders the entries. It must finish before Destroy, and it keeps halos out of the next
        // test when the list outlives this one.
        while (list->Size() != 0)
            HaloList::Remove(list, (*list)[0].ownerId);
        if (ownsList)
            HaloList::Destroy();
        RenderTest::TearDown();
    }
    // A halo of the size at view depth z (the camera at the origin looking down -z).
    int32_t AddHalo(float z, float size, uint32_t layerBit = 1, float x = 0.0f)
    {
        const int32_t id = HaloList::Add(list);
        HaloList::Update(list, id, Vector3f(x, 0, z), ColorRGBA32{200, 100, 50, 255}, size, layerBit);
        return id;
    }
    size_t Plan(uint32_t mask = 0xFFFFFFFFu)
    {
        // The plan is expected to replace what batches held: the 65-halo test wants 2 after an
        // earlier plan of 1, where appending would give 3.
        PlanHaloBatches(*list, Matrix4x4f(), mask, Vector3f(), false, batches);
        return batches.Size();
    }
    uint32_t Kept() const
    {
        uint32_t kept = 0;
        for (const HaloBatch& batch : batches)
            kept += batch.count;
        return kept;
    }
    HaloList* list = nullptr;
    bool ownsList = false;
    DynamicArray<HaloBatch> batches{LabelTempShared};
};

TEST_F(HaloDrawingTest, SixtyFourHalosFillOneBatchAndTheNextOpensAnother)
{
    for (int32_t i = 0; i < 64; ++i)
        AddHalo(-10, 1);
    EXPECT_EQ(Plan(), 1u);
    // 64 halos x 21 vertices = 1344.
    EXPECT_EQ(batches[0].count * VerticesPerHalo, 1344u);
    AddHalo(-10, 1);
    EXPECT_EQ(Plan(), 2u);
    EXPECT_EQ(batches[1].count, 1u);
}

TEST_F(HaloDrawingTest, OnlyHalosWellInFrontOnTheCamerasLayersAreKept)
{
    struct Case {
        const char* what;
        float z, size;
        uint32_t layerBit;
        bool kept;
    };
    // A halo is kept when its depth -z is at least its size and its layer bit is in the mask.
    // Depth 1 at size 1 still passes, 0.5 does not, and bit 3 (8) shares nothing with the mask 1.
    const Case cases[] = {
        {"in front", -5, 1, 1, true},
        {"exactly one size in front", -1, 1, 1, true},
        {"closer than its size", -0.5f, 1, 1, false},
        {"behind the camera", 5, 1, 1, false},
        {"on a layer the mask misses", -5, 1, 1u << 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t id = AddHalo(c.z, c.size, c.layerBit);
        Plan(1u);
        EXPECT_EQ(Kept(), c.kept ? 1u : 0u);
        EXPECT_EQ(list->Find(id)->viewPosition.z, c.z) << "the view position is written back";
        // Each case needs the list to itself, because Kept counts over all halos in it.
        HaloList::Remove(list, id);
    }
}

TEST_F(HaloDrawingTest, HalosFadeOutWithinThreeSizes)
{
    const ColorRGBA32 color{200, 100, 50, 255};
    EXPECT_EQ(HaloFadedColor(color, 3.0f, 1.0f), color) << "at exactly F sizes: full colour";
    EXPECT_EQ(HaloFadedColor(color, 1.0f, 1.0f), (ColorRGBA32{0, 0, 0, 0})) << "at one size: black and clear";
    // Beyond two sizes a = 255 (d / s - 1) would pass 255: clamped, the colour stays whole.
    EXPECT_EQ(HaloFadedColor(color, 2.9f, 1.0f), color);
    // 255 x 0.5 = 127.5 is taken as 128. Then 200 x 129 / 256 = 100.8, cut to 100; 100 and 50 give
    // 50 and 25 in the same way.
    const ColorRGBA32 half = HaloFadedColor(color, 1.5f, 1.0f);  // a = 128: (c x 129) / 256
    EXPECT_EQ(half, (ColorRGBA32{100, 50, 25, 128}));
}

TEST_F(HaloDrawingTest, EachHaloIsAFanOfTwentyOneVerticesAroundItsPulledCentre)
{
    AddHalo(-10, 2, 1, 3);
    ASSERT_EQ(Plan(), 1u);
    std::vector<HaloVertex> vertices(VerticesPerHalo);
    WriteHaloVertices(batches[0], vertices.data());
    const Vector3f centre(3, 0, -8);  // pulled one size towards the camera
    // Ring vertex Rk sits at 2 + 2k, with the centre between. The doubled centres at both ends
    // make only zero-area triangles where one halo's strip runs into the next.
    for (const uint32_t m : {0u, 1u, 3u, 17u, 19u, 20u}) {
        EXPECT_EQ(vertices[m].position, centre) << m;
        EXPECT_EQ(vertices[m].uv, Vector2f(0.5f, 0.5f)) << m;
    }
    // Only the centre is pulled forward; the ring stays at depth -10. With size 2, R0 is 3 - 2 = 1
    // in x.
    EXPECT_EQ(vertices[2].position, Vector3f(1, 0, -10));  // R0 = P - X
    EXPECT_EQ(vertices[2].uv, Vector2f(0, 0.5f));
    EXPECT_EQ(vertices[18].position, vertices[2].position) << "the fan closes on R0";
    EXPECT_EQ(vertices[12].position, Vector3f(5, 2, -10));  // R5 = P + X + Y
}

TEST_F(HaloDrawingTest, IdsOfRemovedLastHalosAreReusedAndComponentsKeepOneHaloWhileActive)
{
    AddHalo(-5, 1);
    const int32_t last = AddHalo(-5, 1);
    HaloList::Remove(list, last);
    EXPECT_EQ(AddHalo(-5, 1), last);

    Entity* entity = Produce<Entity>();
    Transform* transform = Produce<Transform>();
    transform->Reset();
    entity->AddComponentInternal(transform);
    transform->SetPosition(Vector3f(1, 2, 3));
    auto* halo = Produce<HaloComponent>();
    halo->Reset();
    entity->AddComponentInternal(halo);
    EXPECT_EQ(halo->GetHaloId(), 0) << "inactive";
    entity->SetActive(true);
    ASSERT_NE(halo->GetHaloId(), 0);
    EXPECT_EQ(list->Find(halo->GetHaloId())->position, Vector3f(1, 2, 3));
    transform->SetPosition(Vector3f(4, 5, 6));
    EXPECT_EQ(list->Find(halo->GetHaloId())->position, Vector3f(4, 5, 6)) << "it follows its transform";
    // Kept before disabling, as GetHaloId gives 0 afterwards and the old entry could not be looked
    // up.
    const int32_t id = halo->GetHaloId();
    halo->SetEnabled(false);
    EXPECT_EQ(halo->GetHaloId(), 0);
    EXPECT_EQ(list->Find(id), nullptr);
}

}  // namespace

namespace {

class HaloCameraDrawTest : public SkyTest {};

TEST_F(HaloCameraDrawTest, KeptHalosDrawAsOneStripWithTheViewMatrixPutBack)
{
    Shader* shader = MakeShader(1, "Halo");
    BuiltinShaderSettings* builtins = Produce<BuiltinShaderSettings>();
    SetGlobalManager(BuiltinShaderSettings::Slot, builtins);
    builtins->GetSlot(HaloShaderSlot)->shader.instanceId = shader->GetInstanceId();
    HaloList* list = HaloList::Get();
    ASSERT_NE(list, nullptr);
    Camera* camera = MakeEntityCamera();
    std::vector<int32_t> ids;
    for (const float z : {5.0f, 8.0f, -5.0f}) {  // the camera looks along +z: the last is behind it
        ids.push_back(HaloList::Add(list));
        HaloList::Update(list, ids.back(), Vector3f(0, 0, z), ColorRGBA32{255, 255, 255, 255}, 1.0f, 1);
    }
    // A translation that differs from the camera's own view, so a matrix left behind by DrawHalos
    // would show in data[12], the x translation.
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    device->SetViewMatrix(view);
    DrawHalos(list, false, *globals, *camera);
    ASSERT_EQ(device->draws.size(), 1u);
    EXPECT_EQ(device->draws[0].stride, sizeof(HaloVertex));
    EXPECT_EQ(device->draws[0].bytes.size(), 2 * VerticesPerHalo * sizeof(HaloVertex));
    EXPECT_EQ(device->draws[0].topology, GeometryTopology::TriangleStrip);
    EXPECT_EQ(device->GetViewMatrix().data[12], 1.0f) << "the view matrix is put back";
    device->draws.clear();
    DrawHalos(list, true, *globals, *camera);
    EXPECT_TRUE(device->draws.empty()) << "not under a replacement shader";
    for (const int32_t id : ids)
        HaloList::Remove(list, id);
    SetGlobalManager(BuiltinShaderSettings::Slot, nullptr);
}

}  // namespace
