// The renderers that stand for a terrain's tree instances: mesh-tree slots, LOD-group parts and
// billboards with their masks and placements, the baked light-probe indices, instance edits,
// and the per-instance wind records.

#include <gtest/gtest.h>

#include <cmath>

#include "math/aabb_transform.h"
#include "modules/terrain/data/tree_database.h"
#include "modules/terrain/trees/tree_component.h"
#include "modules/terrain/trees/tree_instance_renderers.h"
#include "modules/terrain/trees/tree_object_lookup.h"
#include "modules/terrain/wind/wind_data.h"
#include "modules/terrain/wind/wind_manager.h"
#include "tests/modules/terrain/trees/tree_template_fixture.h"

namespace {

// The terrain is 64 x 8 x 32 at the origin.
const Vector3f TerrainSize(64.0f, 8.0f, 32.0f);

// Positions are fractions of the terrain size, not world units: on the 64 x 8 x 32 terrain, (0.5,
// 0.5) lands at x = 32, z = 16. The rotation is in radians about y.
TreePlacement Tree(float x, float z, int32_t prototype, float width = 1.0f, float height = 1.0f, float rotation = 0.0f)
{
    TreePlacement tree;
    tree.position[0] = x;
    tree.position[2] = z;
    tree.widthScale = width;
    tree.heightScale = height;
    tree.rotation = rotation;
    tree.prototypeIndex = prototype;
    return tree;
}

// Holds one TerrainData whose tree database feeds the renderer set under test. A test calls
// MakePrototypes first and Build second, since the set is built from the prototypes and instances
// that the database has at that moment.
class TreeInstanceRenderersTest : public TreeTemplateTest {
protected:
    void SetUp() override
    {
        TreeTemplateTest::SetUp();
        WindManager::Initialise();
        data = MakeData();
    }
    void TearDown() override
    {
        // The set was built over the database and holds wind records, so it goes before the wind
        // manager and the base fixture. Left to the member's destructor, it would outlive both.
        renderers.reset();
        WindManager::Shutdown();
        TreeTemplateTest::TearDown();
    }

    // Prototype 0: a mesh tree. Prototype 1: an LOD group whose one mesh renderer (a child
    // placed at (1, 0, 0)) is listed in levels 0 and 1 and whose level 2 is a billboard
    // renderer (with an asset unless told otherwise).
    void MakePrototypes(bool billboardAsset = true, WindData* wind = nullptr, uint32_t probeUsage = 1)
    {
        // The pine's mesh box has centre height 2 and half height 2, so it stands on the pivot.
        // The scaled extents and centres checked in the tests start from these numbers.
        Entity* pine = MakeEntity("pine");
        AddMeshTree(*pine, MakeMesh(AABB(Vector3f(0, 2, 0), Vector3f(1, 2, 1))), {MakeMaterial(treeShader)});
        Entity* oak = MakeEntity("oak");
        part = MakePart(*oak, "trunk", MakeMesh(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1))), MakeMaterial(treeShader, 1.0f));
        part->GetEntity()->GetTransform()->SetLocalPosition(Vector3f(1, 0, 0));
        part->SetLightProbeMode(probeUsage);
        // The tree component is what gives the template wind. With no wind data none is added, and
        // the set then makes no wind records.
        if (wind != nullptr)
            Add<TreeComponent>(*part->GetEntity())->windData = Ref(wind);
        BillboardRenderer* far = MakeBillboard(*oak, "far", MakeMaterial(treeShader, 1.0f), billboardAsset);
        // The same renderer in levels 0 and 1 must become one part with two mask bits, not two
        // parts. The billboard renderer stands alone in level 2.
        MakeGroup(*oak, {{part}, {part}, {far}});
        TreeSpecies species[2];
        species[0].templateObject = Ref(pine);
        species[1].templateObject = Ref(oak);
        data->treeDatabase.SetPrototypes(species, 2);
    }
    // Trees are appended to the database, so a second call in one test would keep the earlier
    // ones. It would also replace the set, leaving the reference returned before dangling.
    TreeInstanceRenderers& Build(std::initializer_list<TreePlacement> trees)
    {
        for (const TreePlacement& tree : trees)
            data->treeDatabase.Instances().PushBack(tree);
        renderers = std::make_unique<TreeInstanceRenderers>(data->treeDatabase, Vector3f(), TerrainSize);
        renderers->RebuildInstances();
        return *renderers;
    }
    // An LOD tree's entry in InstanceSlots is the first of its consecutive slots. With the usual
    // part and billboard, offset 0 is the part and 1 the billboard, so tree 1 of two LOD trees has
    // slots 2 and 3. The instance must have LOD renderers: a -1 would wrap to a huge index, and a
    // mesh tree's entry counts mesh slots instead.
    TreeRendererSlot& LodSlotOf(int32_t instance, uint32_t offset = 0)
    {
        return renderers->LodSlots()[uint32_t(renderers->InstanceSlots()[uint32_t(instance)]) + offset];
    }
    // The translation sits in the last column, as Get takes the row first.
    static Vector3f Translation(const Matrix4x4f& m) { return Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3)); }

    TerrainData* data = nullptr;
    MeshRenderer* part = nullptr;
    std::unique_ptr<TreeInstanceRenderers> renderers;
};

