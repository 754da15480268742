// The terrain component: its renderer sets per camera, the change flags, the settings and
// their clamps, the material kinds, the lightmap transforms, the quad mesh, and its stored
// form in every context (with the version-2 material kind).

#include "modules/terrain/drawing/terrain_component.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/mesh/mesh.h"
#include "graphics/shaders/shader_name_lookup.h"
#include "modules/terrain/drawing/detail_renderer.h"
#include "modules/terrain/drawing/terrain_material.h"
#include "modules/terrain/quadtree/terrain_quad_tree.h"
#include "modules/terrain/trees/tree_renderer.h"
#include "objects/object_destruction.h"
#include "serialize/field_tree.h"
#include "serialize/remap_transfer.h"
#include "tests/modules/terrain/drawing/terrain_drawing_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Tests here share one terrain data object and a replaced pair of object-store callbacks, and most
// work on a registered terrain built by MakeTerrain. Drawing tests ask the terrain for a renderer
// set per camera, keep pointers into that set, then call a setter or HandleTerrainDataChange and
// look through those pointers to see whether the change was pushed at once or waits for
// UpdateRenderers. Storage tests fill a terrain with known values, write it, read it into another
// terrain and compare both fields and bytes. References survive that trip because the callbacks
// turn an object into its instance id and back.
class TerrainComponentTest : public TerrainDrawingTest {
protected:
    // The callbacks are saved before they are overwritten, so TearDown can put the same ones back.
    // With local id equal to instance id, a stored reference resolves to the very object the test
    // made; a non-zero file index resolves to 0, no object.
    void SetUp() override
    {
        TerrainDrawingTest::SetUp();
        MakeLitShaders();
        data = MakeData();
        // References stored as (file 0, the instance id).
        previousSlots = GetObjectStoreSlots();
        GetObjectStoreSlots().ToFileReference = [](const NativeObject* object, FileReference& out) {
            out.fileIndex = 0;
            out.localId = NativeObject::InstanceIdOrZero(object);
        };
        GetObjectStoreSlots().ResolveFileReference = [](const FileReference& reference, int32_t& outInstanceId) {
            outInstanceId = reference.fileIndex == 0 ? int32_t(reference.localId) : 0;
        };
    }
    // Undoes SetUp in reverse: callbacks first, then the data, then the base fixture. A test that
    // destroys the data itself must also null the field, or the stale pointer would be destroyed a
    // second time here.
    void TearDown() override
    {
        GetObjectStoreSlots() = previousSlots;
        NativeObject::Destroy(data);
        TerrainDrawingTest::TearDown();
    }
    // A copy, not a reference: GetObjectStoreSlots() hands out the live table, which SetUp goes on
    // to change.
    ObjectStoreSlots previousSlots;
    TerrainData* data = nullptr;
};

// Follows the life of renderer sets: refused by the culling mask, made on demand, kept by use,
// then dropped for idleness, for a dead camera and for lost terrain data.
TEST_F(TerrainComponentTest, RendererSetsFollowTheCameraLayerAndAreCollectedAfterAHundredIdleFrames)
{
    // The terrain sits on layer 5, and the first camera's mask has every bit but bit 5, so the two
    // share no layer and even create = true yields null.
    Terrain* terrain = MakeTerrain(data, Vector3f(), 5);
    EXPECT_TRUE(terrain->IsRegistered());
    Camera* blind = MakeCamera(~(1u << 5));
    EXPECT_EQ(terrain->GetRendererSet(*blind, true), nullptr) << "the culling mask lacks layer 5";
    EXPECT_TRUE(terrain->RendererSets().Empty());

    Camera* kept = MakeCamera();
    Camera* idle = MakeCamera();
    // Both sets are made at frame 10, which is the start of the idle count checked below.
    SetFrame(10);
    TerrainRendererSet* set = terrain->GetRendererSet(*kept, false);
    EXPECT_EQ(set, nullptr) << "nothing is made without create";
    set = terrain->GetRendererSet(*kept, true);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->lastUsedFrame, 10);
    ASSERT_NE(set->quadTree, nullptr);
    // Terrain data without a usable tree prototype gets an inert tree renderer.
    ASSERT_NE(set->treeRenderer, nullptr);
    EXPECT_TRUE(set->treeRenderer->IsInert());
    ASSERT_NE(terrain->GetRendererSet(*idle, true), nullptr);
    // The address is taken afresh from the container, so the check does not lean on a pointer
    // obtained before the second camera's set was added.
    EXPECT_EQ(terrain->GetRendererSet(*kept, true), &terrain->RendererSets()[0]) << "one set per camera";

    // With the idle set last used at frame 10, frame 110 makes 100 idle frames and it stays; frame
    // 111 makes 101 and it goes.
    struct Case {
        int32_t frame;
        uint32_t sets;
    };
    // The kept camera is used at every step; the idle one last at frame 10.
    for (const Case& c : {Case{110, 2}, Case{111, 1}}) {
        SCOPED_TRACE(c.frame);
        SetFrame(c.frame);
        // Called for its side effect: even with create = false, finding the set marks it as used
        // in this frame. Without this the kept set would also still stand at frame 10 and be
        // collected at 111.
        terrain->GetRendererSet(*kept, false);
        terrain->CollectUnusedRendererSets();
        EXPECT_EQ(terrain->RendererSets().Size(), c.sets);
    }
    EXPECT_EQ(terrain->RendererSets()[0].cameraId, kept->GetInstanceId());

    // A destroyed camera's set goes at the next collection.
    DestroyObjectChecked(kept, true);
    // The frame is still 111, the one in which this set was last used, so idleness cannot explain
    // its removal; only the destroyed camera can.
    terrain->CollectUnusedRendererSets();
    EXPECT_TRUE(terrain->RendererSets().Empty());

    // Without terrain data no set is made, and UpdateRenderers drops those there are.
    Camera* camera = MakeCamera();
    ASSERT_NE(terrain->GetRendererSet(*camera, true), nullptr);
    terrain->SetTerrainData(Ref(data));
    EXPECT_EQ(terrain->RendererSets().Size(), 1u) << "the same data keeps the sets";
    // The id is read while the object still exists. Afterwards the pointer is dead, but the
    // terrain's stored reference keeps the id even though GetTerrainData() resolves it to null.
    const int32_t dataId = data->GetInstanceId();
    NativeObject::Destroy(data);
    // Keeps TearDown from destroying the same object again.
    data = nullptr;
    EXPECT_EQ(terrain->GetTerrainData(), nullptr);
    terrain->UpdateRenderers();
    EXPECT_TRUE(terrain->RendererSets().Empty());
    EXPECT_EQ(terrain->GetRendererSet(*camera, true), nullptr);
    EXPECT_EQ(terrain->GetTerrainDataRef().instanceId, dataId);
}

