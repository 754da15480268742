// The quadtree's draw into the camera's node list: the patches per level, near and far
// materials, the settings every patch node carries, the stitched sides of each drawn patch
// (within a terrain and across a neighbour's border) with the index count its frame node
// draws, the release of buffers when leaves change, the camera's cull of the patches, the
// scene's list that takes them without a camera, and the probe anchor the manager hands on.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "modules/terrain/drawing/terrain_material.h"
#include "modules/terrain/drawing/terrain_patch_node.h"
#include "modules/terrain/quadtree/terrain_buffer_holder.h"
#include "modules/terrain/quadtree/terrain_quad_tree.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/culling_parameters.h"
#include "render/camera/frustum_planes.h"
#include "render/camera/camera_registry.h"
#include "render/pipeline/renderer_scene.h"
#include "render/pipeline/standalone_node_list.h"
#include "render/render_node.h"
#include "tests/modules/terrain/drawing/terrain_drawing_test_support.h"

namespace {

constexpr TextureFormatCode LayerFormat = 3;

class TerrainQuadTreeRenderTest : public TerrainDrawingTest {
protected:
    void SetUp() override
    {
        TerrainDrawingTest::SetUp();
        MakeLitShaders();
        ownsPool = TerrainPatchNode::Pool() == nullptr;
        TerrainPatchNode::CreatePool();
        camera = MakeCamera();
    }
    void TearDown() override
    {
        // The listed nodes go back to the pool before it goes.
        camera->ClearRendererList(0);
        for (TerrainData* data : datas)
            NativeObject::Destroy(data);
        if (ownsPool)
            TerrainPatchNode::DestroyPool();
        TerrainDrawingTest::TearDown();
    }

    // A flat 65-sample terrain (levels 2) of 64 x 8 x 64 with count splat layers: patches of
    // 16 units at level 0, 32 at level 1, the root 64.
    TerrainData* Flat(int32_t layerCount = 0)
    {
        std::vector<SplatPrototype> layers(static_cast<size_t>(layerCount));
        for (SplatPrototype& layer : layers)
            layer.texture = Ref(MakeTexture(LayerFormat));
        TerrainData* data = MakeData(layers);
        data->heightmap.SetResolution(65);
        data->heightmap.SetSize(Vector3f(64.0f, 8.0f, 64.0f));
        datas.push_back(data);
        return data;
    }
    void PlaceCamera(const Vector3f& position) { camera->GetEntity()->GetTransform()->SetPosition(position); }

    std::vector<TerrainPatchNode*> Listed(Camera& from) const
    {
        std::vector<TerrainPatchNode*> out;
        const StandaloneNodeList& list = from.GetStandaloneNodes();
        for (uint32_t i = 0; i < list.Count(); ++i)
            out.push_back(static_cast<TerrainPatchNode*>(list.Nodes()[i]));
        return out;
    }
    // Listed patches by level.
    std::map<int32_t, int32_t> PerLevel() const
    {
        std::map<int32_t, int32_t> counts;
        for (TerrainPatchNode* node : Listed(*camera))
            ++counts[node->GetPatch()->level];
        return counts;
    }
    // Renders one tree by hand, as the manager does for one terrain; with the base-map
    // distance 0 every leaf is far and draws once with the base-map material.
    static void RenderTree(TerrainQuadTree& tree, const Vector3f& eye, const TerrainPatchParams& params)
    {
        tree.UpdateLOD(TerrainLodView{eye, 60.0f, 1.0f}, 0, 5.0f, 0.0f);
        tree.BalanceAll();
        tree.Render(params);
    }

