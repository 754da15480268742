// The tree renderer for one camera: the cross-fade distances (a billboard distance beyond the
// tree distance, a negative cross-fade, a tree exactly at the fade end), far cells kept between
// frames and dropped when near, the batch of far trees of near cells split at 16384 quads and
// drawn far to near, the near trees' values (kept when equal, written on every change and for
// renderers made again), the lights, the colour-space rebuild, and the billboard atlas's layout
// and re-render rule with the pipeline's current camera restored.

#include "modules/terrain/trees/tree_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/services/wind_zones.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/texture/render_texture.h"
#include "math/color_space.h"
#include "math/math_constants.h"
#include "math/quaternion.h"
#include "modules/terrain/trees/tree_billboard_atlas.h"
#include "modules/terrain/trees/tree_instance_renderers.h"
#include "render/camera/camera_registry.h"
#include "render/lighting/light.h"
#include "render/pipeline/one_frame_renderer_list.h"
#include "tests/modules/terrain/drawing/detail_drawing_fixture.h"

namespace {

class TreeRendererTest : public DetailDrawingTest {
protected:
    void SetUp() override
    {
        DetailDrawingTest::SetUp();
        InitShaderPropertyIds();
        savedSpace = ColorSpace::GetActive();
        ColorSpace::SetActive(ColorSpace::Gamma);
        ownsGlobals = GlobalShaderProperties::Get() == nullptr;
        if (ownsGlobals)
            GlobalShaderProperties::Create();
        savedCurrentCamera = GetCameraRegistry()->GetCurrentCamera();
        // One mesh-tree prototype: a unit cube template.
        Entity* entity = MakeEntity(SevenVertexMesh());
        MeshRenderer* renderer = AddRenderer(entity);
        renderer->SetMaterialCount(1);
        Material* material = Produce<Material>();
        material->Reset();
        renderer->SetMaterialRefAt(material->GetInstanceId(), 0);
        TreeSpecies species;
        species.templateObject.instanceId = entity->GetInstanceId();
        trees().SetPrototypes(&species, 1);
    }
    void TearDown() override
    {
        renderer.reset();
        GetCameraRegistry()->SetCurrentCamera(savedCurrentCamera);
        trees().DestroyPrototypeMaterials();
        if (ownsGlobals)
            GlobalShaderProperties::Destroy();
        ColorSpace::SetActive(savedSpace);
        DetailDrawingTest::TearDown();
    }
    TreeDatabase& trees() { return data->treeDatabase; }
    // A tree at world (x, z) on the 64 x 64 terrain.
    void AddTree(float x, float z)
    {
        TreePlacement tree;
        tree.position[0] = x / SizeX;
        tree.position[2] = z / SizeZ;
        tree.widthScale = 1.0f;
        tree.heightScale = 1.0f;
        tree.color[0] = tree.color[1] = tree.color[2] = tree.color[3] = 255;
        tree.lightmapColor[0] = tree.lightmapColor[1] = tree.lightmapColor[2] = tree.lightmapColor[3] = 255;
        trees().Instances().PushBack(tree);
    }
    TreeRenderer& Make()
    {
        renderer = std::make_unique<TreeRenderer>(&trees(), data->heightmap.GetSize(), Vector3f(0, 0, 0));
        return *renderer;
    }
    // A camera at (x, 1, z) looking along +z, seeing the whole terrain ahead.
    Camera* CameraAt(float x, float z, const Vector3f& direction = Vector3f(0, 0, 1))
    {
        Camera* camera = MakeCameraLooking(Vector3f(x, 1.0f, z), direction);
        camera->SetFarClipPlane(1000.0f);
        camera->SetFieldOfView(170.0f);
        return camera;
    }
    // Ten trees in a row 50 units ahead of a camera at (31, 0), drawn once with billboards past
    // 10 units: the one visible cell is far.
    void RenderFarRow(Camera*& far, const TreeCell*& cell)
    {
        for (int32_t i = 0; i < 10; ++i)
            AddTree(30.0f + float(i) * 0.2f, 50.0f);
        TreeRenderer& drawn = Make();
        far = CameraAt(31.0f, 0.0f);
        drawn.Render(*far, nullptr, 0, 100.0f, 10.0f, 0.0f, 0);
        ASSERT_EQ(drawn.GetVisibleCells().Size(), 1u);
        cell = drawn.GetVisibleCells()[0];
    }
    static std::vector<int32_t> Sorted(const DynamicArray<int32_t>& list)
    {
        std::vector<int32_t> out(list.begin(), list.end());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::unique_ptr<TreeRenderer> renderer;
    Camera* savedCurrentCamera = nullptr;
    bool ownsGlobals = false;
    int32_t savedSpace = 0;
};

TEST_F(TreeRendererTest, CrossFadeDistances)
{
    // Trees along z at distances 5, 10, 15, 20 and 30 from a camera at the origin's row.
    for (float z : {5.0f, 10.0f, 15.0f, 20.0f, 30.0f})
        AddTree(32.0f, z);
    TreeRenderer& trees = Make();
    Camera* camera = CameraAt(32.0f, 0.0f);
    struct Case {
        float treeDistance, billboardDistance, crossFade;
        std::vector<int32_t> meshTrees;
        std::vector<float> c;
        uint32_t billboards;
    };
    const Case cases[] = {
        // A billboard distance beyond the tree distance: no fade, every tree within 25 is a mesh.
        {25.0f, 40.0f, 5.0f, {0, 1, 2, 3}, {1, 1, 1, 1}, 0},
        // A negative cross-fade counts as 0: mesh trees up to 12, opaque.
        {25.0f, 12.0f, -3.0f, {0, 1}, {1, 1}, 2},
        // Fade from 10 to 20: the tree at exactly 20 is a billboard; t = (20 - d) / 10.
        {25.0f, 10.0f, 10.0f, {0, 1, 2}, {1, 1, 0.5f}, 1},
    };
    for (const Case& c : cases) {
        trees.Render(*camera, nullptr, 0, c.treeDistance, c.billboardDistance, c.crossFade, 0);
        EXPECT_EQ(Sorted(trees.GetMeshList()), c.meshTrees) << c.billboardDistance;
        ASSERT_EQ(trees.GetMeshTreeDraws().Size(), c.c.size());
        for (const TreeMeshTreeDraw& draw : trees.GetMeshTreeDraws()) {
            const float expected = c.c[size_t(draw.instance)];
            EXPECT_NEAR(draw.c, expected, 1e-5f) << draw.instance;
            EXPECT_EQ(draw.opaque, expected >= 1.0f);
        }
        // The leaf is near: its far trees go to the batch.
        EXPECT_TRUE(trees.GetVisibleCells().Empty());
        const Mesh* batch = c.billboards != 0 ? trees.GetBatchMesh(0) : nullptr;
        EXPECT_EQ(batch != nullptr ? batch->GetVertexCount() : 0u, 4 * c.billboards);
    }
}

TEST_F(TreeRendererTest, NearMeshTreesTakeTheirFrameValuesAndFadingOnesCastNoShadows)
{
    for (float z : {5.0f, 15.0f, 30.0f})
        AddTree(32.0f, z);
    TreeRenderer& trees = Make();
    TreeInstanceRenderers* instances = trees.GetInstanceRenderers();
    ASSERT_NE(instances, nullptr);
    ASSERT_EQ(instances->MeshSlots().Size(), 3u);
    trees.Render(*CameraAt(32.0f, 0.0f), nullptr, 0, 25.0f, 10.0f, 10.0f, 3);
    auto rendererOf = [&](int32_t instance) {
        return instances->MeshSlots()[uint32_t(instances->InstanceSlots()[uint32_t(instance)])].renderer;
    };
    auto fadeOf = [&](int32_t instance) {
        const PropertySheet* sheet = rendererOf(instance)->propertyBlock;
        const int32_t at = sheet != nullptr ? sheet->Find(PropertyKind::Float, ShaderPropertyNameToID(TreeMeshTreeProperties::Fade)) : -1;
        return at >= 0 ? sheet->GetFloatAt(at) : -1.0f;
    };
    EXPECT_EQ(fadeOf(0), 1.0f);
    EXPECT_EQ(rendererOf(0)->GetShadowCastingMode(), 1u);
    EXPECT_TRUE(rendererOf(0)->GetReceiveShadows());
    EXPECT_NEAR(fadeOf(1), 0.5f, 1e-5f);
    EXPECT_EQ(rendererOf(1)->GetShadowCastingMode(), 0u);
    EXPECT_FALSE(rendererOf(1)->GetReceiveShadows());
    EXPECT_EQ(instances->MeshSlots()[uint32_t(instances->InstanceSlots()[1])].layer, 3);
    // The billboard tree keeps the values it had.
    EXPECT_EQ(fadeOf(2), -1.0f);
}

// A renderer handed the values it already holds keeps its block as it is; every change of what
// it draws with reaches it, and so do the values of renderers made again.
class TreeMeshTreeValuesTest : public TreeRendererTest {
protected:
    // Two identical trees near a camera at (32, 0): both mesh trees, opaque.
    void SetUp() override
    {
        TreeRendererTest::SetUp();
        AddTree(32.0f, 5.0f);
        AddTree(34.0f, 5.0f);
        camera = CameraAt(32.0f, 0.0f);
    }
    void Draw(int32_t layer = 0) { renderer->Render(*camera, nullptr, 0, 100.0f, 50.0f, 0.0f, layer); }
    const PropertySheet* SheetOf(int32_t instance) const
    {
        TreeInstanceRenderers* instances = renderer->GetInstanceRenderers();
        const int32_t slot = instances->InstanceSlots()[uint32_t(instance)];
        return slot >= 0 ? instances->MeshSlots()[uint32_t(slot)].renderer->propertyBlock : nullptr;
    }
    // The vector named name on the instance's renderer; NaN when absent.
    Vector4f VectorOf(int32_t instance, const char* name) const
    {
        const PropertySheet* sheet = SheetOf(instance);
        const int32_t at = sheet != nullptr ? sheet->FindVector(ShaderPropertyNameToID(name)) : -1;
        if (at < 0)
            return Vector4f(NAN, NAN, NAN, NAN);
        float v[4];
        sheet->GetVectorAt(at, v);
        return Vector4f(v[0], v[1], v[2], v[3]);
    }
    bool HasFade(int32_t instance) const
    {
        const PropertySheet* sheet = SheetOf(instance);
        return sheet != nullptr &&
               sheet->Find(PropertyKind::Float, ShaderPropertyNameToID(TreeMeshTreeProperties::Fade)) >= 0;
    }

