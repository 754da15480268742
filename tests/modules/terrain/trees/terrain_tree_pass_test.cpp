// The terrain manager's tree side: the per-camera pass draws a terrain's trees (and none when
// trees are off or too close to draw), the culling gets this frame's near mesh trees and every
// LOD-group renderer as scene entries beside their slots, the LOD registries reach their ids,
// and the visible entries are refreshed once each through list 35.

#include <gtest/gtest.h>

#include <vector>

#include "modules/terrain/trees/tree_instance_renderers.h"
#include "modules/terrain/trees/tree_renderer.h"
#include "render/camera/culling_parameters.h"
#include "render/camera/visible_index_list.h"
#include "render/pipeline/renderer_scene.h"
#include "tests/modules/terrain/trees/tree_template_fixture.h"

namespace {

// Follows trees from planting to culling for one camera. SetUp gives the terrain two prototypes, a
// pine with a single mesh at index 0 and an oak with an LOD group at index 1, but plants nothing.
// A test plants what it needs and calls RenderAll, which has to come before FillRenderableList
// because the entries handed to the culling are those of the frame just drawn. The entries, the
// collected slots and the visited marks then run in parallel, one index for each renderer.
class TerrainTreePassTest : public TreeTemplateTest {
protected:
    void SetUp() override
    {
        TreeTemplateTest::SetUp();
        MakeShader(TreeRendererNames::BillboardShader, {});
        data = MakeData();
        Entity* pine = MakeEntity("pine");
        AddMeshTree(*pine, MakeMesh(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1))), {MakeMaterial(treeShader)});
        Entity* oak = MakeEntity("oak");
        MeshRenderer* part = MakePart(*oak, "trunk", MakeMesh(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1))),
                                      MakeMaterial(treeShader));
        MakeGroup(*oak, {{part}});
        TreeSpecies species[2];
        species[0].templateObject = Ref(pine);
        species[1].templateObject = Ref(oak);
        data->treeDatabase.SetPrototypes(species, 2);
        terrain = MakeTerrain(data);
        // With no cross-fade length there is no blending zone: a mesh tree nearer than 20 is a
        // mesh and one beyond it, up to 500, is a billboard.
        terrain->treeDrawDistance = 500.0f;
        terrain->billboardDistance = 20.0f;
        terrain->crossFadeLength = 0.0f;
        camera = MakeCamera();
        camera->GetEntity()->GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 1.0f));
    }
    void TearDown() override
    {
        NativeObject::Destroy(data);
        TreeTemplateTest::TearDown();
    }
    // The x and z values are fractions of the terrain's size, not world units. A failed ASSERT
    // here leaves only this helper, so the calling test is marked as failed but runs on.
    void Plant(float x, float z, int32_t prototype)
    {
        TreePlacement tree;
        tree.position[0] = x;
        tree.position[2] = z;
        tree.widthScale = 1.0f;
        tree.heightScale = 1.0f;
        tree.prototypeIndex = prototype;
        ASSERT_TRUE(terrain->AddTreeInstance(tree));
    }
    TreeRenderer* Trees() { return terrain->GetRendererSet(*camera, true)->treeRenderer; }

    TerrainData* data = nullptr;
    Terrain* terrain = nullptr;
    Camera* camera = nullptr;
};