TEST_F(TreeInstanceRenderersTest, MeshTreesGetOneSlotEachAndAZeroScaleHidesTheirSlot)
{
    MakePrototypes();
    // The second tree has zero width and the third zero height, so each scale is shown to hide a
    // tree on its own. Hidden trees still keep their slots.
    TreeInstanceRenderers& set = Build({Tree(0.5f, 0.5f, 0, 2.0f, 3.0f), Tree(0.25f, 0.25f, 0, 0.0f, 1.0f),
                                        Tree(0.75f, 0.75f, 0, 1.0f, 0.0f)});
    ASSERT_EQ(set.MeshSlots().Size(), 3u);
    EXPECT_EQ(set.LodSlots().Size(), 0u);
    const TreeRendererSlot& first = set.MeshSlots()[0];
    EXPECT_EQ(first.flags & TreeRendererSlot::HiddenFlag, 0);
    EXPECT_EQ(set.MeshSlots()[1].flags & TreeRendererSlot::HiddenFlag, TreeRendererSlot::HiddenFlag);
    EXPECT_EQ(set.MeshSlots()[2].flags & TreeRendererSlot::HiddenFlag, TreeRendererSlot::HiddenFlag);
    // A mesh tree belongs to no LOD group, so its slot carries no level bits.
    EXPECT_EQ(first.pipelineIndex, -1);
    EXPECT_EQ(first.lodMask, 0u);

    // Placed by translation alone; the box is the prototype's scaled by width and height.
    const RendererNode& node = first.renderer->GetNode();
    EXPECT_EQ(Translation(node.worldMatrix).x, 32.0f);
    // The width of 2 must not show up in the matrix. It appears in the local box instead: extents
    // x 1 * 2 = 2 and y 2 * 3 = 6, with the centre raised to 2 * 3 = 6.
    EXPECT_EQ(node.worldMatrix.Get(0, 0), 1.0f);
    EXPECT_EQ(node.localAABB.extents.x, 2.0f);
    EXPECT_EQ(node.localAABB.extents.y, 6.0f);
    EXPECT_EQ(set.MeshSlotBounds()[0].center.y, 6.0f);
    EXPECT_EQ(first.renderer->GetMaterialRefAt(0).instanceId,
              data->treeDatabase.PrototypeData()[0].meshMaterials[0]->GetInstanceId());
    EXPECT_EQ(first.renderer->GetShadowCastingMode(), 1u);
}