    Camera* camera = nullptr;
};

TEST_F(TreeMeshTreeValuesTest, TheSameValuesKeepTheBlockAndItsHash)
{
    Make();
    Draw();
    const PropertySheet* sheet = SheetOf(0);
    ASSERT_NE(sheet, nullptr);
    const uint32_t hash = sheet->GetFullHash();
    ASSERT_NE(hash, 0u);
    Draw();
    EXPECT_EQ(SheetOf(0), sheet);
    EXPECT_EQ(SheetOf(0)->GetFullHash(), hash);
    EXPECT_EQ(VectorOf(0, TreeMeshTreeProperties::InstanceScale).x, 1.0f);
    // Another layer with the same values: the slots take the layer all the same.
    Draw(5);
    TreeInstanceRenderers* instances = renderer->GetInstanceRenderers();
    for (int32_t instance : {0, 1})
        EXPECT_EQ(instances->MeshSlots()[uint32_t(instances->InstanceSlots()[uint32_t(instance)])].layer, 5);
    EXPECT_EQ(SheetOf(0)->GetFullHash(), hash);
}

TEST_F(TreeMeshTreeValuesTest, AChangedTreeTakesItsNewValues)
{
    TreeRenderer& trees = Make();
    Draw();
    const uint32_t hash = SheetOf(1)->GetFullHash();
    TreePlacement& tree = this->trees().Instances()[1];
    tree.color[1] = 0;
    tree.widthScale = 2.0f;
    trees.UpdateInstance(1);
    Draw();
    EXPECT_EQ(VectorOf(1, TreeMeshTreeProperties::InstanceColor).y, 0.0f);
    EXPECT_EQ(VectorOf(1, TreeMeshTreeProperties::InstanceScale).x, 2.0f);
    EXPECT_NE(SheetOf(1)->GetFullHash(), hash);
    EXPECT_EQ(VectorOf(0, TreeMeshTreeProperties::InstanceColor).y, 1.0f) << "the other tree keeps its colour";
    // The camera turns: every tree faces it again.
    Quaternionf turned;
    ASSERT_TRUE(Quaternionf::LookRotation(Vector3f(1, 0, 1), Vector3f(0, 1, 0), turned));
    GetTransformOfObject(camera)->SetRotation(turned);
    Draw();
    for (int32_t instance : {0, 1}) {
        EXPECT_NEAR(VectorOf(instance, TreeMeshTreeProperties::BillboardFacing).x, std::sqrt(0.5f), 1e-5f);
        // Rewritten in place: the hash is the one the whole block gives.
        PropertySheet* copy = PropertySheet::CopyConstruct(Label20, *SheetOf(instance));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->ComputeHash(), SheetOf(instance)->GetFullHash());
        EXPECT_EQ(copy->EntryCount(), 6u);
        copy->Release();
    }
}

TEST_F(TreeMeshTreeValuesTest, RenderersMadeAgainTakeTheValuesTheOldOnesHad)
{
    // The cells built again: new renderers with empty blocks, handed the same values.
    TreeRenderer& trees = Make();
    Draw();
    trees.RebuildCells(TreeRenderer::LeafSize);
    Draw();
    EXPECT_TRUE(HasFade(0));
    EXPECT_TRUE(HasFade(1));
    // A tree removed: the one after it moves into its place, with a renderer made anew.
    DynamicArray<TreePlacement>& placed = this->trees().Instances();
    placed[0] = placed[1];
    placed.Resize(1);
    Draw();
    ASSERT_EQ(trees.GetInstanceRenderers()->MeshSlots().Size(), 1u);
    EXPECT_TRUE(HasFade(0));
    EXPECT_EQ(VectorOf(0, TreeMeshTreeProperties::InstanceScale).x, 1.0f);
}

TEST_F(TreeMeshTreeValuesTest, AChangedPrototypeAndAZoneThatComesAndGoesReachTheTrees)
{
    TreeRenderer& trees = Make();
    Draw();
    // The template scaled by 3: its prototype record and the renderers are built again.
    auto* templateEntity = static_cast<Entity*>(this->trees().Prototypes()[0].templateObject.Dereference());
    ASSERT_NE(templateEntity, nullptr);
    templateEntity->GetTransform()->SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
    this->trees().RefreshPrototypes();
    trees.RebuildCells(TreeRenderer::LeafSize);
    Draw();
    EXPECT_EQ(VectorOf(0, TreeMeshTreeProperties::InstanceScale).y, 3.0f);
    EXPECT_EQ(VectorOf(0, TreeMeshTreeProperties::Wind).x, 0.0f);
    // A zone blowing along +x: the trees take its wind, and lose it with the zone.
    Entity* entity = MakeEntity(nullptr, false);
    Quaternionf alongX;
    ASSERT_TRUE(Quaternionf::LookRotation(Vector3f(1, 0, 0), Vector3f(0, 1, 0), alongX));
    entity->GetTransform()->SetRotation(alongX);
    WindZoneRecord zone;
    zone.owner = entity->GetTransform();
    zone.LinkAtFront();
    Draw();
    EXPECT_GT(VectorOf(0, TreeMeshTreeProperties::Wind).x, 0.0f);
    Draw();
    // The zone turns to blow along +z: a windy tree's wind changes to the new one.
    Quaternionf alongZ;
    ASSERT_TRUE(Quaternionf::LookRotation(Vector3f(0, 0, 1), Vector3f(0, 1, 0), alongZ));
    entity->GetTransform()->SetRotation(alongZ);
    Draw();
    EXPECT_NEAR(VectorOf(0, TreeMeshTreeProperties::Wind).x, 0.0f, 1e-5f);
    EXPECT_GT(VectorOf(0, TreeMeshTreeProperties::Wind).z, 0.0f);
    zone.Unlink();
    Draw();
    EXPECT_EQ(VectorOf(0, TreeMeshTreeProperties::Wind).x, 0.0f);
    EXPECT_EQ(VectorOf(1, TreeMeshTreeProperties::Wind).w, 0.0f);
}

TEST_F(TreeRendererTest, WindBendsOnlyWithABendAndAZone)
{
    const AABB box(Vector3f(10.0f, 2.0f, 30.0f), Vector3f(1.0f, 2.0f, 1.0f));
    Matrix4x4f bend;
    Vector4f wind;
    TreeRenderer::ComputeWind(box, 1.0f, 3.0f, bend, wind);
    EXPECT_TRUE(bend.IsIdentity(1e-6f));
    EXPECT_EQ(wind.w, 0.0f);

    Entity* entity = MakeEntity(nullptr, false);
    Transform* transform = entity->GetTransform();
    ASSERT_NE(transform, nullptr);
    Quaternionf alongX;
    ASSERT_TRUE(Quaternionf::LookRotation(Vector3f(1, 0, 0), Vector3f(0, 1, 0), alongX));
    transform->SetRotation(alongX);
    WindZoneRecord zone;
    zone.owner = transform;
    zone.LinkAtFront();
    TreeRenderer::ComputeWind(box, 0.0f, 3.0f, bend, wind);
    EXPECT_TRUE(bend.IsIdentity(1e-6f)) << "no bend, no sway";
    EXPECT_GT(wind.x, 0.0f);
    TreeRenderer::ComputeWind(box, 1.0f, 3.0f, bend, wind);
    EXPECT_FALSE(bend.IsIdentity(1e-4f));
    // The tree leans away from the wind: its up axis tips towards +x.
    EXPECT_GT(bend.Get(0, 1), 0.0f);
    zone.Unlink();
}

TEST_F(TreeRendererTest, AnInsertIntoAFullLeafRebuildsTheCellsAndEmptiesTheVisibleCells)
{
    for (int32_t i = 0; i < 1000; ++i)
        AddTree(32.0f, 50.0f);
    TreeRenderer& trees = Make();
    Camera* camera = CameraAt(32.0f, 0.0f);
    trees.RebuildCells(TreeRenderer::LeafSize);
    trees.Render(*camera, nullptr, 0, 100.0f, 10.0f, 0.0f, 0);
    ASSERT_EQ(trees.GetVisibleCells().Size(), 1u);
    const TreeCell* before = trees.GetRootCell();
    ASSERT_EQ(before->instances.Size(), 1000u);
    AddTree(32.0f, 50.0f);
    trees.AddInstance();
    EXPECT_TRUE(trees.GetVisibleCells().Empty());
    ASSERT_NE(trees.GetRootCell(), nullptr);
    EXPECT_EQ(trees.GetRootCell()->instances.Size(), 1001u);
    // The new tree has its renderer.
    EXPECT_GE(trees.GetInstanceRenderers()->InstanceSlots()[1000], 0);
    // Below the limit the tree joins its leaf.
    AddTree(32.0f, 50.0f);
    trees.RebuildCells(TreeRenderer::LeafSize);
    trees.Render(*camera, nullptr, 0, 100.0f, 10.0f, 0.0f, 0);
    EXPECT_EQ(trees.GetInstanceRenderers()->InstanceSlots().Size(), 1002u);
}

TEST_F(TreeRendererTest, InstancesGoneWithoutNoticeRebuildTheCellsBeforeTheyAreRead)
{
    for (float z : {5.0f, 10.0f, 15.0f, 40.0f})
        AddTree(32.0f, z);
    TreeRenderer& trees = Make();
    Camera* camera = CameraAt(32.0f, 0.0f);
    trees.Render(*camera, nullptr, 0, 100.0f, 12.0f, 0.0f, 0);
    ASSERT_EQ(trees.GetMeshList().Size(), 2u);
    // The database loses two trees behind the renderer's back.
    this->trees().Instances().Resize(2);
    trees.Render(*camera, nullptr, 0, 100.0f, 12.0f, 0.0f, 0);
    EXPECT_EQ(Sorted(trees.GetMeshList()), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(trees.GetInstanceRenderers()->InstanceSlots().Size(), 2u);
    ASSERT_NE(trees.GetRootCell(), nullptr);
    EXPECT_EQ(trees.GetRootCell()->instances.Size(), 2u);
}

TEST_F(TreeRendererTest, FarCellsKeepTheirMeshAndLoseItWhenNear)
{
    Camera* far = nullptr;
    const TreeCell* cell = nullptr;
    ASSERT_NO_FATAL_FAILURE(RenderFarRow(far, cell));
    TreeRenderer& trees = *renderer;
    Mesh* mesh = cell->GetBillboardMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 40u);
    EXPECT_EQ(cell->storedRegion, 7);
    EXPECT_EQ(trees.GetBatchCount(), 0u);
    // The same region next frame: the same mesh.
    trees.Render(*far, nullptr, 0, 100.0f, 10.0f, 0.0f, 0);
    EXPECT_EQ(cell->GetBillboardMesh(), mesh);
    const int32_t meshId = mesh->GetInstanceId();
    // Near: the cell is no longer far, its mesh goes.
    Camera* nearCamera = CameraAt(31.0f, 48.0f);
    trees.Render(*nearCamera, nullptr, 0, 100.0f, 10.0f, 0.0f, 0);
    EXPECT_TRUE(trees.GetVisibleCells().Empty());
    EXPECT_EQ(ObjectRef{meshId}.Dereference(), nullptr);
    EXPECT_EQ(cell->inUse, 0);
    EXPECT_EQ(trees.GetMeshList().Size(), 10u);
}

TEST_F(TreeRendererTest, AnUpdatedTreeReachesTheKeptMeshOfItsFarCell)
{
    Camera* far = nullptr;
    const TreeCell* cell = nullptr;
    ASSERT_NO_FATAL_FAILURE(RenderFarRow(far, cell));
    TreeRenderer& trees = *renderer;
    const AABB& meshBefore = cell->GetBillboardMesh()->GetBounds();
    const float topBefore = meshBefore.center.y + meshBefore.extents.y;
    const float cellTopBefore = cell->bounds.max.y;
    // Tree 3 turns red and twice as tall; the view stays the same.
    TreePlacement& tree = this->trees().Instances()[3];
    tree.color[1] = tree.color[2] = 0;
    tree.heightScale = 2.0f;
    trees.UpdateInstance(3);
    trees.Render(*far, nullptr, 0, 100.0f, 10.0f, 0.0f, 0);
    ASSERT_EQ(trees.GetVisibleCells().Size(), 1u);
    const Mesh* mesh = trees.GetVisibleCells()[0]->GetBillboardMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetVertexCount(), 40u);
    const StridedView colors = mesh->GetColor32View();
    const uint8_t* red = colors.data + size_t(4 * 3) * colors.stride;
    EXPECT_EQ(red[1], 0u);
    EXPECT_EQ(colors.data[1], 255u) << "the other trees keep their colour";
    EXPECT_GT(mesh->GetBounds().center.y + mesh->GetBounds().extents.y, topBefore);
    EXPECT_GT(cell->bounds.max.y, cellTopBefore);
    // The quads are ordered again for the region.
    EXPECT_EQ(cell->storedRegion, 7);
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 60u);
}