// Three ways a change takes effect: heights only gather a pending flag until UpdateRenderers,
// details drop their dirty patches at once yet stay pending, and AllChanged destroys the sets
// immediately and leaves nothing pending.
TEST_F(TerrainComponentTest, ChangeFlagsWaitForUpdateRenderersUnlessEverythingChanged)
{
    Terrain* terrain = MakeTerrain(data);
    Camera* camera = MakeCamera();
    TerrainRendererSet* set = terrain->GetRendererSet(*camera, true);
    ASSERT_NE(set, nullptr);
    // This pointer is read again after the rebuild, so UpdateRenderers has to rebuild the quadtree
    // in place rather than replace the object.
    TerrainQuadTree* tree = set->quadTree;
    const int32_t levels = tree->MaxLevel();
    data->heightmap.SetResolution(65);
    terrain->HandleTerrainDataChange(TerrainChangeFlags::HeightsChanged);
    EXPECT_EQ(terrain->PendingChanges(), TerrainChangeFlags::HeightsChanged);
    EXPECT_EQ(tree->MaxLevel(), levels) << "nothing until UpdateRenderers";
    terrain->UpdateRenderers();
    EXPECT_EQ(tree->MaxLevel(), levels + 1) << "rebuilt";
    EXPECT_EQ(terrain->PendingChanges(), 0u);

    // Details: the dirty patches' entries go at once, the others stay.
    data->detailDatabase.SetResolution(2, 8);
    DetailRenderer& details = *terrain->RendererSets()[0].detailRenderer;
    details.GetRenderPatch(0, 0, DetailRenderMode::CameraFacingQuad, 1.0f);
    details.GetRenderPatch(1, 0, DetailRenderMode::CameraFacingQuad, 1.0f);
    // Of the two patches fetched above only one is marked dirty, so the map must fall from two
    // entries to one; dropping everything would give 0.
    data->detailDatabase.patches[1].dirty = 1;
    terrain->HandleTerrainDataChange(TerrainChangeFlags::DetailsChanged);
    EXPECT_EQ(details.GetPatchMap(DetailRenderMode::CameraFacingQuad).size(), 1u);
    EXPECT_EQ(terrain->PendingChanges(), TerrainChangeFlags::DetailsChanged);
    terrain->UpdateRenderers();

    // AllChanged wins over the flag it is combined with. The tree and details taken from the set
    // above belong to a destroyed set from here on and must not be used.
    terrain->HandleTerrainDataChange(TerrainChangeFlags::DetailsChanged | TerrainChangeFlags::AllChanged);
    EXPECT_TRUE(terrain->RendererSets().Empty()) << "destroyed at once";
    EXPECT_EQ(terrain->PendingChanges(), 0u);
}