TEST_F(TreeInstanceRenderersTest, AnLodTreeMakesOnePartPerRendererAndABillboardOnItsLastLevel)
{
    MakePrototypes();
    TreeInstanceRenderers& set = Build({Tree(0.5f, 0.5f, 1), Tree(0.25f, 0.5f, 1, 2.0f, 1.0f, float(M_PI) / 2)});
    ASSERT_EQ(set.Prototypes()[1].parts.Size(), 1u);
    EXPECT_EQ(set.Prototypes()[1].parts[0].lodMask, 0b11u);
    // Two trees with a part and a billboard each.
    ASSERT_EQ(set.LodSlots().Size(), 4u);
    EXPECT_EQ(LodSlotOf(0).renderer->GetKind(), TreeInstanceRenderer::Kind::LodPart);
    EXPECT_EQ(LodSlotOf(0).lodMask, 0b11u);
    EXPECT_EQ(LodSlotOf(0, 1).renderer->GetKind(), TreeInstanceRenderer::Kind::Billboard);
    EXPECT_EQ(LodSlotOf(0, 1).lodMask, 1u << 2);
    // Tree registrations start at index 1. Index 0 is taken before the first tree, which is why
    // two trees give a record count of 3.
    EXPECT_EQ(LodSlotOf(0).lodIndex, 1u);
    EXPECT_EQ(LodSlotOf(1).lodIndex, 2u);
    EXPECT_EQ(set.LodRegistry().GetRecordCount(), 3u);

    // The part sits at the instance matrix times its local matrix: (1, 0, 0) turned a quarter
    // about y and scaled by the width 2 gives (0, 0, -2) from the instance.
    const Vector3f at = Translation(LodSlotOf(1).renderer->GetNode().worldMatrix);
    EXPECT_NEAR(at.x, 16.0f, 1e-4f);
    EXPECT_NEAR(at.z, 16.0f - 2.0f, 1e-4f);
    auto* billboard = static_cast<TreeBillboardRenderer*>(LodSlotOf(1, 1).renderer);
    EXPECT_EQ(billboard->width, 2.0f);
    EXPECT_FLOAT_EQ(billboard->rotation, float(M_PI) / 2);
    EXPECT_EQ(billboard->GetNode().worldMatrix.Get(0, 1), 0.0f);  // upright
}

TEST_F(TreeInstanceRenderersTest, ABillboardRendererWithoutAnAssetMakesNoBillboard)
{
    MakePrototypes(false);
    TreeInstanceRenderers& set = Build({Tree(0.5f, 0.5f, 1)});
    // One slot and not two: the tree keeps its part, and level 2 simply has no renderer.
    ASSERT_EQ(set.LodSlots().Size(), 1u);
    EXPECT_EQ(LodSlotOf(0).renderer->GetKind(), TreeInstanceRenderer::Kind::LodPart);
}

TEST_F(TreeInstanceRenderersTest, InstanceKUsesTheBakedProbeBasePlusKWithinTheRange)
{
    MakePrototypes();
    TreeInstanceRenderers& set = Build({Tree(0.1f, 0.1f, 1), Tree(0.2f, 0.2f, 1), Tree(0.3f, 0.3f, 1)});
    auto probe = [&](int32_t instance) { return LodSlotOf(instance).renderer->GetNode().probeIndex; };
    // The index and the flag are checked separately because both must change together: a cleared
    // index with the flag still set would claim baked data that is not there.
    auto baked = [&](int32_t instance) {
        return (LodSlotOf(instance).renderer->GetNode().flags & RendererFlags::ExternalProbeDataBit) != 0;
    };
    // Base 10 and count 2 cover instances 0 and 1, which get 10 + 0 and 10 + 1. Instance 2 lies
    // past the range and gets -1.
    set.SetLightingIndexRange(10, 2);
    EXPECT_EQ(probe(0), 10);
    EXPECT_EQ(probe(1), 11);
    EXPECT_TRUE(baked(1));
    EXPECT_EQ(probe(2), -1);
    EXPECT_FALSE(baked(2));
    // An empty range has to take back the indices handed out by the call before, not only skip new
    // ones.
    set.SetLightingIndexRange(-1, 0);
    EXPECT_EQ(probe(0), -1);
    EXPECT_FALSE(baked(0));
}