TEST_F(TreeRendererTest, AFarLeafOverSixteenThousandTreesDrawsTheRestInTheBatch)
{
    // Trees on one spot cannot be split: a single far leaf of 16400.
    for (int32_t i = 0; i < 16400; ++i)
        AddTree(32.0f, 50.0f);
    TreeRenderer& trees = Make();
    Camera* camera = CameraAt(32.0f, 0.0f);
    trees.Render(*camera, nullptr, 0, 100.0f, 10.0f, 0.0f, 0);
    ASSERT_EQ(trees.GetVisibleCells().Size(), 1u);
    const Mesh* cellMesh = trees.GetVisibleCells()[0]->GetBillboardMesh();
    ASSERT_NE(cellMesh, nullptr);
    EXPECT_EQ(cellMesh->GetVertexCount(), 4u * 16384u);
    ASSERT_EQ(cellMesh->GetSubMesh(0).indexCount, 6u * 16384u);
    const uint16_t* indices = cellMesh->GetSubMeshIndexData(0);
    EXPECT_EQ(*std::max_element(indices, indices + 6u * 16384u), 4u * 16384u - 1u);
    ASSERT_EQ(trees.GetBatchCount(), 1u);
    ASSERT_NE(trees.GetBatchMesh(0), nullptr);
    EXPECT_EQ(trees.GetBatchMesh(0)->GetVertexCount(), 4u * 16u);
    EXPECT_EQ(camera->GetOneFrameRenderers().Count(), 2u);
    // Next frame the kept mesh stays and the rest is drawn again.
    trees.Render(*camera, nullptr, 0, 100.0f, 10.0f, 0.0f, 0);
    EXPECT_EQ(trees.GetVisibleCells()[0]->GetBillboardMesh(), cellMesh);
    EXPECT_EQ(trees.GetBatchCount(), 1u);
}

