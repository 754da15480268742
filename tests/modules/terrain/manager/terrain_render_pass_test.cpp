// The terrain manager's per-camera pass: moved terrains rebuild their sets, heightmap-only
// terrains draw every patch near, neighbours of another resolution stay open with one warning
// per side, terrains with a flat-sized heightmap or outside the mask are skipped, a terrain
// outlives the materials and meshes of its detail renderers, and a still camera's pass draws
// what a full one works out.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "core/log/report_once.h"
#include "graphics/mesh/mesh.h"
#include "graphics/texture/screen_manager.h"
#include "modules/terrain/drawing/terrain_patch_node.h"
#include "modules/terrain/quadtree/terrain_quad_tree.h"
#include "objects/object_destruction.h"
#include "render/pipeline/standalone_node_list.h"
#include "tests/modules/terrain/drawing/terrain_drawing_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class TerrainRenderPassTest : public TerrainDrawingTest {
protected:
    void SetUp() override
    {
        TerrainDrawingTest::SetUp();
        MakeLitShaders();
        data = MakeData();
        camera = MakeCamera();
        camera->GetEntity()->GetTransform()->SetPosition(Vector3f(32.0f, 20.0f, 16.0f));
    }
    void TearDown() override
    {
        NativeObject::Destroy(data);
        TerrainDrawingTest::TearDown();
    }
    static TerrainQuadTree* Tree(Terrain& terrain)
    {
        return terrain.RendererSets().Empty() ? nullptr : terrain.RendererSets()[0].quadTree;
    }
    static uint32_t Leaves(const TerrainQuadTree& tree, bool nearOnly)
    {
        uint32_t count = 0;
        for (const TerrainQuadTreeNode& node : tree.Nodes()) {
            if (node.state == TerrainQuadTreeNode::Leaf && (!nearOnly || (node.flags & TerrainQuadTreeNode::NearFlag) != 0))
                ++count;
        }
        return count;
    }

    TerrainData* data = nullptr;
    Camera* camera = nullptr;
};