TEST_F(TreeInstanceRenderersTest, AnEditMovesThePartsWithTheirLocalMatrixAndHidesAZeroScale)
{
    MakePrototypes();
    TreeInstanceRenderers& set = Build({Tree(0.5f, 0.5f, 1)});
    // An edit is made in two steps: the database entry is overwritten, then UpdateInstance reads
    // it again. Changing the copy alone would move nothing.
    TreePlacement edited = data->treeDatabase.Instances()[0];
    edited.rotation = float(M_PI);
    edited.widthScale = 0.0f;
    data->treeDatabase.Instances()[0] = edited;
    set.UpdateInstance(0);
    // (1, 0, 0) turned half a turn, scaled by width 0: the part stays on the instance.
    EXPECT_NEAR(Translation(LodSlotOf(0).renderer->GetNode().worldMatrix).x, 32.0f, 1e-4f);
    EXPECT_EQ(LodSlotOf(0).flags & TreeRendererSlot::HiddenFlag, TreeRendererSlot::HiddenFlag);
    EXPECT_EQ(LodSlotOf(0, 1).flags & TreeRendererSlot::HiddenFlag, TreeRendererSlot::HiddenFlag);

    // The half turn from the first edit is still in place, so with width 1 the part's offset (1,
    // 0, 0) becomes (-1, 0, 0) and its x is 32 - 1 = 31. Both hidden flags must also be able to
    // clear again.
    edited.widthScale = 1.0f;
    data->treeDatabase.Instances()[0] = edited;
    set.UpdateInstance(0);
    EXPECT_NEAR(Translation(LodSlotOf(0).renderer->GetNode().worldMatrix).x, 31.0f, 1e-4f);
    EXPECT_EQ(LodSlotOf(0).flags & TreeRendererSlot::HiddenFlag, 0);
    // The slot bounds are stored apart from the renderer's own world box, so an edit has to bring
    // both up to date.
    EXPECT_EQ(set.LodSlotBounds()[0].center.x, LodSlotOf(0).renderer->GetNode().worldAABB.center.x);
}

TEST_F(TreeInstanceRenderersTest, AddingTellsWhetherTheNewInstanceIsAMeshTree)
{
    MakePrototypes();
    TreeInstanceRenderers& set = Build({Tree(0.5f, 0.5f, 0)});
    data->treeDatabase.Instances().PushBack(Tree(0.1f, 0.1f, 1));
    // AddInstance takes the tree just appended to the database, so the push has to come first, one
    // tree per call.
    EXPECT_FALSE(set.AddInstance());
    // The entry counts within the array of the tree's own kind: instance 1 starts at LOD slot 0,
    // while instance 2 below gets mesh slot 1, after instance 0.
    EXPECT_EQ(set.InstanceSlots()[1], 0);
    EXPECT_EQ(set.LodSlots().Size(), 2u);
    data->treeDatabase.Instances().PushBack(Tree(0.2f, 0.2f, 0));
    EXPECT_TRUE(set.AddInstance());
    EXPECT_EQ(set.InstanceSlots()[2], 1);
    EXPECT_EQ(set.MeshSlots().Size(), 2u);
    // An instance whose prototype has no record (written past the database's validation)
    // gets no renderer and edits of it change nothing.
    data->treeDatabase.Instances().PushBack(Tree(0.3f, 0.3f, 9));
    EXPECT_FALSE(set.AddInstance());
    EXPECT_EQ(set.InstanceSlots()[3], -1);
    set.UpdateInstance(3);
    EXPECT_EQ(set.MeshSlots().Size(), 2u);
}

TEST_F(TreeInstanceRenderersTest, ATemplateWithoutATreeComponentHasNoWind)
{
    MakePrototypes();
    TreeInstanceRenderers& set = Build({Tree(0.5f, 0.5f, 1)});
    EXPECT_TRUE(set.WindInstances().empty());
    const TreeWindSheet sheet = set.GetWindSheet(0, false);
    EXPECT_EQ(sheet.sheet, nullptr);
    EXPECT_FALSE(sheet.hasWind);
    EXPECT_EQ(sheet.value, 0.0f);
    // An instance index of -1 is accepted and gives an empty sheet, like an instance without a
    // record.
    EXPECT_EQ(set.GetWindSheet(-1, true).sheet, nullptr);
}