TEST_F(TreeRendererTest, FarTreesOfANearCellOutsideTheViewAreNotBatched)
{
    // One leaf: a mesh tree at 5 ahead and far trees at 40 ahead, one in a 30-degree view and
    // one well to its side; then the view widened over the whole leaf.
    AddTree(32.0f, 5.0f);
    AddTree(32.0f, 40.0f);
    AddTree(62.0f, 40.0f);
    TreeRenderer& trees = Make();
    Camera* camera = CameraAt(32.0f, 0.0f);
    struct Case {
        float fieldOfView;
        uint32_t billboards;
    };
    for (const Case& c : {Case{30.0f, 1}, Case{170.0f, 2}}) {
        camera->SetFieldOfView(c.fieldOfView);
        trees.Render(*camera, nullptr, 0, 100.0f, 10.0f, 0.0f, 0);
        ASSERT_TRUE(trees.GetVisibleCells().Empty()) << "the leaf is near";
        ASSERT_EQ(trees.GetBatchCount(), 1u) << c.fieldOfView;
        EXPECT_EQ(trees.GetBatchMesh(0)->GetVertexCount(), 4 * c.billboards) << c.fieldOfView;
    }
}

TEST(TreeBillboardOrder, FarToNearIsTheOrderStdSortGivesTheIndicesTiesIncluded)
{
    // Distances from a handful of values, so that most compare equal, in a scrambled order;
    // enough of them for the sort to partition and not only insert.
    for (uint32_t count : {0u, 1u, 31u, 700u}) {
        std::vector<TreePlacement> instances(count);
        std::vector<int32_t> indices(count);
        uint32_t seed = 7;
        for (uint32_t i = 0; i < count; ++i) {
            seed = seed * 1664525u + 1013904223u;
            instances[i].scratchDistance = float((seed >> 16) % 6) * 2.5f;
            indices[i] = int32_t((i * 389u) % count);
        }
        std::vector<int32_t> expected = indices;
        std::sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
            return instances[size_t(a)].scratchDistance > instances[size_t(b)].scratchDistance;
        });
        std::vector<TreeBillboardKey> keys;
        for (int32_t index : indices)
            keys.push_back(TreeBillboardKey{instances[size_t(index)].scratchDistance, index});
        TreeRenderer::SortFarToNear(keys.data(), count);
        std::vector<int32_t> sorted;
        for (const TreeBillboardKey& key : keys)
            sorted.push_back(key.index);
        EXPECT_EQ(sorted, expected) << count;
    }
}

