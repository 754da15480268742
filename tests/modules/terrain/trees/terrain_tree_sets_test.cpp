// The terrain's tree operations as its renderer sets see them: the first instance makes a new
// tree renderer, later ones join the existing one, a removal rebuilds its cells, an edit and
// the LOD bias factor reach every set.

#include <gtest/gtest.h>

#include "modules/terrain/trees/tree_instance_renderers.h"
#include "modules/terrain/trees/tree_renderer.h"
#include "tests/modules/terrain/trees/tree_template_fixture.h"

namespace {

// Checks that changes to a terrain's trees arrive in the tree renderer held by its renderer set.
// SetUp stops at a terrain with one pine prototype and no instances, so that a test can see the
// empty renderer first. Instances are added and removed through the terrain and edited through the
// tree database, and the results are read from the renderer's cells and mesh slots.
class TerrainTreeSetsTest : public TreeTemplateTest {
protected:
    void SetUp() override
    {
        TreeTemplateTest::SetUp();
        MakeShader("Hidden/TerrainEngine/BillboardTree", {});
        data = MakeData();
        Entity* pine = MakeEntity("pine");
        AddMeshTree(*pine, MakeMesh(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1))), {MakeMaterial(treeShader)});
        TreeSpecies species;
        species.templateObject = Ref(pine);
        data->treeDatabase.SetPrototypes(&species, 1);
        terrain = MakeTerrain(data);
        camera = MakeCamera();
    }
    void TearDown() override
    {
        // The data goes first: the terrain then leaves no user entry behind at shut-down.
        NativeObject::Destroy(data);
        TreeTemplateTest::TearDown();
    }
    // The prototype index keeps its default, which selects the only prototype. The width is a
    // parameter because a width of zero hides a tree.
    static TreePlacement Tree(float x, float z, float width = 1.0f)
    {
        TreePlacement tree;
        tree.position[0] = x;
        tree.position[2] = z;
        tree.widthScale = width;
        tree.heightScale = 1.0f;
        return tree;
    }
    // Looks the renderer up again on every call, so comparing two results shows whether it was
    // replaced.
    TreeRenderer* Trees() { return terrain->GetRendererSet(*camera, true)->treeRenderer; }

    TerrainData* data = nullptr;
    Terrain* terrain = nullptr;
    Camera* camera = nullptr;
};

TEST_F(TerrainTreeSetsTest, TheFirstInstanceMakesANewRendererAndLaterOnesJoinIt)
{
    // This pointer is not used after the first instance is added, because that makes a new
    // renderer.
    TreeRenderer* empty = Trees();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetRootCell(), nullptr);

    ASSERT_TRUE(terrain->AddTreeInstance(Tree(0.5f, 0.5f)));
    TreeRenderer* first = Trees();
    ASSERT_NE(first->GetInstanceRenderers(), nullptr);
    EXPECT_EQ(first->GetInstanceRenderers()->MeshSlots().Size(), 1u);
    EXPECT_NE(first->GetRootCell(), nullptr);

    ASSERT_TRUE(terrain->AddTreeInstance(Tree(0.25f, 0.25f)));
    EXPECT_EQ(Trees(), first);
    EXPECT_EQ(first->GetInstanceRenderers()->MeshSlots().Size(), 2u);
    EXPECT_EQ(first->GetRootCell()->instances.Size(), 2u);

    TreePlacement refused = Tree(0.1f, 0.1f);
    // Only index 0 exists, so the terrain must refuse this tree before any renderer slot is made
    // for it.
    refused.prototypeIndex = 3;
    ReportCapture reports;
    EXPECT_FALSE(terrain->AddTreeInstance(refused));
    EXPECT_EQ(first->GetInstanceRenderers()->MeshSlots().Size(), 2u);
}

TEST_F(TerrainTreeSetsTest, EditsRemovalsAndTheLodFactorReachTheSetsRenderer)
{
    terrain->AddTreeInstance(Tree(0.5f, 0.5f));
    terrain->AddTreeInstance(Tree(0.25f, 0.25f));
    TreeRenderer* trees = Trees();
    terrain->SetTreeRendererFactor(2.5f);
    EXPECT_EQ(trees->GetLodBiasFactor(), 2.5f);

    // The edit goes to the database and not through the terrain. The tree keeps its slot and is
    // only flagged as hidden.
    data->treeDatabase.SetInstance(1, Tree(0.25f, 0.25f, 0.0f));
    const TreeInstanceRenderers& instances = *trees->GetInstanceRenderers();
    EXPECT_EQ(instances.InstanceSlots()[1], 1);
    EXPECT_EQ(trees->GetInstanceRenderers()->MeshSlots()[1].flags & TreeRendererSlot::HiddenFlag,
              TreeRendererSlot::HiddenFlag);

    // Only instance 0 lies within 0.01 of this point; the other is about 0.35 away.
    EXPECT_TRUE(terrain->RemoveTrees(0.5f, 0.5f, 0.01f, -1));
    // The cells are already rebuilt here, while the mesh slots wait for the next Render.
    EXPECT_EQ(trees->GetRootCell()->instances.Size(), 1u);
    // The renderers are made again at the next frame.
    trees->Render(*camera, nullptr, 0, 100.0f, 50.0f, 5.0f, 0);
    // The instance renderers are fetched afresh, since the reference taken before Render may no
    // longer be valid.
    EXPECT_EQ(trees->GetInstanceRenderers()->MeshSlots().Size(), 1u);
    EXPECT_FALSE(terrain->RemoveTrees(0.9f, 0.9f, 0.01f, -1));
}

}  // namespace