TEST_F(TreeInstanceRenderersTest, AWindRecordNobodyAskedForDuringAFrameRestarts)
{
    auto* wind = static_cast<WindData*>(ProduceObject(&WindData::typeRecord, 0, Label50, CreateMode::Normal));
    WindManager* manager = WindManager::Get();
    manager->AddState(wind->GetState());
    wind->GetState().targetStrength = 1.0f;
    MakePrototypes(true, wind);
    TreeInstanceRenderers& set = Build({Tree(0.5f, 0.5f, 1)});
    ASSERT_EQ(set.WindInstances().size(), 1u);
    // The reference stays usable because nothing below adds instances or rebuilds the set.
    TreeWindInstance& record = set.WindInstances()[0];
    ASSERT_NE(record.meshSheet, nullptr);
    ASSERT_NE(record.billboardSheet, nullptr);
    DynamicArray<TreeRendererSlot> slots(LabelCoreRecords);
    DynamicArray<AABB> boxes(LabelCoreRecords);
    const DynamicArray<int32_t> none(LabelCoreRecords);

    // No zone blows: each step sets the asset's aim back to calm, so the test aims it again.
    manager->Update(0.5f);
    wind->GetState().targetStrength = 1.0f;
    TreeWindSheet sheet = set.GetWindSheet(0, false);
    EXPECT_EQ(sheet.sheet, record.meshSheet);
    EXPECT_TRUE(sheet.hasWind);
    EXPECT_EQ(set.GetWindSheet(0, true).sheet, record.billboardSheet);

    // Asked for in the frame before: the phases go on from where they were.
    set.CollectRenderers(none, slots, boxes);
    // A marker that tells the two outcomes apart: a record that goes on reads 123 plus the state's
    // increment, while one that restarts takes the state's own phase.
    record.windState.phases[0] = 123.0f;
    manager->Update(1.0f);
    wind->GetState().targetStrength = 1.0f;
    set.GetWindSheet(0, false);
    EXPECT_FLOAT_EQ(record.windState.phases[0], 123.0f + wind->GetState().increments[0]);

    // A frame without a request: the record starts again from the state's phases.
    set.CollectRenderers(none, slots, boxes);
    set.CollectRenderers(none, slots, boxes);
    record.windState.phases[0] = 123.0f;
    manager->Update(1.5f);
    wind->GetState().targetStrength = 1.0f;
    set.GetWindSheet(0, false);
    EXPECT_EQ(record.windState.phases[0], wind->GetState().phases[0]);
}