TEST_F(TreeRendererTest, AFarBatchOverSixteenThousandQuadsIsSplitAndDrawnFarToNear)
{
    // 16500 trees in one leaf at the camera's corner: all but the nearest few beyond the fade
    // end, so the leaf is near and its far trees go to the batch.
    for (int32_t i = 0; i < 16500; ++i)
        AddTree(20.0f + float(i % 100) * 0.3f, 20.0f + float(i / 100) * 0.2f);
    TreeRenderer& trees = Make();
    trees.RebuildCells(20000);
    Camera* camera = CameraAt(19.9f, 19.9f, Vector3f(1, 0, 1));
    trees.Render(*camera, nullptr, 0, 500.0f, 1.0f, 0.0f, 0);
    ASSERT_TRUE(trees.GetVisibleCells().Empty());
    ASSERT_EQ(trees.GetBatchCount(), 2u);
    const uint32_t farTrees = 16500u - trees.GetMeshList().Size();
    const Mesh* first = trees.GetBatchMesh(0);
    const Mesh* second = trees.GetBatchMesh(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetVertexCount(), 4u * 16384u);
    EXPECT_EQ(second->GetVertexCount(), 4u * (farTrees - 16384u));
    // The second batch's quads count from its own first vertex.
    EXPECT_EQ(second->GetSubMesh(0).indexCount, 6u * (farTrees - 16384u));
    EXPECT_EQ(second->GetSubMeshIndexData(0)[0], 0u);
    // The first batch's last quad is no nearer than the second's first.
    const Vector3f cam(19.9f, 1.0f, 19.9f);
    auto quadDistance = [&](const Mesh* mesh, uint32_t quad) {
        const StridedView view = mesh->GetPositionView();
        const float* p = reinterpret_cast<const float*>(view.data + size_t(4 * quad) * view.stride);
        return (p[0] - cam.x) * (p[0] - cam.x) + (p[2] - cam.z) * (p[2] - cam.z);
    };
    EXPECT_GE(quadDistance(first, 0), quadDistance(first, 16383));
    EXPECT_GE(quadDistance(first, 16383), quadDistance(second, 0));
    EXPECT_GE(quadDistance(second, 0), quadDistance(second, farTrees - 16384u - 1u));
    // Both drawn for the camera.
    EXPECT_EQ(camera->GetOneFrameRenderers().Count(), 2u);
}