TEST_F(TerrainRenderPassTest, AMovedTerrainRebuildsItsSetAtTheNewPosition)
{
    Terrain* terrain = MakeTerrain(data);
    manager.RenderAll(*camera, ~0u);
    ASSERT_NE(Tree(*terrain), nullptr);
    const float before = Tree(*terrain)->Nodes().back().bounds.center.x;
    EXPECT_FLOAT_EQ(before, 32.0f);
    manager.RenderAll(*camera, ~0u);
    EXPECT_EQ(terrain->RendererSets().Size(), 1u);

    terrain->GetEntity()->GetTransform()->SetPosition(Vector3f(100.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(Tree(*terrain)->Nodes().back().bounds.center.x, before) << "nothing before the next pass";
    manager.RenderAll(*camera, ~0u);
    ASSERT_EQ(terrain->RendererSets().Size(), 1u);
    EXPECT_FLOAT_EQ(Tree(*terrain)->Nodes().back().bounds.center.x, 132.0f);
    EXPECT_EQ(terrain->CachedPosition().x, 100.0f);
}

TEST_F(TerrainRenderPassTest, HeightmapOnlyTerrainsDrawEveryPatchNearWhateverTheBaseMapDistance)
{
    Terrain* terrain = MakeTerrain(data);
    terrain->baseMapDistance = 0.0f;
    struct Case {
        int32_t drawFlags;
        bool allNear;
    };
    for (const Case& c : {Case{Terrain::DrawAll, false}, Case{Terrain::DrawHeightmap, true}}) {
        SCOPED_TRACE(c.drawFlags);
        terrain->drawFlags = c.drawFlags;
        manager.RenderAll(*camera, ~0u);
        const TerrainQuadTree& tree = *Tree(*terrain);
        ASSERT_GT(Leaves(tree, false), 0u);
        EXPECT_EQ(Leaves(tree, true), c.allNear ? Leaves(tree, false) : 0u);
    }
}

TEST_F(TerrainRenderPassTest, NeighboursOfAnotherResolutionStayOpenWithOneWarningPerSide)
{
    TerrainData* wider = MakeData();
    wider->heightmap.SetResolution(65);
    wider->heightmap.SetSize(Vector3f(64.0f, 8.0f, 32.0f));
    TerrainData* same = MakeData();
    Terrain* middle = MakeTerrain(data);
    Terrain* right = MakeTerrain(same, Vector3f(64.0f, 0.0f, 0.0f));
    Terrain* top = MakeTerrain(wider, Vector3f(0.0f, 0.0f, 32.0f));
    middle->SetNeighbours(nullptr, top, right, nullptr);
    // Another test's terrain may have had this instance id and warned already.
    ReportOnce::Clear();
    ReportCapture reports;
    for (int frame = 0; frame < 2; ++frame)
        manager.RenderAll(*camera, ~0u);
    EXPECT_EQ(reports.CountContaining({"top", "resolution"}), 1u) << "once per side and terrain";
    EXPECT_EQ(reports.Count(), 1u);
    const TerrainQuadTree& tree = *Tree(*middle);
    EXPECT_EQ(tree.Neighbour(HeightmapNeighbourhood::TowardPositiveX), Tree(*right));
    EXPECT_EQ(tree.Neighbour(HeightmapNeighbourhood::TowardPositiveZ), nullptr);

    // A neighbour that stops drawing its heightmap is no neighbour.
    right->drawsHeightField = 0;
    manager.RenderAll(*camera, ~0u);
    EXPECT_EQ(tree.Neighbour(HeightmapNeighbourhood::TowardPositiveX), nullptr);
    NativeObject::Destroy(wider);
    NativeObject::Destroy(same);
}

TEST_F(TerrainRenderPassTest, TerrainsOutsideTheMaskOrWithAFlatSizedHeightmapAreSkipped)
{
    Terrain* hidden = MakeTerrain(data, Vector3f(), 4);
    TerrainData* flat = MakeData();
    flat->heightmap.SetSize(Vector3f(0.0f, 8.0f, 32.0f));
    Terrain* thin = MakeTerrain(flat);
    manager.RenderAll(*camera, ~(1u << 4));
    EXPECT_TRUE(hidden->RendererSets().Empty());
    ASSERT_NE(Tree(*thin), nullptr) << "the set is made before the size is looked at";
    EXPECT_EQ(Leaves(*Tree(*thin), false), 0u) << "no patch chosen";
    NativeObject::Destroy(flat);
}

TEST_F(TerrainRenderPassTest, TheDetailPassRunsOnlyBeyondTheMinimumDistanceWithVegetationDrawn)
{
    struct Case {
        float distance;
        uint8_t drawsVegetation;
        int32_t drawFlags;
        int32_t renders;
    };
    const Case cases[] = {
        {80.0f, 1, Terrain::DrawAll, 1},
        {Terrain::MinimumDrawDistance, 1, Terrain::DrawAll, 0},
        {-5.0f, 1, Terrain::DrawAll, 0},
        {std::numeric_limits<float>::quiet_NaN(), 1, Terrain::DrawAll, 0},
        {80.0f, 0, Terrain::DrawAll, 0},
        {80.0f, 1, Terrain::DrawHeightmap | Terrain::DrawTrees, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Terrain* terrain = MakeTerrain(data);
        terrain->detailDrawDistance = c.distance;
        terrain->drawsVegetation = c.drawsVegetation;
        terrain->drawFlags = c.drawFlags;
        manager.RenderAll(*camera, ~0u);
        ASSERT_EQ(terrain->RendererSets().Size(), 1u);
        EXPECT_EQ(terrain->RendererSets()[0].detailRenderer->GetFrameCounter(), c.renders);
        terrain->SetEnabled(false);
    }
}

// The object teardown destroys the detail renderer's materials and patch meshes in its own
// order, the terrain perhaps last: the terrain and its renderer sets go without touching them.
TEST_F(TerrainRenderPassTest, ATerrainDestroyedAfterItsDetailMaterialsAndMeshesLeavesThemAlone)
{
    constexpr int32_t PatchCount = 4, PatchCells = 8;
    DetailPrototype quad;
    quad.prototypeTexture = Ref(MakeTexture(3));
    quad.renderMode = int32_t(DetailRenderMode::CameraFacingQuad);
    data->detailDatabase.SetResolution(PatchCount, PatchCells);
    data->detailDatabase.SetPrototypes(&quad, 1);
    const std::vector<int32_t> densities(size_t(PatchCount * PatchCells) * size_t(PatchCount * PatchCells), 8);
    data->detailDatabase.SetDensities(0, 0, PatchCount * PatchCells, PatchCount * PatchCells, 0, densities.data());
    Terrain* terrain = MakeTerrain(data);
    manager.RenderAll(*camera, ~0u);
    ASSERT_EQ(terrain->RendererSets().Size(), 1u);
    DetailRenderer& renderer = *terrain->RendererSets()[0].detailRenderer;
    ASSERT_GT(renderer.GetFrameCounter(), 0) << "the detail pass ran";
    Mesh* mesh = DetailRenderer::GetMesh(renderer.GetRenderPatch(1, 1, DetailRenderMode::CameraFacingQuad, 1.0f));
    ASSERT_NE(mesh, nullptr);

    NativeObject::Destroy(mesh);
    for (DetailRenderMode mode :
         {DetailRenderMode::CameraFacingQuad, DetailRenderMode::MeshOwnNormals, DetailRenderMode::MeshTerrainNormals}) {
        ASSERT_NE(renderer.GetMaterial(mode), nullptr);
        NativeObject::Destroy(renderer.GetMaterial(mode));
    }
    DestroyObjectChecked(terrain->GetEntity(), true);
    EXPECT_TRUE(manager.GetTerrains().Empty());
}

// A still camera: a pass whose every tree keeps the inputs of its last level choice and its
// neighbours skips the choice and the balance. What it draws (each leaf's place, level and edge
// mask) equals what a new camera at the same place works out in full: on the still pass, after
// a neighbour turns coarse (which undoes the splits its balance forced across the border), and
// after the camera moves.
TEST_F(TerrainRenderPassTest, AStillCameraDrawsWhatAFullPassWorksOut)
{
    constexpr int32_t Samples = 129;
    // The cameras' pixel height comes from the screen; the patches come from the pool.
    const bool ownsScreen = ScreenManager::Get() == nullptr;
    if (ownsScreen)
        ScreenManager::Create(640, 480);
    const bool ownsPool = TerrainPatchNode::Pool() == nullptr;
    TerrainPatchNode::CreatePool();
    auto hills = [] {
        TerrainData* hilly = MakeData();
        hilly->heightmap.SetResolution(Samples);
        std::vector<float> heights(size_t(Samples) * Samples);
        for (int32_t z = 0; z < Samples; ++z)
            for (int32_t x = 0; x < Samples; ++x)
                heights[size_t(z) * Samples + size_t(x)] =
                    0.5f + 0.3f * std::sin(float(x) * 0.31f) * std::cos(float(z) * 0.23f);
        hilly->heightmap.SetHeights(0, 0, Samples, Samples, heights.data(), false);
        return hilly;
    };
    TerrainData* westData = hills();
    TerrainData* eastData = hills();
    Terrain* west = MakeTerrain(westData);
    Terrain* east = MakeTerrain(eastData, Vector3f(64.0f, 0.0f, 0.0f));
    west->SetNeighbours(nullptr, nullptr, east, nullptr);
    east->SetNeighbours(west, nullptr, nullptr, nullptr);
    Transform* eye = camera->GetEntity()->GetTransform();
    eye->SetPosition(Vector3f(62.0f, 6.0f, 16.0f));

    // What a camera's pass listed for a terrain, in order: each patch's place, level, edge mask
    // and material.
    using Leaves = std::vector<std::array<intptr_t, 5>>;
    auto drawn = [](Terrain& terrain, Camera& seen) {
        Leaves out;
        const TerrainRendererSet* set = terrain.GetRendererSet(seen, false);
        const StandaloneNodeList& listed = seen.GetStandaloneNodes();
        for (uint32_t i = 0; i < listed.Count(); ++i) {
            const auto* patch = static_cast<const TerrainPatchNode*>(listed.Nodes()[i]);
            if (set == nullptr || patch->GetQuadTree() != set->quadTree)
                continue;
            const TerrainQuadTreeNode& node = *patch->GetPatch();
            out.push_back({node.x, node.y, node.level, node.edgeMask, intptr_t(patch->GetMaterial())});
        }
        return out;
    };
    auto listedBy = [&](Camera& seen) {
        manager.RenderAll(seen, ~0u);
        std::pair<Leaves, Leaves> both{drawn(*west, seen), drawn(*east, seen)};
        seen.ClearRendererList(0);
        return both;
    };
    // Both terrains as a camera of its own at the eye works them out.
    auto full = [&] {
        Camera* fresh = MakeCamera();
        fresh->GetEntity()->GetTransform()->SetPosition(eye->GetPosition());
        const auto both = listedBy(*fresh);
        DestroyObjectChecked(fresh->GetEntity(), true);
        return both;
    };
    auto pass = [&] { return listedBy(*camera); };

    east->screenErrorTolerance = 0.5f;
    const auto first = pass();
    ASSERT_FALSE(first.first.empty());
    ASSERT_FALSE(first.second.empty());
    EXPECT_EQ(pass(), first) << "the still pass";
    EXPECT_EQ(first, full());

    // The coarse east terrain no longer forces the west one's border patches to split.
    east->screenErrorTolerance = 1e9f;
    const auto coarse = pass();
    EXPECT_NE(coarse.first, first.first) << "the west terrain's leaves follow its neighbour";
    EXPECT_EQ(coarse, full());
    EXPECT_EQ(pass(), coarse);

    eye->SetPosition(Vector3f(20.0f, 6.0f, 10.0f));
    const auto moved = pass();
    EXPECT_EQ(moved, full());
    EXPECT_EQ(pass(), moved);
    NativeObject::Destroy(westData);
    NativeObject::Destroy(eastData);
    if (ownsPool)
        TerrainPatchNode::DestroyPool();
    if (ownsScreen)
        ScreenManager::Destroy();
}

}  // namespace