TEST_F(TreeInstanceRenderersTest, CullingGetsTheFramesMeshTreesThenEveryLodSlotAndVisibleOnesTakeTheirWind)
{
    auto* wind = static_cast<WindData*>(ProduceObject(&WindData::typeRecord, 0, Label50, CreateMode::Normal));
    WindManager::Get()->AddState(wind->GetState());
    wind->GetState().targetStrength = 1.0f;
    MakePrototypes(true, wind);
    // An LOD tree sits between two mesh trees, so the instance order differs from the slot order
    // and a mix-up of the two would show.
    TreeInstanceRenderers& set = Build({Tree(0.1f, 0.1f, 0), Tree(0.2f, 0.2f, 1), Tree(0.3f, 0.3f, 0)});
    DynamicArray<TreeRendererSlot> slots(LabelCoreRecords);
    DynamicArray<AABB> boxes(LabelCoreRecords);
    DynamicArray<int32_t> meshList(LabelCoreRecords);
    // The list names instance 2 alone, so instance 0 must be left out. The result is one mesh slot
    // followed by the LOD tree's two slots, which are not filtered by the list.
    meshList.PushBack(2);
    set.CollectRenderers(meshList, slots, boxes);
    ASSERT_EQ(slots.Size(), 3u);
    ASSERT_EQ(boxes.Size(), 3u);
    EXPECT_EQ(slots[0].renderer->GetInstanceIndex(), 2);
    EXPECT_EQ(slots[1].renderer->GetKind(), TreeInstanceRenderer::Kind::LodPart);
    EXPECT_EQ(slots[2].renderer->GetKind(), TreeInstanceRenderer::Kind::Billboard);
    EXPECT_EQ(boxes[1].center.x, slots[1].renderer->GetNode().worldAABB.center.x);

    // The part's material asks for wind: it draws with the record's full sheet; the billboard
    // takes the simple sheet and the wind value. Each slot is visited once.
    const int32_t visible[] = {1, 2, 1};
    // One byte per collected slot, zeroed by the caller. The count of 3 passed below is the length
    // of the visible list, whose repeated 1 tests the visit-once rule.
    uint8_t visited[3] = {0, 0, 0};
    set.RefreshWindMaterials(visible, 3, slots.Data(), visited);
    // This local is the instance's renderer and hides the fixture member of the same name, which
    // is the template's renderer.
    auto* part = static_cast<TreeLodRenderer*>(slots[1].renderer);
    EXPECT_EQ(part->windDisabled, 0);
    EXPECT_EQ(part->hasWind, 1);
    ASSERT_NE(part->propertyBlock, nullptr);
    EXPECT_EQ(part->propertyBlock->GetFullHash(), set.WindInstances()[0].meshSheet->GetFullHash());
    auto* billboard = static_cast<TreeBillboardRenderer*>(slots[2].renderer);
    ASSERT_NE(billboard->propertyBlock, nullptr);
    EXPECT_EQ(billboard->propertyBlock->GetFullHash(), set.WindInstances()[0].billboardSheet->GetFullHash());
    EXPECT_EQ(visited[1], 1);
    EXPECT_EQ(visited[0], 0);
}

TEST_F(TreeInstanceRenderersTest, AMeshThatGoesAwayLeavesItsMeshTreesWithNothingToDraw)
{
    MakePrototypes();
    TreeInstanceRenderers& set = Build({Tree(0.1f, 0.1f, 0)});
    auto* renderer = static_cast<TreeMeshRenderer*>(set.MeshSlots()[0].renderer);
    ASSERT_NE(renderer->mesh, nullptr);
    // From here until the refresh the renderer still holds the freed pointer, so nothing may draw
    // or read through it in between.
    NativeObject::Destroy(renderer->mesh);
    set.RefreshPrototypeObjects();
    EXPECT_EQ(renderer->mesh, nullptr);
    EXPECT_EQ(set.Prototypes()[0].mesh, nullptr);
}

TEST_F(TreeInstanceRenderersTest, AnLodPartsMeshThatChangesOrGoesAwayReachesItsRenderers)
{
    MakePrototypes();
    TreeInstanceRenderers& set = Build({Tree(0.5f, 0.5f, 1), Tree(0.25f, 0.5f, 1)});
    auto partRenderer = [&](int32_t instance) { return static_cast<TreeLodRenderer*>(LodSlotOf(instance).renderer); };
    MeshHolder* holder = static_cast<MeshHolder*>(part->GetEntity()->QueryComponentByTypeRange(MeshHolder::typeRecord));
    ASSERT_NE(holder, nullptr);

    // Another mesh on the template's holder: both instances draw it from the next refresh.
    Mesh* other = MakeMesh(AABB(Vector3f(0, 3, 0), Vector3f(1, 3, 1)));
    // Changed on the template after the instances were built. The set follows the template when it
    // refreshes, so both trees must pick up the new mesh without a rebuild by the test.
    holder->SetMesh(Ref(other));
    set.RefreshPrototypeObjects();
    EXPECT_EQ(partRenderer(0)->mesh, other);
    EXPECT_EQ(partRenderer(1)->mesh, other);

    // The mesh destroyed: the parts hold nothing rather than the freed mesh, and draw nothing.
    NativeObject::Destroy(other);
    set.RefreshPrototypeObjects();
    EXPECT_EQ(partRenderer(0)->mesh, nullptr);
    EXPECT_EQ(partRenderer(1)->mesh, nullptr);
    EXPECT_EQ(set.Prototypes()[1].parts[0].mesh, nullptr);
}