TEST_F(TreeRendererTest, LightsFillFourSlotsAndNoneGiveZeros)
{
    AddTree(32.0f, 10.0f);
    TreeRenderer& trees = Make();
    Camera* camera = CameraAt(32.0f, 0.0f);
    const StaticShaderPropertyId colors(TreeRendererNames::LightColors);
    const PropertySheet& sheet = GlobalShaderProperties::Get()->sheet;
    auto colorValues = [&]() {
        uint32_t count = 0;
        const auto* values = static_cast<const float*>(sheet.GetArrayValues(PropertyKind::Vector, colors, &count));
        return std::vector<float>(values, values + 4 * count);
    };
    trees.Render(*camera, nullptr, 0, 100.0f, 50.0f, 0.0f, 0);
    EXPECT_EQ(colorValues(), std::vector<float>(16, 0.0f));

    std::vector<Light*> lights;
    for (int32_t i = 0; i < 5; ++i) {
        Entity* entity = MakeEntity(nullptr, false);
        Light* light = static_cast<Light*>(Add(entity, "Light"));
        light->Reset();
        light->SetColor(ColorRGBAf{float(i + 1) / 10.0f, 0.0f, 0.0f, 1.0f});
        lights.push_back(light);
    }
    trees.Render(*camera, lights.data(), 5, 100.0f, 50.0f, 0.0f, 0);
    const std::vector<float> values = colorValues();
    ASSERT_EQ(values.size(), 16u);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(values[size_t(4 * i)], float(i + 1) / 10.0f) << i;
    // A light facing +z shines along it: the direction towards it is -z, w 0.
    const StaticShaderPropertyId directionsId(TreeRendererNames::LightDirections);
    uint32_t count = 0;
    const auto* directions =
        static_cast<const float*>(sheet.GetArrayValues(PropertyKind::Vector, directionsId, &count));
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(std::vector<float>(directions, directions + 4), (std::vector<float>{-0.0f, -0.0f, -1.0f, 0.0f}));
}