    bool ownsPool = false;
    Camera* camera = nullptr;
    std::vector<TerrainData*> datas;
};

TEST_F(TerrainQuadTreeRenderTest, PatchesPerLevelFollowTheCameraAndTheLodLimit)
{
    Terrain* terrain = MakeTerrain(Flat());
    terrain->drawFlags = Terrain::DrawHeightmap;  // every patch near, one pass
    struct Case {
        Vector3f eye;
        int32_t lodLimit;
        std::map<int32_t, int32_t> perLevel;
    };
    // A flat terrain has no error: only the patches around the camera split, down to the limit.
    const Case cases[] = {
        {Vector3f(1, 0, 1), 0, {{0, 4}, {1, 3}}},
        {Vector3f(1, 0, 1), -3, {{0, 4}, {1, 3}}},
        {Vector3f(1, 0, 1), 1, {{1, 4}}},
        {Vector3f(1, 0, 1), 5, {{2, 1}}},
        {Vector3f(33, 0, 40), 0, {{0, 4}, {1, 3}}},
        {Vector3f(100, 50, 100), 0, {{2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eye.x << " " << c.eye.z << " limit " << c.lodLimit);
        camera->ClearRendererList(0);
        PlaceCamera(c.eye);
        terrain->lodLevelLimit = c.lodLimit;
        manager.RenderAll(*camera, ~0u);
        EXPECT_EQ(PerLevel(), c.perLevel);
        // Each listed patch is a leaf of the tree, once.
        std::map<const TerrainQuadTreeNode*, int32_t> seen;
        for (TerrainPatchNode* node : Listed(*camera)) {
            EXPECT_EQ(node->GetPatch()->state, TerrainQuadTreeNode::Leaf);
            EXPECT_EQ(++seen[node->GetPatch()], 1);
        }
    }
}

TEST_F(TerrainQuadTreeRenderTest, NearLeavesDrawOncePerSplatPassAndFarOnesOnceWithTheBaseMap)
{
    Terrain* terrain = MakeTerrain(Flat(5), Vector3f(), 9);
    terrain->baseMapDistance = 10.0f;
    PlaceCamera(Vector3f(1, 0, 1));
    manager.RenderAll(*camera, ~0u);
    const TerrainMaterial* material = terrain->GetMaterial();
    ASSERT_NE(material, nullptr);
    Material* passes[2] = {material->GetPassMaterial(0), material->GetPassMaterial(1)};
    ASSERT_NE(passes[0], nullptr);
    ASSERT_NE(passes[1], nullptr);
    Material* baseMap = material->GetBaseMapMaterial();
    ASSERT_NE(baseMap, nullptr);

    // Only the leaf under the camera is within 10 units: two passes there, the base map for
    // the other six leaves.
    const std::vector<TerrainPatchNode*> listed = Listed(*camera);
    ASSERT_EQ(listed.size(), 8u);
    std::vector<Material*> nearMaterials;
    int32_t far = 0;
    for (TerrainPatchNode* node : listed) {
        const TerrainQuadTreeNode& patch = *node->GetPatch();
        const bool isNear = (patch.flags & TerrainQuadTreeNode::NearFlag) != 0;
        if (isNear) {
            EXPECT_EQ(patch.level, 0);
            EXPECT_EQ(patch.x + patch.y, 0);
            nearMaterials.push_back(node->GetMaterial());
        } else {
            EXPECT_EQ(node->GetMaterial(), baseMap);
            ++far;
        }
        EXPECT_EQ(node->GetLayer(), 9) << "the terrain entity's layer";
        EXPECT_EQ(node->GetQuadTree(), terrain->RendererSets()[0].quadTree);
    }
    EXPECT_EQ(nearMaterials, (std::vector<Material*>{passes[0], passes[1]})) << "in pass order";
    EXPECT_EQ(far, 6);
}

TEST_F(TerrainQuadTreeRenderTest, EveryPatchNodeCarriesTheLayerShadowsLightmapsAndSheetItWasGiven)
{
    TerrainData* data = Flat();
    const Vector3f position(10, 2, 20);
    TerrainQuadTree tree(Ref(data), position);
    tree.lightmapSlots[0] = 3;
    tree.lightmapSlots[1] = 0xFFFF;
    tree.lightmapTransforms[0] = Vector4f(0.5f, 0.5f, 0.25f, 0.0f);
    tree.lightmapTransforms[1] = Vector4f(2.0f, 1.0f, 0.0f, 0.5f);
    PropertySheet* sheet = PropertySheet::Construct(Label20);
    tree.splatPropertySheet = sheet;
    struct Case {
        int32_t layer;
        bool castShadows;
        int32_t storedLayer;
        uint32_t shadowMode;
    };
    for (const Case& c : {Case{40, true, 0, 2}, Case{-1, false, 0, 0}, Case{31, true, 31, 2}}) {
        SCOPED_TRACE(c.layer);
        camera->ClearRendererList(0);
        TerrainPatchParams params;
        params.camera = camera;
        params.layer = c.layer;
        params.castShadows = c.castShadows;
        params.reflectionProbeUsage = 3;
        RenderTree(tree, Vector3f(100, 50, 100), params);
        const std::vector<TerrainPatchNode*> listed = Listed(*camera);
        ASSERT_EQ(listed.size(), 1u) << "the root, far, with no base-map material";
        const TerrainPatchNode& node = *listed[0];
        EXPECT_EQ(node.GetMaterial(), nullptr);
        EXPECT_EQ(node.GetLayer(), c.storedLayer);
        const RendererNodeData& block = node.Data();
        EXPECT_EQ(RendererFlags::Field(block.flags, RendererFlags::ShadowCastingShift), c.shadowMode);
        EXPECT_EQ(RendererFlags::Field(block.flags, RendererFlags::ReceiveShadowsShift, 1), 1u);
        EXPECT_EQ(RendererFlags::Field(block.flags, RendererFlags::ReflectionProbeShift), 3u);
        EXPECT_EQ(block.lightmapIndices[0], 3);
        EXPECT_EQ(block.lightmapIndices[1], 0xFFFF);
        EXPECT_EQ(block.lightmapScaleOffsets[0], tree.lightmapTransforms[0]);
        EXPECT_EQ(block.lightmapScaleOffsets[1], tree.lightmapTransforms[1]);
        EXPECT_EQ(node.GetPropertyBlock(), sheet);
        // Placed by a translation to the terrain: the world box is the patch's.
        EXPECT_EQ(block.worldAABB.center, tree.Nodes().back().bounds.center);
        EXPECT_EQ(block.localAABB.center, tree.Nodes().back().bounds.center - position);
    }
    camera->ClearRendererList(0);
    sheet->Release();

    // No heightmap, or a heightmap without width: nothing is drawn.
    data->heightmap.SetSize(Vector3f(0.0f, 8.0f, 64.0f));
    TerrainPatchParams params;
    params.camera = camera;
    tree.Render(params);
    TerrainQuadTree empty(ObjectRef{}, Vector3f());
    empty.Render(params);
    EXPECT_EQ(camera->GetStandaloneNodes().Count(), 0u);
}

TEST_F(TerrainQuadTreeRenderTest, DrawnPatchesStitchExactlyTheSidesTowardCoarserLeavesAcrossTerrains)
{
    // Two terrains side by side, the camera just left of their shared border.
    TerrainData* leftData = Flat();
    TerrainData* rightData = Flat();
    Terrain* left = MakeTerrain(leftData);
    Terrain* right = MakeTerrain(rightData, Vector3f(64, 0, 0));
    left->SetNeighbours(nullptr, nullptr, right, nullptr);
    right->SetNeighbours(left, nullptr, nullptr, nullptr);
    left->drawFlags = right->drawFlags = Terrain::DrawHeightmap;
    PlaceCamera(Vector3f(63, 0, 1));
    manager.RenderAll(*camera, ~0u);
    const TerrainQuadTree* leftTree = left->RendererSets()[0].quadTree;

    // The level of the drawn patch over each 16-unit cell of the 8 x 4 cells of both.
    std::vector<int32_t> cells(32, -1);
    const std::vector<TerrainPatchNode*> listed = Listed(*camera);
    for (TerrainPatchNode* node : listed) {
        const TerrainQuadTreeNode& patch = *node->GetPatch();
        const int32_t offset = node->GetQuadTree() == leftTree ? 0 : 4;
        const int32_t span = 1 << patch.level;
        for (int32_t y = patch.y * span; y < (patch.y + 1) * span; ++y)
            for (int32_t x = patch.x * span; x < (patch.x + 1) * span; ++x) {
                EXPECT_EQ(cells[size_t(y * 8 + offset + x)], -1) << "patches overlap";
                cells[size_t(y * 8 + offset + x)] = patch.level;
            }
    }
    for (int32_t level : cells)
        ASSERT_GE(level, 0) << "the patches cover both terrains";
    EXPECT_EQ(cells[3], 0) << "the finest patch at the camera";
    EXPECT_EQ(cells[4], 1) << "the neighbour split for the balance across the border";

    RenderNodeQueue queue;
    int32_t stitched = 0;
    for (TerrainPatchNode* node : listed) {
        const TerrainQuadTreeNode& patch = *node->GetPatch();
        SCOPED_TRACE(testing::Message() << patch.x << "," << patch.y << " level " << patch.level);
        const int32_t offset = node->GetQuadTree() == leftTree ? 0 : 4;
        const int32_t span = 1 << patch.level;
        const int32_t x0 = offset + patch.x * span, y0 = patch.y * span;
        // One cell just across the middle of each side: x-1, x+1, y+1, y-1.
        const int32_t across[4][2] = {{x0 - 1, y0}, {x0 + span, y0}, {x0, y0 + span}, {x0, y0 - 1}};
        int32_t clearBits = 0;
        for (int32_t side = 0; side < 4; ++side) {
            const int32_t cx = across[side][0], cy = across[side][1];
            const bool outside = cx < 0 || cx >= 8 || cy < 0 || cy >= 4;
            const bool coarser = !outside && cells[size_t(cy * 8 + cx)] == patch.level + 1;
            if (!outside) {
                EXPECT_LE(std::abs(cells[size_t(cy * 8 + cx)] - patch.level), 1);
            }
            EXPECT_EQ((patch.edgeMask >> side & 1) == 0, coarser) << "side " << side;
            clearBits += coarser ? 1 : 0;
        }
        stitched += clearBits;
        EXPECT_NE(patch.flags & TerrainQuadTreeNode::IndicesDirtyFlag, 0) << "a new mask";
        const int32_t index = node->AddToRenderList(queue);
        ASSERT_GE(index, 0);
        const auto* draw = static_cast<const TerrainPatchDrawData*>(queue.Node(uint32_t(index)).customData);
        EXPECT_EQ(draw->indexCount, uint32_t(3 * (512 - 8 * clearBits)));
    }
    EXPECT_GT(stitched, 0) << "the fixture stitches somewhere";
}

TEST_F(TerrainQuadTreeRenderTest, LeavesThatChangeGiveTheirBuffersBackOnceAndStillLeavesKeepThem)
{
    TerrainData* data = Flat();
    TerrainQuadTree tree(Ref(data), Vector3f());
    TerrainPatchParams params;
    params.camera = camera;
    auto prepare = [&] {
        RenderNodeQueue queue;
        for (TerrainPatchNode* node : Listed(*camera))
            EXPECT_GE(node->AddToRenderList(queue), 0);
        camera->ClearRendererList(0);
    };
    RenderTree(tree, Vector3f(1, 0, 1), params);
    ASSERT_EQ(Listed(*camera).size(), 7u);
    prepare();
    EXPECT_EQ(tree.PooledBufferCount(), 0u);

    // The camera leaves: the seven leaves give their buffers to the pool, once.
    RenderTree(tree, Vector3f(100, 50, 100), params);
    EXPECT_EQ(tree.PooledBufferCount(), 7u);
    for (const TerrainQuadTreeNode& node : tree.Nodes())
        EXPECT_EQ(node.vertexBuffer, nullptr);
    TerrainQuadTreeNode& root = tree.NodeAt(0, 0, 2);
    EXPECT_NE(root.flags & TerrainQuadTreeNode::VerticesDirtyFlag, 0) << "a new leaf is filled";
    prepare();
    EXPECT_EQ(tree.PooledBufferCount(), 6u) << "the root took one back";
    TerrainBufferHolder* kept = root.vertexBuffer;
    ASSERT_NE(kept, nullptr);

    // A leaf that stays a leaf keeps its buffer; one whose error carries the changed-heights
    // mark is filled again.
    RenderTree(tree, Vector3f(100, 50, 100), params);
    EXPECT_EQ(root.flags & TerrainQuadTreeNode::VerticesDirtyFlag, 0);
    prepare();
    EXPECT_EQ(root.vertexBuffer, kept);
    root.error = Heightmap::PendingErrorMark * data->heightmap.GetScale().y;
    tree.Render(params);
    EXPECT_NE(root.flags & TerrainQuadTreeNode::VerticesDirtyFlag, 0);
    camera->ClearRendererList(0);

    // Back to the camera: the root's buffer goes to the pool as it splits.
    RenderTree(tree, Vector3f(1, 0, 1), params);
    EXPECT_EQ(root.vertexBuffer, nullptr);
    EXPECT_EQ(tree.PooledBufferCount(), 7u);
}

TEST_F(TerrainQuadTreeRenderTest, TheCameraCullDropsPatchesOutsideItsView)
{
    Terrain* terrain = MakeTerrain(Flat());
    terrain->drawFlags = Terrain::DrawHeightmap;
    // In the middle of the flat terrain, looking down +z: the patches behind the camera leave
    // its view.
    const Vector3f eye(32, 0, 30);
    PlaceCamera(eye);
    manager.RenderAll(*camera, ~0u);
    const std::vector<TerrainPatchNode*> listed = Listed(*camera);
    ASSERT_GT(listed.size(), 1u);

    // The camera's view: looking down +z, which the projection's view space takes as -z.
    Matrix4x4f translate, flip, view, projection, clip;
    translate.SetTranslate(Vector3f(-eye.x, -eye.y, -eye.z));
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f::Multiply(flip, translate, view);
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    Matrix4x4f::Multiply(projection, view, clip);
    Plane planes[6];
    ExtractFrustumPlanes(clip, planes);
    CullingParameters parameters;
    CullingViewDescription description;
    description.position = eye;
    parameters.SetPlanes(description, ~0u, planes, 6);
    DynamicArray<StandaloneRenderNode*> visible(LabelTempThread);
    CullStandaloneNodes(parameters, camera->GetStandaloneNodes(), visible);
    EXPECT_GT(visible.Size(), 0u);
    EXPECT_LT(visible.Size(), listed.size());
    for (TerrainPatchNode* node : listed) {
        const AABB& box = node->Data().worldAABB;
        bool kept = false;
        for (uint32_t i = 0; i < visible.Size(); ++i)
            kept = kept || visible[i] == node;
        if (box.center.z + box.extents.z < eye.z) {
            EXPECT_FALSE(kept) << "behind the camera";
        }
        if (box.center.z - box.extents.z > eye.z + 1.0f && std::fabs(box.center.x - eye.x) <= box.extents.x) {
            EXPECT_TRUE(kept) << "straight ahead of the camera";
        }
    }

    // A mask without the terrain's layer keeps none.
    parameters.SetPlanes(description, ~1u, planes, 6);
    CullStandaloneNodes(parameters, camera->GetStandaloneNodes(), visible);
    EXPECT_EQ(visible.Size(), 0u);
}

TEST_F(TerrainQuadTreeRenderTest, WithoutACameraPatchesJoinTheListEveryCameraCullsUntilTheFrameEnds)
{
    // The drawing world starts short of the render library's start, which makes the scene.
    ASSERT_EQ(RendererScene::Get(), nullptr);
    RendererScene::Create();
    struct SceneGuard {
        ~SceneGuard() { RendererScene::Destroy(); }
    } sceneGuard;
    const StandaloneNodeList& shared = RendererScene::Get()->GetStandaloneNodes();
    TerrainQuadTree tree(Ref(Flat()), Vector3f());
    TerrainPatchParams params;  // no camera
    RenderTree(tree, Vector3f(100, 50, 100), params);
    ASSERT_EQ(shared.Count(), 1u) << "the root, far";
    EXPECT_EQ(camera->GetStandaloneNodes().Count(), 0u);
    auto* root = static_cast<TerrainPatchNode*>(shared.Nodes()[0]);
    EXPECT_EQ(root->GetPatch(), &tree.Nodes().back());

    // Two cameras that see the terrain both draw it, ahead of their own nodes; a camera that
    // looks away does not.
    Camera* second = MakeCamera();
    Camera* away = MakeCamera();
    for (Camera* looking : {camera, second, away})
        looking->GetEntity()->GetTransform()->SetPosition(Vector3f(32, 20, -40));
    away->GetEntity()->GetTransform()->SetPosition(Vector3f(32, 20, -200));
    away->GetEntity()->GetTransform()->SetRotation(Quaternionf(0, 1, 0, 0));  // looking down -z
    RenderTree(tree, Vector3f(32, 20, -40), TerrainPatchParams{camera});
    ASSERT_EQ(camera->GetStandaloneNodes().Count(), 1u);
    for (Camera* looking : {camera, second, away}) {
        CameraCullingResults results;
        ASSERT_TRUE(looking->Cull(results));
        const bool sees = looking != away;
        ASSERT_EQ(results.visibleStandaloneNodes.Size(), looking == camera ? 2u : sees ? 1u : 0u);
        if (sees) {
            EXPECT_EQ(results.visibleStandaloneNodes[0], root);
        }
        if (looking == camera) {
            EXPECT_EQ(results.visibleStandaloneNodes[1], camera->GetStandaloneNodes().Nodes()[0]);
        }
    }
    // A camera's render empties its own list only; the frame's end empties the shared one,
    // and the nodes go back to the module's pool.
    camera->ClearRendererList(0);
    EXPECT_EQ(shared.Count(), 1u);
    GetCameraRegistry()->ClearOneFrameRenderers();
    EXPECT_EQ(shared.Count(), 0u);
}

TEST_F(TerrainQuadTreeRenderTest, TheTerrainsTransformAnchorsItsPatchesProbesWhenItUsesProbes)
{
    Terrain* terrain = MakeTerrain(Flat(), Vector3f(5, 0, 5));
    terrain->drawFlags = Terrain::DrawHeightmap;
    PlaceCamera(Vector3f(100, 50, 100));
    const int32_t transformId = terrain->GetEntity()->GetTransform()->GetInstanceId();
    for (int32_t mode : {0, 1, 3}) {
        SCOPED_TRACE(mode);
        camera->ClearRendererList(0);
        terrain->probeMode = mode;
        manager.RenderAll(*camera, ~0u);
        const std::vector<TerrainPatchNode*> listed = Listed(*camera);
        ASSERT_FALSE(listed.empty());
        for (TerrainPatchNode* node : listed) {
            EXPECT_EQ(node->GetProbeAnchorId(), mode >= 1 ? transformId : 0);
            EXPECT_EQ(RendererFlags::Field(node->Data().flags, RendererFlags::ReflectionProbeShift), uint32_t(mode));
        }
    }
}

}  // namespace