// Checks that stored lightmap values reach a set made later, that a slot change reaches an
// existing one, and that detail patches are dropped at once for a new density but only in
// UpdateRenderers for new heights.
TEST_F(TerrainComponentTest, ADensityChangeDropsEveryDetailPatchOnceAndSetsPassTheirLightmaps)
{
    Terrain* terrain = MakeTerrain(data);
    // Both slots are packed in one word: the low half 0x0003 is slot 0 and the high half 0x0004 is
    // slot 1. This is set before the renderer set exists, so the set must pick it up when it is
    // made.
    terrain->SetLightmapSlots(0x00040003u);
    terrain->SetLightmapTransform(Vector4f(2.0f, 2.0f, 0.0f, 0.0f), 0);
    Camera* camera = MakeCamera();
    DetailRenderer& details = *terrain->GetRendererSet(*camera, true)->detailRenderer;
    EXPECT_EQ(details.lightmapIndices[0], 3);
    EXPECT_EQ(details.lightmapIndices[1], 4);
    EXPECT_EQ(details.lightmapScaleOffset.x, 2.0f);
    terrain->SetLightmapSlot(9, 1);
    EXPECT_EQ(details.lightmapIndices[1], 9) << "pushed";

    data->detailDatabase.SetResolution(2, 8);
    // Reads the map anew at each call, so the same expression can be compared before and after a
    // change.
    const auto entries = [&] { return details.GetPatchMap(DetailRenderMode::CameraFacingQuad).size(); };
    details.GetRenderPatch(0, 0, DetailRenderMode::CameraFacingQuad, 1.0f);
    terrain->SetDetailDensity(0.5f);
    EXPECT_EQ(entries(), 0u);
    // Refills the map first; on an empty map the repeated density below would pass whether or not
    // it refreshed anything.
    details.GetRenderPatch(0, 0, DetailRenderMode::CameraFacingQuad, 0.5f);
    terrain->SetDetailDensity(0.5f);
    EXPECT_EQ(entries(), 1u) << "the same value refreshes nothing";
    terrain->HandleTerrainDataChange(TerrainChangeFlags::HeightsChanged);
    EXPECT_EQ(entries(), 1u) << "heights wait for UpdateRenderers";
    terrain->UpdateRenderers();
    EXPECT_EQ(entries(), 0u);
}