TEST_F(TreeRendererTest, PitchTermsAndBillboardValuesFollowTheLastAtlasRender)
{
    AddTree(32.0f, 50.0f);
    TreeRenderer& trees = Make();
    struct Case {
        float pitchDegrees;
        float first, second;
    };
    // first = 1 - cos(pitch); second = smoothstep of |pitch| from 10 to 60 degrees.
    const Case cases[] = {{30.0f, 1.0f - std::cos(30.0f * Maths::DegreesToRadians), 0.352f},
                          {-30.0f, 1.0f - std::cos(30.0f * Maths::DegreesToRadians), 0.352f},
                          {5.0f, 1.0f - std::cos(5.0f * Maths::DegreesToRadians), TreeBillboardAtlas::PitchDefault},
                          {75.0f, 1.0f - std::cos(75.0f * Maths::DegreesToRadians), 1.0f}};
    for (const Case& c : cases) {
        Camera* camera = CameraAt(32.0f, 0.0f);
        Quaternionf rotation;
        Quaternionf::FromEulerOrdered(Vector3f(c.pitchDegrees * Maths::DegreesToRadians, 0.0f, 0.0f),
                                      RotationOrder::ZXY, rotation);
        GetTransformOfObject(camera)->SetRotation(rotation);
        trees.Render(*camera, nullptr, 0, 100.0f, 10.0f, 0.0f, 0);
        float first = 0.0f, second = 0.0f;
        trees.GetAtlas()->GetPitchTerms(first, second);
        EXPECT_NEAR(first, c.first, 1e-4f) << c.pitchDegrees;
        EXPECT_NEAR(second, c.second, 1e-3f) << c.pitchDegrees;
        // The camera's position carries the first term, the distances the squared tree distance.
        const PropertySheet& values = trees.GetBillboardProperties();
        float position[4], distances[4];
        values.GetVectorAt(values.FindVector(StaticShaderPropertyId(TreeRendererNames::CameraPosition)), position);
        values.GetVectorAt(values.FindVector(StaticShaderPropertyId(TreeRendererNames::Distances)), distances);
        EXPECT_FLOAT_EQ(position[0], 32.0f);
        EXPECT_NEAR(position[3], c.first, 1e-4f);
        EXPECT_FLOAT_EQ(distances[0], 100.0f * 100.0f);
    }
}

TEST_F(TreeRendererTest, AColourSpaceChangeRebuildsTheBillboardMeshes)
{
    AddTree(32.0f, 50.0f);
    TreeRenderer& trees = Make();
    Camera* camera = CameraAt(32.0f, 0.0f);
    trees.Render(*camera, nullptr, 0, 100.0f, 10.0f, 0.0f, 0);
    ASSERT_EQ(trees.GetVisibleCells().Size(), 1u);
    const Mesh* gamma = trees.GetVisibleCells()[0]->GetBillboardMesh();
    ASSERT_NE(gamma, nullptr);
    const int32_t gammaId = gamma->GetInstanceId();
    ColorSpace::SetActive(ColorSpace::Linear);
    trees.Render(*camera, nullptr, 0, 100.0f, 10.0f, 0.0f, 0);
    EXPECT_EQ(trees.GetColorSpace(), ColorSpace::Linear);
    EXPECT_EQ(ObjectRef{gammaId}.Dereference(), nullptr);
    ASSERT_EQ(trees.GetVisibleCells().Size(), 1u);
    EXPECT_NE(trees.GetVisibleCells()[0]->GetBillboardMesh(), nullptr);
}

TEST_F(TreeRendererTest, AtlasLayout)
{
    TreeDrawPrototype prototypes[3];
    const float aspects[3] = {0.5f, 1.0f, 2.0f};
    for (int32_t i = 0; i < 3; ++i)
        prototypes[i].billboardAspect = aspects[i];
    DynamicArray<TreeBillboards::AtlasRect> rects(LabelTempThread);
    EXPECT_EQ(TreeBillboardAtlas::LayOut(prototypes, 3, rects), 512);
    const float texel = 1.0f / 512.0f;
    const float shares[3] = {128.0f / 643.0f, 256.0f / 643.0f, 256.0f / 643.0f};
    float p = 0.0f;
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(rects[uint32_t(i)].x, p + texel, 1e-6f) << i;
        EXPECT_NEAR(rects[uint32_t(i)].width, shares[i] - 2.0f * texel, 1e-6f) << i;
        EXPECT_EQ(rects[uint32_t(i)].y, 0.0f);
        EXPECT_EQ(rects[uint32_t(i)].height, 1.0f);
        p += shares[i];
    }
    // Three full cells of 257 less 3: 768 exactly, halfway between 512 and 1024.
    TreeDrawPrototype exact[3];
    exact[2].billboardAspect = 253.0f / 256.0f;
    EXPECT_EQ(TreeBillboardAtlas::LayOut(exact, 3, rects), 1024);
    // A prototype without height is laid out as aspect 1, not as an infinite cell.
    TreeDrawPrototype flat[1];
    flat[0].billboardHeight = 0.0f;
    flat[0].billboardAspect = std::numeric_limits<float>::infinity();
    EXPECT_EQ(TreeBillboardAtlas::LayOut(flat, 1, rects), 256);
    EXPECT_NEAR(rects[0].width, 256.0f / 257.0f - 2.0f / 256.0f, 1e-6f);
}