TEST_F(TerrainTreePassTest, ThePassDrawsTreesAndTheCullingGetsTheirRenderers)
{
    // A near pine, a far pine and one oak of one LOD part.
    Plant(0.02f, 0.02f, 0);
    // Far beyond the billboard distance, so this pine must appear neither in the mesh list nor
    // among the culling entries.
    Plant(0.9f, 0.9f, 0);
    // The oak is near, yet it stays out of the mesh list because its LOD part is drawn by a
    // renderer of its own kind.
    Plant(0.03f, 0.03f, 1);
    manager.RenderAll(*camera, ~0u);
    TreeRenderer* trees = Trees();
    ASSERT_NE(trees, nullptr);
    ASSERT_EQ(trees->GetMeshList().Size(), 1u);
    EXPECT_EQ(trees->GetMeshList()[0], 0);

    DynamicArray<RendererSceneEntry> entries(LabelTempThread);
    DynamicArray<AABB> bounds(LabelTempThread);
    manager.FillRenderableList(camera, entries, bounds);
    ASSERT_EQ(entries.Size(), 2u) << "the near pine and the oak's part";
    ASSERT_EQ(bounds.Size(), 2u);
    const DynamicArray<TreeRendererSlot>& slots = manager.GetCollectedTreeSlots();
    ASSERT_EQ(slots.Size(), 2u);
    // Entry i must point at the node inside slot i's renderer, not at a copy, since a visible
    // index is used to find the slot again.
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(entries[i].node, &slots[i].renderer->GetNode()) << i;
        EXPECT_EQ(entries[i].lodMask, slots[i].lodMask) << i;
    }
    EXPECT_EQ(slots[0].renderer->GetKind(), TreeInstanceRenderer::Kind::MeshTree);
    EXPECT_EQ(slots[1].renderer->GetKind(), TreeInstanceRenderer::Kind::LodPart);
    EXPECT_EQ(manager.GetTreeRendererVisited().Size(), 2u);

    // The visible entries are refreshed once each, whatever the list repeats.
    int32_t visibleIndices[3] = {1, 1, 7};
    // A list is passed for every culling kind, but only the terrain one has indices in it.
    VisibleIndexList lists[CullingList::Count];
    // Index 1 comes twice and index 7 lies past the two slots, so the call has to cope with both;
    // afterwards only slot 1 is marked.
    lists[CullingList::Terrain].data = visibleIndices;
    lists[CullingList::Terrain].size = 3;
    RenderableList renderables[CullingList::Count];
    TerrainManager::PrepareTreeNodes(lists, renderables);
    EXPECT_EQ(manager.GetTreeRendererVisited()[0], 0);
    EXPECT_EQ(manager.GetTreeRendererVisited()[1], 1);

    // The set's LOD registry at its id.
    LodGroupManager& registry = trees->GetInstanceRenderers()->LodRegistry();
    // Two more than the id leaves room for the registry's own place and one spare: an id of 3
    // gives five places, 0 to 4.
    std::vector<LodGroupManager*> table(size_t(registry.GetId()) + 2, nullptr);
    manager.FillLodManagers(camera, table.data(), uint32_t(table.size()));
    EXPECT_EQ(table[size_t(registry.GetId())], &registry);
    // Here the last place is id - 1, so the registry has nowhere to go and the call must respect
    // the size it is given.
    std::vector<LodGroupManager*> small(size_t(registry.GetId()), nullptr);
    manager.FillLodManagers(camera, small.data(), uint32_t(small.size()));
}

TEST_F(TerrainTreePassTest, TerrainsThatDrawNoTreesGiveNoRenderers)
{
    Plant(0.02f, 0.02f, 0);
    struct Case {
        int32_t flags;
        uint8_t vegetation;
        float distance;
    };
    // Each row switches off one condition and leaves the other two in favour of drawing, so any
    // one of them must be enough. The last row sits exactly on the minimum distance, which already
    // counts as too close.
    const Case cases[] = {
        {Terrain::DrawHeightmap | Terrain::DrawDetails, 1, 500.0f},
        {Terrain::DrawAll, 0, 500.0f},
        {Terrain::DrawAll, 1, Terrain::MinimumDrawDistance},
    };
    for (const Case& c : cases) {
        // All three settings are written on every pass, so nothing carries over from the row
        // before.
        terrain->drawFlags = c.flags;
        terrain->drawsVegetation = c.vegetation;
        terrain->treeDrawDistance = c.distance;
        manager.RenderAll(*camera, ~0u);
        DynamicArray<RendererSceneEntry> entries(LabelTempThread);
        DynamicArray<AABB> bounds(LabelTempThread);
        manager.FillRenderableList(camera, entries, bounds);
        EXPECT_TRUE(entries.Empty()) << c.flags << " " << int32_t(c.vegetation) << " " << c.distance;
        EXPECT_TRUE(manager.GetTreeRendererVisited().Empty());
    }
}

}  // namespace
