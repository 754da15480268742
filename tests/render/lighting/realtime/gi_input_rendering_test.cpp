// The albedo and emission drawing's checks and look-ups off the device: the device test of the
// albedo, the emission flags of materials, the render items of a system's tile and the
// look-ups by instance id. The drawing itself is tested on OpenGL.

#include "render/lighting/realtime/gi_input_rendering.h"

#include <gtest/gtest.h>

#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/recording_graphics_device.h"
#include "render/lighting/lightmap_atlas_data.h"
#include "render/lighting/realtime/gi_object_lookups.h"
#include "render/renderers/mesh_renderer.h"
#include "tests/render/lighting/light_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Checks the parts of the albedo and emission code that need no drawing: the refusal to draw, the
// emission flags, and the step from a system's tile to its render items. Each test builds its own
// small state by hand, a swapped device, a bare material or an atlas of three objects, and calls
// the free functions on it. The first test replaces the thread's device, so it must hand the
// fixture's own device back before the next one runs.
class GIInputRenderingTest : public LightTest {};

TEST_F(GIInputRenderingTest, TheAlbedoIsRefusedWithoutARealDeviceOrOnTheNullDevice)
{
    // Four bytes for each of the 2 x 2 pixels. The fill is neither 0 nor 255, so a stray clear to
    // black or white would show in the last check as well.
    std::vector<uint8_t> out(16, 0x5A);
    for (GraphicsDeviceType type : {GraphicsDeviceType::Null, GraphicsDeviceType::OpenGLCore}) {
        RecordingGraphicsDevice* other = CreateRecordingGraphicsDevice(type);
        SetThreadGraphicsDevice(other);
        // Each pass fails one condition only: the null device is registered as the real one but
        // has the wrong type, while the OpenGL one has a drawing type but is never registered.
        const bool real = type == GraphicsDeviceType::Null;
        if (real)
            SetRealGraphicsDevice(other);
        ReportCapture reports;
        EXPECT_FALSE(RenderAlbedo(2, 2, {}, out.data(), 0, 0, GIRenderFlag::Albedo, false, nullptr)) << int32_t(type);
        EXPECT_EQ(reports.CountContaining({"albedo cannot be drawn"}), 1u) << int32_t(type);
        if (real)
            SetRealGraphicsDevice(nullptr);
        // The thread must stop pointing at the other device before that device is destroyed.
        SetThreadGraphicsDevice(device);
        DestroyGraphicsDevice(other);
    }
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0x5A)) << "nothing written";
}

TEST_F(GIInputRenderingTest, EmissionIsTakenByItsFlagsUnlessTheMaterialEmitsNothing)
{
    struct Case {
        int32_t flags;
        bool realtime;
        bool baked;
    };
    Material* material = Material::CreateWithShader(nullptr);
    // Bit 1 asks for realtime emission and bit 2 for baked; bit 4 overrides both. So 3 gives both,
    // while 7, the same two bits with 4 added, gives neither.
    for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}, Case{3, true, true},
                          Case{5, false, false}, Case{6, false, false}, Case{7, false, false}}) {
        material->SetPersistentFlags(c.flags);
        EXPECT_EQ(MaterialHasRealtimeEmission(material), c.realtime) << c.flags;
        EXPECT_EQ(MaterialHasBakedEmission(material), c.baked) << c.flags;
    }
    EXPECT_FALSE(MaterialHasRealtimeEmission(nullptr));
    EXPECT_EQ(FindMetaPass(material, nullptr), -1) << "no shader";
    EXPECT_EQ(GetMetaPassIndex(nullptr), -1);
    NativeObject::Destroy(material);
}

TEST_F(GIInputRenderingTest, ASystemsItemsAreTheObjectsOfItsTileAndOnlyMeshRenderersAreFoundById)
{
    auto* renderer = Produce<MeshRenderer>();
    renderer->Reset();
    Light* light = MakeLight(LightType::Point);
    LightmapAtlasData atlas(LabelCoreRecords);
    Hash128 system;
    system.bytes[0] = 3;
    AtlasTileRecord other;
    other.firstObject = 0;
    other.objectCount = 1;
    AtlasTileRecord tile;
    tile.systemId = system;
    tile.firstObject = 1;
    tile.objectCount = 2;
    atlas.tiles.PushBack(other);
    atlas.tiles.PushBack(tile);
    // Object 0 belongs to the other tile; objects 1 and 2, the renderer and the light, are the
    // range of the searched tile. Writing the id into the scale as well shows that an item's scale
    // and offset come from its own record.
    for (int32_t id : {7, renderer->GetInstanceId(), light->GetInstanceId()}) {
        AtlasObjectRecord object;
        object.object.instanceId = id;
        object.scaleOffset[0] = float(id);
        object.scaleOffset[3] = 0.25f;
        atlas.objects.PushBack(object);
    }
    atlas.RebuildObjectIndex();
    const std::vector<GIRenderItem> items = CollectSystemRenderItems(atlas, system);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].instanceId, renderer->GetInstanceId());
    EXPECT_EQ(items[0].atlasScaleOffset[0], float(renderer->GetInstanceId()));
    EXPECT_EQ(items[0].atlasScaleOffset[3], 0.25f);
    // The light is listed too: collecting goes by the tile's range and does not look at the
    // object's type. The look-up by id below does, and gives null for the same light.
    EXPECT_EQ(items[1].instanceId, light->GetInstanceId());
    Hash128 absent;
    absent.bytes[0] = 9;
    EXPECT_TRUE(CollectSystemRenderItems(atlas, absent).empty()) << "no tile of that id";

    EXPECT_EQ(FindMeshRendererById(renderer->GetInstanceId()), renderer);
    EXPECT_EQ(FindMeshRendererById(light->GetInstanceId()), nullptr);
    EXPECT_EQ(FindMeshRendererById(0), nullptr);
}

}  // namespace