TEST_F(TreeRendererTest, AnAtlasRenderClearsToTheGreyOnceAndVisitsOnlyTheStripsWithAMesh)
{
    AddTree(32.0f, 50.0f);
    TreeRenderer& trees = Make();
    Camera* viewing = CameraAt(32.0f, 0.0f);
    GetCameraRegistry()->SetCurrentCamera(viewing);
    // The second prototype's mesh is missing: its strip keeps the background.
    TreeDrawPrototype prototypes[2] = {trees.GetSource().prototypes[0], TreeDrawPrototype{}};
    const size_t start = device->calls.size();
    TreeBillboardAtlas atlas(prototypes, 2);
    ASSERT_TRUE(atlas.Update(*viewing, prototypes, 2));
    const std::string trace = device->Trace(start);
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(" Clear("), 1u) << trace;
    EXPECT_EQ(count("Clear(7, (0.5 0.5 0.5 0)"), 1u) << trace;
    // The strips in pixels: only the first one is set up for drawing.
    const int32_t width = atlas.GetWidth();
    auto viewportOf = [&](const TreeBillboards::AtlasRect& rect) {
        return "SetViewport({" + std::to_string(int32_t(std::lround(rect.x * float(width)))) + " 0 " +
               std::to_string(int32_t(std::lround(rect.width * float(width)))) + " 256})";
    };
    EXPECT_EQ(count(viewportOf(atlas.GetRects()[0])), 1u) << trace;
    EXPECT_EQ(count(viewportOf(atlas.GetRects()[1])), 0u) << trace;
    EXPECT_EQ(GetCameraRegistry()->GetCurrentCamera(), viewing);
    // An unchanged view draws nothing.
    const size_t settled = device->calls.size();
    EXPECT_FALSE(atlas.Update(*viewing, prototypes, 2));
    EXPECT_EQ(device->calls.size(), settled) << device->Trace(settled);
}

TEST_F(TreeRendererTest, AnAtlasRenderWithNoCurrentCameraGivesBackTheDeviceStateAndItsFrame)
{
    AddTree(32.0f, 50.0f);
    TreeRenderer& trees = Make();
    Camera* viewing = CameraAt(32.0f, 0.0f);
    GetCameraRegistry()->SetCurrentCamera(nullptr);
    const bool wasInside = device->IsInsideFrame();
    device->SetInsideFrame(false);
    const RectInt viewport{3, 4, 50, 60};
    device->SetViewport(viewport);
    Matrix4x4f projection;
    projection.SetOrtho(-2.0f, 2.0f, -1.0f, 1.0f, 0.5f, 9.0f);
    device->SetProjectionMatrix(projection);
    TreeBillboardAtlas atlas(trees.GetSource().prototypes, 1);
    ASSERT_TRUE(atlas.Update(*viewing, trees.GetSource().prototypes, 1));
    EXPECT_FALSE(device->IsInsideFrame()) << "the frame the render opened is closed";
    RectInt after;
    device->GetViewport(&after);
    EXPECT_EQ(after.x, viewport.x);
    EXPECT_EQ(after.y, viewport.y);
    EXPECT_EQ(after.width, viewport.width);
    EXPECT_EQ(after.height, viewport.height);
    EXPECT_EQ(std::memcmp(device->GetProjectionMatrix().data, projection.data, sizeof(float) * 16), 0);
    EXPECT_EQ(GetCameraRegistry()->GetCurrentCamera(), nullptr);
    device->SetInsideFrame(wasInside);
}

TEST_F(TreeRendererTest, TheAtlasRendersAgainOnlyPastTheThresholdAndRestoresTheCurrentCamera)
{
    AddTree(32.0f, 50.0f);
    TreeRenderer& trees = Make();
    TreeBillboardAtlas* atlas = trees.GetAtlas();
    ASSERT_NE(atlas, nullptr);
    Camera* viewing = CameraAt(32.0f, 0.0f);
    GetCameraRegistry()->SetCurrentCamera(viewing);
    trees.Render(*viewing, nullptr, 0, 100.0f, 10.0f, 0.0f, 0);
    ASSERT_EQ(atlas->GetRenderCount(), 1);
    EXPECT_EQ(GetCameraRegistry()->GetCurrentCamera(), viewing);
    // The texture never reaches a null device: a lost texture renders again every frame, so
    // the rule is seen on a created texture.
    if (!atlas->GetTexture()->IsCreated())
        atlas->GetTexture()->Create();
    const int32_t before = atlas->GetRenderCount();
    Transform* transform = GetTransformOfObject(viewing);
    auto turnTo = [&](float yawDegrees) {
        Quaternionf rotation;
        Quaternionf::FromEulerOrdered(Vector3f(0.0f, yawDegrees * Maths::DegreesToRadians, 0.0f), RotationOrder::ZXY,
                                      rotation);
        transform->SetRotation(rotation);
        trees.Render(*viewing, nullptr, 0, 100.0f, 10.0f, 0.0f, 0);
    };
    turnTo(0.0f);
    const int32_t settled = atlas->GetRenderCount();
    turnTo(TreeBillboardAtlas::ThresholdDegrees * 0.5f);
    EXPECT_EQ(atlas->GetRenderCount(), settled);
    turnTo(TreeBillboardAtlas::ThresholdDegrees * 1.5f);
    EXPECT_EQ(atlas->GetRenderCount(), settled + 1);
    EXPECT_EQ(GetCameraRegistry()->GetCurrentCamera(), viewing);
    EXPECT_GE(settled, before);
}

}  // namespace