TEST_F(TreeInstanceRenderersTest, AnLodGroupThatGoesAwayRebuildsTheRenderersAtTheNextRefresh)
{
    MakePrototypes();
    TreeInstanceRenderers& set = Build({Tree(0.5f, 0.5f, 1), Tree(0.1f, 0.1f, 0)});
    ASSERT_EQ(set.LodSlots().Size(), 2u);
    // The record at index 0 plus the one LOD tree. Once the group is gone the count must fall to
    // 1, so no registration still names the destroyed group.
    ASSERT_EQ(set.LodRegistry().GetRecordCount(), 2u);
    NativeObject::Destroy(ResolveTreeObject<LodGroup>(data->treeDatabase.PrototypeData()[1].lodGroup));
    set.RefreshPrototypeObjects();
    // The LOD instance has no renderers and no registration naming the group; the mesh tree
    // is made again.
    EXPECT_EQ(set.InstanceSlots()[0], -1);
    EXPECT_EQ(set.LodSlots().Size(), 0u);
    EXPECT_EQ(set.LodRegistry().GetRecordCount(), 1u);
    EXPECT_EQ(set.InstanceSlots()[1], 0);
    EXPECT_EQ(set.MeshSlots().Size(), 1u);
    // Nothing changed since: the next refresh keeps the renderers.
    TreeInstanceRenderer* kept = set.MeshSlots()[0].renderer;
    // The pointer comparison shows that a refresh with no change keeps the renderer objects, where
    // a rebuild would make them anew.
    set.RefreshPrototypeObjects();
    EXPECT_EQ(set.MeshSlots()[0].renderer, kept);
}

TEST_F(TreeInstanceRenderersTest, LodTreesPastTheSixteenBitIndexGetNoRenderersAndOneError)
{
    MakePrototypes();
    TreeInstanceRenderers& set = Build({Tree(0.5f, 0.5f, 1)});
    ASSERT_EQ(LodSlotOf(0).lodIndex, 1u);
    // Registrations up to index 0xFFFF - 1, so that the next tree takes the last index.
    LodGroup* group = ResolveTreeObject<LodGroup>(data->treeDatabase.PrototypeData()[1].lodGroup);
    // Room for indices 0 to MaxLodIndex, so the filling loop and the last accepted tree do not
    // have to grow the registry.
    set.LodRegistry().Reserve(TreeInstanceRenderers::MaxLodIndex + 1);
    // Stops with MaxLodIndex records, which occupy indices 0 to MaxLodIndex - 1.
    while (set.LodRegistry().GetRecordCount() < TreeInstanceRenderers::MaxLodIndex)
        set.LodRegistry().AddGroup(group, Vector3f(), 1.0f);

    // Capturing starts after the registry is filled, so the count covers just the trees added
    // below: none for the last valid index, one for the two beyond it.
    ReportCapture reports;
    data->treeDatabase.Instances().PushBack(Tree(0.2f, 0.2f, 1));
    set.AddInstance();
    ASSERT_GE(set.InstanceSlots()[1], 0);
    EXPECT_EQ(LodSlotOf(1).lodIndex, TreeInstanceRenderers::MaxLodIndex);
    EXPECT_EQ(reports.Count(), 0u);
    const uint32_t slotsBefore = set.LodSlots().Size();
    for (const float x : {0.3f, 0.4f}) {
        data->treeDatabase.Instances().PushBack(Tree(x, 0.2f, 1));
        set.AddInstance();
        // A refused tree still gets an entry, so InstanceSlots stays in step with the database's
        // instance list.
        EXPECT_EQ(set.InstanceSlots()[set.InstanceSlots().Size() - 1], -1) << x;
    }
    // Refusal has to come before any renderer is made: neither tree may leave a part or a
    // billboard slot behind.
    EXPECT_EQ(set.LodSlots().Size(), slotsBefore);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    // Below the limit nothing changed: the first tree keeps index 1.
    EXPECT_EQ(LodSlotOf(0).lodIndex, 1u);
}

}  // namespace