// Setters are checked on both sides: the value the terrain stores, and the value found in the
// quadtree of a set that already exists.
TEST_F(TerrainComponentTest, SettersClampStoreAndPushAsTheirRulesSay)
{
    Terrain* terrain = MakeTerrain(data);
    struct DensityCase {
        float value;
        float stored;
    };
    // NaN needs its own rule: comparisons with it are false, so a plain std::clamp would hand it
    // back unchanged. The check would notice, since NaN does not even equal itself.
    for (const DensityCase& c : {DensityCase{-1.0f, 0.0f}, DensityCase{2.0f, 1.0f}, DensityCase{0.25f, 0.25f},
                                 DensityCase{std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
        terrain->SetDetailDensity(c.value);
        EXPECT_EQ(terrain->GetDetailDensity(), c.stored) << c.value;
    }

    Camera* camera = MakeCamera();
    TerrainQuadTree* tree = terrain->GetRendererSet(*camera, true)->quadTree;
    struct SlotCase {
        int64_t value;
        int32_t slot;
        uint32_t slots;
        uint32_t errors;
    };
    // The cases build on each other, as each call replaces one half of the word. Storing 7 in slot
    // 0 leaves the high half at 0xFFFF; -1 is stored as 0xFFFF; 65535 is accepted without an
    // error. 70000 reports one error and leaves 0xFFFF instead of wrapping to 4464. The last case
    // puts 12, or 0x000C, in the high half.
    for (const SlotCase& c : {SlotCase{7, 0, 0xFFFF0007u, 0}, SlotCase{-1, 0, 0xFFFFFFFFu, 0},
                              SlotCase{65535, 1, 0xFFFFFFFFu, 0}, SlotCase{70000, 1, 0xFFFFFFFFu, 1},
                              SlotCase{12, 1, 0x000CFFFFu, 0}}) {
        SCOPED_TRACE(c.value);
        ReportCapture reports;
        terrain->SetLightmapSlot(c.value, c.slot);
        EXPECT_EQ(terrain->GetLightmapSlots(), c.slots);
        EXPECT_EQ(reports.Count(), c.errors);
        EXPECT_EQ(uint32_t(tree->lightmapSlots[0]) | (uint32_t(tree->lightmapSlots[1]) << 16), c.slots) << "pushed";
    }

    // The realtime slot is the UV transform composed with the realtime lightmap transform.
    terrain->realtimeUvTransform = Vector4f(2.0f, 3.0f, 0.5f, 0.25f);
    // Order matters: realtimeUvTransform is a plain field and assigning it pushes nothing, so the
    // setter must come after it to send the composed value to the quadtree.
    terrain->SetLightmapTransform(Vector4f(0.5f, 4.0f, 1.0f, 2.0f), 1);
    // x and y are scales, z and w offsets. The UV transform applies first, so its offset is scaled
    // by the lightmap transform before that one's own offset is added: (1, 12, 0.5 * 0.5 + 1 =
    // 1.25, 0.25 * 4 + 2 = 3). These numbers are exact in binary, which allows EXPECT_EQ.
    const Vector4f expected(2.0f * 0.5f, 3.0f * 4.0f, 0.5f * 0.5f + 1.0f, 0.25f * 4.0f + 2.0f);
    for (const Vector4f& pushed : {tree->lightmapTransforms[1], terrain->RealtimeLightmapTransformForRenderers()}) {
        EXPECT_EQ(pushed.x, expected.x);
        EXPECT_EQ(pushed.y, expected.y);
        EXPECT_EQ(pushed.z, expected.z);
        EXPECT_EQ(pushed.w, expected.w);
    }
    // Slot 0 takes no part in the composition; its transform arrives in the quadtree as given.
    terrain->SetLightmapTransform(Vector4f(0.25f, 1.0f, 0.0f, 0.5f), 0);
    EXPECT_EQ(tree->lightmapTransforms[0].x, 0.25f);
    EXPECT_EQ(tree->lightmapTransforms[0].w, 0.5f);

    // A new set starts from the stored values.
    Camera* other = MakeCamera();
    TerrainQuadTree* second = terrain->GetRendererSet(*other, true)->quadTree;
    // 12 is what the last slot case above left in slot 1.
    EXPECT_EQ(second->lightmapSlots[1], 12);
    EXPECT_EQ(second->lightmapTransforms[1].y, expected.y);

    // The splat property block: copied, shared with every quadtree, released with null.
    PropertySheet sheet;
    sheet.SetFloat(ShaderPropertyNameToID("_Wetness"), 0.5f);
    // The terrain keeps its own copy, and the quadtrees point at that copy rather than at the
    // local sheet.
    terrain->SetSplatPropertyBlock(&sheet);
    ASSERT_NE(terrain->GetSplatPropertyBlockPointer(), nullptr);
    EXPECT_EQ(tree->splatPropertySheet, terrain->GetSplatPropertyBlockPointer());
    EXPECT_EQ(second->splatPropertySheet, terrain->GetSplatPropertyBlockPointer());
    PropertySheet read;
    terrain->GetSplatPropertyBlock(read);
    const int32_t at = read.Find(PropertyKind::Float, ShaderPropertyNameToID("_Wetness"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(read.GetFloatAt(at), 0.5f);
    terrain->SetSplatPropertyBlock(nullptr);
    EXPECT_EQ(tree->splatPropertySheet, nullptr);
    // The sheet passed in still holds _Wetness from the earlier read, so finding -1 shows that the
    // getter empties its output when there is no block, rather than leaving it alone.
    terrain->GetSplatPropertyBlock(read);
    EXPECT_EQ(read.Find(PropertyKind::Float, ShaderPropertyNameToID("_Wetness")), -1) << "cleared";
}

// Walks the material kinds by the first-pass shader each one selects, then ties the material's
// life and the data's user entry to the terrain being enabled.
TEST_F(TerrainComponentTest, MaterialKindsChooseTheirShaderSetsAndOnlyTheCustomKindPassesTheTemplate)
{
    Shader* lit = FindShaderByName(TerrainShaderSets::Lit.firstPass);
    Shader* diffuse = MakeShader(TerrainShaderSets::Diffuse.firstPass, {});
    Shader* specular = MakeShader(TerrainShaderSets::Specular.firstPass, {});
    // The add-pass and base-map shaders are needed too: the test ends by expecting no reports, so
    // each built-in kind must find its whole set by name.
    for (const TerrainShaderNames* set : {&TerrainShaderSets::Diffuse, &TerrainShaderSets::Specular}) {
        MakeShader(set->addPass, {});
        MakeShader(set->baseMap, {});
    }
    Shader* custom = MakeShader("Custom/Terrain", {});
    ReportCapture reports;
    Material* source = Material::CreateWithShader(custom);
    Terrain* terrain = MakeTerrain(data);
    // A custom material alone changes nothing while the kind is 0; it is only stored until kind 3
    // selects it.
    terrain->SetCustomMaterial(Ref(source));
    ASSERT_NE(terrain->GetMaterial(), nullptr);
    EXPECT_EQ(terrain->GetMaterial()->FirstPassShader(), lit) << "kind 0";
    struct Case {
        int32_t kind;
        Shader* firstPass;
    };
    // Neighbouring cases expect different shaders, so a call that did nothing would show. The
    // unknown kind 7 falls back to diffuse, and it follows the custom kind so that diffuse cannot
    // be left over from kind 1.
    for (const Case& c : {Case{2, specular}, Case{1, diffuse}, Case{3, custom}, Case{7, diffuse}, Case{0, lit}}) {
        terrain->SetMaterialKind(c.kind);
        EXPECT_EQ(terrain->GetMaterial()->FirstPassShader(), c.firstPass) << c.kind;
    }
    terrain->SetEnabled(false);
    EXPECT_EQ(terrain->GetMaterial(), nullptr) << "the material lives while the terrain is registered";
    EXPECT_FALSE(data->HasUser(terrain->GetEntity()));
    terrain->SetEnabled(true);
    EXPECT_TRUE(data->HasUser(terrain->GetEntity()));
    EXPECT_EQ(terrain->GetMaterial()->FirstPassShader(), lit);
    EXPECT_EQ(reports.Count(), 0u) << "every kind found its shaders";
    NativeObject::Destroy(source);
}

// Without data, a height query returns 0 with one report and the bounds shrink to the terrain's
// position. With data, the bounds' centre is the position plus half the size: half of 64 along x
// and of 32 along z.
TEST_F(TerrainComponentTest, QueriesWithoutDataReportOnceAndTheQuadMeshIsTheUnitQuad)
{
    Terrain* terrain = MakeTerrain(nullptr, Vector3f(10.0f, 2.0f, 20.0f));
    {
        ReportCapture reports;
        EXPECT_EQ(terrain->SampleHeight(Vector3f(11.0f, 0.0f, 21.0f)), 0.0f);
        EXPECT_EQ(reports.Count(), 1u);
    }
    AABB box = terrain->GetWorldBounds();
    EXPECT_EQ(box.center.x, 10.0f);
    EXPECT_EQ(box.extents.x, 0.0f);

    terrain->SetTerrainData(Ref(data));
    box = terrain->GetWorldBounds();
    EXPECT_FLOAT_EQ(box.center.x, 10.0f + 32.0f);
    EXPECT_FLOAT_EQ(box.center.z, 20.0f + 16.0f);
    EXPECT_FLOAT_EQ(box.extents.x, 32.0f);

    Mesh* quad = terrain->GetQuadMesh();
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(terrain->GetQuadMesh(), quad) << "made once";
    EXPECT_EQ(quad->GetVertexCount(), 4u);
    EXPECT_EQ(quad->GetHideFlags(), NativeObject::EngineMadeHideFlags);
    DynamicArray<uint32_t> indices(LabelTempThread);
    quad->GetIndices(indices, 0);
    // Two triangles share the edge between vertices 1 and 2. Seen in the xz plane, both run in the
    // same turning direction, so both face the same way.
    EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.end()), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    const StridedView positions = quad->GetPositionView();
    const StridedView uvs = quad->GetTexCoordView(0);
    // One table serves both attributes, as each vertex's texture coordinates equal its x and z.
    const float expected[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (uint32_t i = 0; i < 4; ++i) {
        // Elements are reached by the view's stride, because the next position need not directly
        // follow this one in memory.
        const auto* p = reinterpret_cast<const Vector3f*>(positions.data + i * positions.stride);
        const auto* uv = reinterpret_cast<const float*>(uvs.data + i * uvs.stride);
        EXPECT_EQ(p->x, expected[i][0]);
        EXPECT_EQ(p->z, expected[i][1]);
        EXPECT_EQ(uv[0], expected[i][0]);
        EXPECT_EQ(uv[1], expected[i][1]);
    }
    // Reset frees the mesh, so its id is kept and looked up afterwards instead of touching the old
    // pointer.
    const int32_t quadId = quad->GetInstanceId();
    terrain->Reset();
    EXPECT_EQ(ObjectRef{quadId}.Dereference(), nullptr) << "reset destroys the quad mesh";
}

// ======== Stored form

// Every stored value differs from its default.
void FillSettings(Terrain& terrain, int32_t dataId, int32_t materialId)
{
    terrain.SetTerrainData(ObjectRef{dataId});
    terrain.treeDrawDistance = 11.0f;
    terrain.billboardDistance = 12.0f;
    terrain.crossFadeLength = 13.0f;
    terrain.meshTreeLimit = 14;
    terrain.detailDrawDistance = 15.0f;
    terrain.SetDetailDensity(0.5f);
    terrain.screenErrorTolerance = 17.0f;
    terrain.baseMapDistance = 18.0f;
    terrain.lodLevelLimit = 2;
    terrain.castsShadows = 0;
    terrain.drawsHeightField = 0;
    terrain.drawsVegetation = 0;
    terrain.probeMode = 3;
    // 2 differs from the default 0 and also from 1 and 3, the kinds derived when reading version
    // 2, so a derived kind is never mistaken for the stored one.
    terrain.SetMaterialKind(2);
    terrain.SetLegacySpecularColor(ColorRGBA32(1, 2, 3, 4));
    terrain.SetLegacyShininess(0.5f);
    terrain.SetCustomMaterial(ObjectRef{materialId});
    terrain.SetLightmapSlots(0x00090008u);
    // All the components of the four transforms differ, from 2 to 17, so exchanged components or
    // exchanged transforms change the stored bytes.
    terrain.SetLightmapTransform(Vector4f(2, 3, 4, 5), 0);
    terrain.SetLightmapTransform(Vector4f(6, 7, 8, 9), 1);
    terrain.treeProbeLighting = 0;
    terrain.realtimeUvTransform = Vector4f(10, 11, 12, 13);
    terrain.spareUvTransform = Vector4f(14, 15, 16, 17);
}

// Only one component of each transform is checked here; the round-trip test covers the others by
// comparing the bytes written again.
void ExpectSettings(const Terrain& terrain, int32_t dataId, int32_t materialId)
{
    EXPECT_EQ(terrain.GetTerrainDataRef().instanceId, dataId);
    EXPECT_EQ(terrain.treeDrawDistance, 11.0f);
    EXPECT_EQ(terrain.billboardDistance, 12.0f);
    EXPECT_EQ(terrain.crossFadeLength, 13.0f);
    EXPECT_EQ(terrain.meshTreeLimit, 14);
    EXPECT_EQ(terrain.detailDrawDistance, 15.0f);
    EXPECT_EQ(terrain.GetDetailDensity(), 0.5f);
    EXPECT_EQ(terrain.screenErrorTolerance, 17.0f);
    EXPECT_EQ(terrain.baseMapDistance, 18.0f);
    EXPECT_EQ(terrain.lodLevelLimit, 2);
    EXPECT_EQ(terrain.castsShadows, 0);
    EXPECT_EQ(terrain.drawsHeightField, 0);
    EXPECT_EQ(terrain.drawsVegetation, 0);
    EXPECT_EQ(terrain.probeMode, 3);
    EXPECT_EQ(terrain.GetMaterialKind(), 2);
    EXPECT_EQ(terrain.GetLegacySpecularColor(), ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(terrain.GetLegacyShininess(), 0.5f);
    EXPECT_EQ(terrain.GetCustomMaterial().instanceId, materialId);
    EXPECT_EQ(terrain.GetLightmapSlots(), 0x00090008u);
    EXPECT_EQ(terrain.GetLightmapTransform(0).w, 5.0f);
    EXPECT_EQ(terrain.GetLightmapTransform(1).x, 6.0f);
    EXPECT_EQ(terrain.treeProbeLighting, 0);
    EXPECT_EQ(terrain.realtimeUvTransform.z, 12.0f);
    EXPECT_EQ(terrain.spareUvTransform.w, 17.0f);
}

// Copies between objects leave the component's entity out.
constexpr uint32_t Copying = FieldList::CopyingBetweenObjects;

// With flags 0 the stream starts with the entity reference, 12 bytes; with Copying it is left out.
// Callers of Swapped must pass withEntity to match.
std::vector<uint8_t> Write(Terrain& terrain, uint32_t flags)
{
    BoundWriter writer(flags);
    terrain.TransferWrite(writer.transfer);
    return writer.Complete();
}

// The stream bytes in the other byte order: the widths of the stored units in stream order
// (a reference is a 4-byte file index and an 8-byte local id; one-byte fields, alignment and
// the packed colour's bytes stay as they are).
std::vector<uint8_t> Swapped(const std::vector<uint8_t>& bytes, bool withEntity = false)
{
    std::vector<uint32_t> units;
    if (withEntity)
        units = {4, 8};
    units.insert(units.end(), {1, 1, 1, 1, 4, 8});       // enabled, align; terrainData
    // The insert overload takes a count, then a value: nine units of four bytes.
    units.insert(units.end(), 9, 4);                     // treeDrawDistance .. lodLevelLimit
    units.insert(units.end(), {1, 1, 1, 1, 4, 4});       // three bools, align; probeMode, materialKind
    // The two lightmap indices are separate two-byte units. Swapping them as one four-byte unit
    // would also exchange the two slots.
    units.insert(units.end(), {1, 1, 1, 1, 4, 4, 8, 2, 2});  // colour, shininess, customMaterial, indices
    units.insert(units.end(), 8, 4);                     // the two lightmap transforms
    units.insert(units.end(), {1, 1, 1, 1});             // treeProbeLighting, align
    units.insert(units.end(), 8, 4);                     // the two UV transforms
    std::vector<uint8_t> out;
    size_t at = 0;
    for (uint32_t unit : units) {
        EXPECT_LE(at + unit, bytes.size());
        // The check only records a failure, so the break is needed as well: past the end, the
        // unsigned subtraction below would wrap and give iterators outside the vector.
        if (at + unit > bytes.size())
            break;
        // Reverse iterators copy the unit back to front. In a 156-byte stream with at = 4 and unit
        // = 4, the range starts at rbegin + 148, byte 7, and stops before rbegin + 152, byte 3,
        // giving bytes 7, 6, 5, 4.
        out.insert(out.end(), bytes.rbegin() + std::ptrdiff_t(bytes.size() - at - unit),
                   bytes.rbegin() + std::ptrdiff_t(bytes.size() - at));
        at += unit;
    }
    // Catches a stored field added without a width in the list above.
    EXPECT_EQ(at, bytes.size()) << "every stored unit listed";
    return out;
}

// Pins the row names and their order, the rows with the lightmap flags and the colour row's own
// version, then reads the data back natively, byte-swapped and by name.
TEST_F(TerrainComponentTest, TheStoredFormHasItsRowsInOrderAndRoundTripsInEveryContext)
{
    Terrain* source = MakeTerrain(nullptr);
    Material* customMaterial = Material::CreateNew();
    const int32_t dataId = data->GetInstanceId();
    const int32_t materialId = customMaterial->GetInstanceId();
    FillSettings(*source, dataId, materialId);

    StoredForm stored;
    StoreObject(stored, *source);
    FieldTreeIterator root = stored.tree.Root();
    EXPECT_EQ(root.Node().version, Terrain::ClassVersion);
    std::vector<std::string> rows;
    std::vector<std::string> lightmapRows;
    for (FieldTreeIterator child = root.FirstChild(); !child.IsEnd(); child = child.NextSibling()) {
        rows.push_back(child.FieldName());
        // The whole mask must be present; a row with only some of these bits does not count.
        if ((child.Node().metaFlags & Terrain::LightmapMetaFlags) == Terrain::LightmapMetaFlags)
            lightmapRows.push_back(child.FieldName());
    }
    const std::vector<std::string> expectedRows = {
        "entity",        "enabled",           "terrainData",          "treeDrawDistance",  "billboardDistance",
        "crossFadeLength", "meshTreeLimit",   "detailDrawDistance",   "detailDensity",     "screenErrorTolerance",
        "baseMapDistance", "lodLevelLimit",   "castsShadows",         "drawsHeightField",  "drawsVegetation",
        "probeMode",     "materialKind",      "legacySpecularColor",  "legacyShininess",   "customMaterial",
        "lightmapIndex", "realtimeLightmapIndex", "lightmapTransform", "realtimeLightmapTransform",
        "treeProbeLighting", "realtimeUvTransform", "spareUvTransform"};
    EXPECT_EQ(rows, expectedRows);
    EXPECT_EQ(lightmapRows, (std::vector<std::string>{"lightmapIndex", "realtimeLightmapIndex", "lightmapTransform",
                                                      "realtimeLightmapTransform", "realtimeUvTransform",
                                                      "spareUvTransform"}));
    EXPECT_EQ(FieldTree::FindByPath(root, "legacySpecularColor").Node().version, 2);

    const std::vector<uint8_t> written = Write(*source, Copying);
    const std::vector<uint8_t> swapped = Swapped(written);
    StoredForm copied;
    StoreObject(copied, *source, Copying);
    // Context 0 reads the native bytes, 1 the swapped ones and 2 goes by name through the field
    // tree.
    for (int context = 0; context < 3; ++context) {
        SCOPED_TRACE(context);
        Terrain* read = MakeTerrain(nullptr);
        if (context == 2) {
            BoundByName reader(copied, Copying);
            read->TransferByName(reader.transfer);
        } else {
            BoundReader reader(context == 0 ? written : swapped, Copying);
            if (context == 0)
                read->TransferRead(reader.transfer);
            else
                read->TransferReadSwapped(reader.transfer);
            EXPECT_EQ(reader.End(), written.size());
        }
        ExpectSettings(*read, dataId, materialId);
        EXPECT_TRUE(data->HasUser(read->GetEntity())) << "the read data went through the setter";
        // Writing the read object again must give identical bytes, which covers the values
        // ExpectSettings does not look at.
        EXPECT_EQ(Write(*read, Copying), written);
    }

    // The remap visits the two references after the component part.
    struct Recording : RemapFunctor {
        // Returns the id unchanged, so the visit records references without altering the source.
        int32_t Remap(int32_t instanceId, uint32_t) override
        {
            seen.push_back(instanceId);
            return instanceId;
        }
        std::vector<int32_t> seen;
    } functor;
    RemapTransfer remap(0, false);
    remap.SetFunctor(&functor);
    source->TransferRemap(remap);
    // Must be an ASSERT: with fewer than two entries, size() - 2 would wrap and index outside the
    // vector.
    ASSERT_GE(functor.seen.size(), 2u);
    EXPECT_EQ(functor.seen[functor.seen.size() - 2], dataId);
    EXPECT_EQ(functor.seen.back(), materialId);
    NativeObject::Destroy(customMaterial);
}

TEST_F(TerrainComponentTest, VersionTwoDataTakesItsMaterialKindFromTheCustomMaterial)
{
    Material* customMaterial = Material::CreateNew();
    struct Case {
        int32_t material;
        uint16_t version;
        int32_t kind;
    };
    // The stored kind is 2 in all three cases. At version 2 it is overridden: 3 when a custom
    // material is set, 1 when there is none. At version 3 the stored 2 stands.
    for (const Case& c : {Case{customMaterial->GetInstanceId(), 2, 3}, Case{0, 2, 1}, Case{0, 3, 2}}) {
        SCOPED_TRACE(c.version * 10 + (c.material != 0));
        Terrain* source = MakeTerrain(nullptr);
        source->SetMaterialKind(2);
        source->SetCustomMaterial(ObjectRef{c.material});
        StoredForm stored;
        StoreObject(stored, *source);
        // Only the version stamp in the stored tree changes, not the data, which is enough for the
        // by-name read to treat it as older data.
        stored.tree.Root().Node().version = c.version;
        Terrain* read = MakeTerrain(nullptr);
        BoundByName reader(stored);
        read->TransferByName(reader.transfer);
        EXPECT_EQ(read->GetMaterialKind(), c.kind);
    }
    NativeObject::Destroy(customMaterial);
}

// The fuzz target's seeds of the terrain component: an options byte (0x40 and the context: 0
// native, 1 swapped, 2 by name, 3 by name at node version 2) and the component's data, whose
// references name (file 0, local id 1) for the terrain data and (0, 2) for the material. Each
// is read here as the target reads it; with ENGINE_WRITE_FUZZ_SEEDS set to a folder
// (fuzz/terrain_data_corpus) they are written there.
TEST_F(TerrainComponentTest, TheComponentFuzzSeedsReadAsTheTargetReadsThem)
{
    // Static, because lambdas without captures can still name static variables. They keep their
    // values between runs of the test, hence the fresh assignments below.
    static int32_t dataId = 0;
    static int32_t materialId = 0;
    Material* customMaterial = Material::CreateNew();
    dataId = data->GetInstanceId();
    materialId = customMaterial->GetInstanceId();
    // Instance ids depend on what was created earlier, so the seeds use the fixed ids 1 and 2
    // instead. Any other object, the source's entity included, becomes 0, which resolves to no
    // object.
    GetObjectStoreSlots().ToFileReference = [](const NativeObject* object, FileReference& out) {
        const int32_t id = NativeObject::InstanceIdOrZero(object);
        out.fileIndex = 0;
        out.localId = id == dataId ? 1 : id == materialId ? 2 : 0;
    };
    GetObjectStoreSlots().ResolveFileReference = [](const FileReference& reference, int32_t& outInstanceId) {
        outInstanceId = reference.fileIndex != 0 ? 0 : reference.localId == 1 ? dataId : reference.localId == 2 ? materialId : 0;
    };
    Terrain* source = MakeTerrain(nullptr);
    FillSettings(*source, dataId, materialId);
    const std::vector<uint8_t> filled = Write(*source, 0);
    // Produced directly rather than by MakeTerrain, and left unfilled, so its bytes hold the
    // defaults; the test has to destroy it itself.
    Terrain* fresh = static_cast<Terrain*>(ProduceObject(&Terrain::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    const std::vector<uint8_t> defaults = Write(*fresh, 0);

    struct Seed {
        const char* name;
        uint8_t options;
        std::vector<uint8_t> bytes;
        int32_t materialKind;
    };
    // The same filled data yields kind 2 in three contexts but 3 under options 0x43, because there
    // it is read as version 2 with a custom material set.
    const Seed seeds[] = {
        {"component_native", 0x40, filled, 2},
        {"component_swapped", 0x41, Swapped(filled, true), 2},
        {"component_by_name", 0x42, filled, 2},
        {"component_version_2_by_name", 0x43, filled, 3},
        {"component_defaults_native", 0x40, defaults, 0},
    };
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        Terrain* read = static_cast<Terrain*>(ProduceObject(&Terrain::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        // The low two bits hold the context: 0x43 & 3 = 3.
        const uint8_t context = seed.options & 3;
        // The by-name contexts read a form stored from the source here; the seed's own bytes only
        // go into the file.
        if (context >= 2) {
            StoredForm stored;
            StoreObject(stored, *source);
            stored.tree.Root().Node().version = context == 3 ? Terrain::LastImplicitKindVersion : Terrain::ClassVersion;
            BoundByName reader(stored);
            read->TransferByName(reader.transfer);
        } else {
            BoundReader reader(seed.bytes);
            if (context == 1)
                read->TransferReadSwapped(reader.transfer);
            else
                read->TransferRead(reader.transfer);
            EXPECT_EQ(reader.End(), seed.bytes.size());
        }
        EXPECT_EQ(read->GetMaterialKind(), seed.materialKind);
        // An expected kind of 0 marks the defaults seed, which refers to no terrain data.
        EXPECT_EQ(read->GetTerrainDataRef().instanceId, seed.materialKind == 0 ? 0 : dataId);
        NativeObject::Destroy(read);
        if (folder != nullptr) {
            // Binary mode keeps bytes that look like line ends from being translated on platforms
            // that do so.
            std::ofstream out(std::string(folder) + "/" + seed.name, std::ios::binary);
            out.put(char(seed.options));
            out.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
        }
    }
    NativeObject::Destroy(fresh);
    NativeObject::Destroy(customMaterial);
}

}  // namespace
