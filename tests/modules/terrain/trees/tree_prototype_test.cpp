// The tree database's prototype records: mesh trees from a mesh holder and its renderer's
// materials, LOD-group trees from a template's LOD group, the template scale (ignored for data
// stored before it counted), and the material copies each refresh replaces.

#include <gtest/gtest.h>

#include <functional>

#include "graphics/shaders/shader_property_id.h"
#include "modules/terrain/data/tree_database.h"
#include "objects/instance_id_map.h"
#include "tests/modules/terrain/trees/tree_template_fixture.h"

namespace {

// Builds template entities in memory, turns them into species records and checks the record, the
// reports and the material copies that come out. Most tests go through Build, which calls the
// database's static builder with no terrain data involved; the last two also go through a
// TerrainData, where SetPrototypes and RefreshPrototypes keep the records. ReportCapture objects
// are created after the template is set up, so the counts cover only what building the record
// reports.
class TreePrototypeTest : public TreeTemplateTest {
protected:
    // Runs the builder on a one-off species. The bend factor of 0.75 is exact in binary, so tests
    // can compare it with plain equality.
    TreeSpeciesData Build(Entity* templateEntity, bool ignoreScale = false)
    {
        TreeSpecies species;
        species.templateObject = Ref(templateEntity);
        species.bendFactor = 0.75f;
        TreeSpeciesData data;
        TreeDatabase::BuildPrototype(data, species, ignoreScale);
        return data;
    }
    // Reads the id through the pointer, so it must only be given a material that still exists. To
    // check that a material is gone, save its id first and look that up instead.
    static bool Alive(const Material* material)
    {
        return material != nullptr && InstanceIdMap::Get()->Find(material->GetInstanceId()) == material;
    }
};

TEST_F(TreePrototypeTest, AMeshTreeTakesTheMeshBoundsBillboardMeasuresAndMaterialCopies)
{
    Material* leaves = MakeMaterial(treeShader);
    leaves->SetColor(ShaderPropertyNameToID("_Color"), ColorRGBAf{0.25f, 0.5f, 0.75f, 1.0f});
    leaves->SetFloat(ShaderPropertyNameToID("_TreeBillboardScale"), 0.125f);
    // A shader without properties has neither a colour nor a billboard scale, so material 1 shows
    // the fallbacks: white and a scale of 1.
    Material* bark = Material::CreateWithShader(MakeShader("Test/Bare", {}));
    Entity* tree = MakeEntity("pine");
    // Centre y 2 and extent y 2 span 0 to 4, which gives both the billboard top and the billboard
    // height of 4 below.
    AddMeshTree(*tree, MakeMesh(AABB(Vector3f(0.5f, 2.0f, -1.0f), Vector3f(1.0f, 2.0f, 0.5f))), {leaves, bark});

    ReportCapture reports;
    TreeSpeciesData data = Build(tree);
    ASSERT_EQ(data.kind, TreePrototypeKind::MeshTree);
    EXPECT_EQ(data.mesh.instanceId, static_cast<MeshHolder*>(tree->QueryComponentByTypeRange(MeshHolder::typeRecord))->GetMesh().instanceId);
    EXPECT_EQ(data.centre.y, 2.0f);
    EXPECT_EQ(data.extents.x, 1.0f);
    EXPECT_EQ(data.billboardTop, 4.0f);
    EXPECT_EQ(data.billboardHeight, 4.0f);
    // The farthest horizontal reach is 1.5 (x from -0.5 to 1.5, z from -1.5 to -0.5).
    EXPECT_EQ(data.billboardWidth, 1.5f * TreeSpeciesData::WidthFactor);
    EXPECT_EQ(data.billboardAspect, data.billboardWidth / 4.0f);
    EXPECT_EQ(data.bendFactor, 0.75f);

    ASSERT_EQ(data.meshMaterials.Size(), 2u);
    EXPECT_EQ(data.materialColors[0].g, 0.5f);
    EXPECT_EQ(data.billboardScales[0], 4.0f);  // one half over 0.125
    EXPECT_EQ(data.materialColors[1].r, 1.0f);
    EXPECT_EQ(data.billboardScales[1], 1.0f);
    // The bark's billboard entry is left out on purpose: its shader names no billboard shader to
    // make that copy with.
    for (Material* copy : {data.meshMaterials[0], data.billboardMaterials[0], data.meshMaterials[1]}) {
        ASSERT_TRUE(Alive(copy));
        EXPECT_EQ(copy->GetHideFlags(), NativeObject::EngineMadeHideFlags);
    }
    // The record must hold a copy, because a refresh destroys the materials it holds; sharing the
    // template's own material would destroy that too.
    EXPECT_NE(data.meshMaterials[0], leaves);
    EXPECT_EQ(data.meshMaterials[0]->GetShader(), treeShader);
    EXPECT_EQ(data.billboardMaterials[0]->GetShader(), billboardShader);
    float color[4];
    // The billboard copy uses another shader but still carries the leaves' colour; index 2 is
    // blue, set to 0.75 above.
    data.billboardMaterials[0]->GetVector(ShaderPropertyNameToID("_Color"), color);
    EXPECT_EQ(color[2], 0.75f);
    // The bark's shader names no billboard shader: a warning, and the tree stays usable.
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.CountContaining({"pine", "billboard shader", "material 1"}), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
}

TEST_F(TreePrototypeTest, TemplatesThatCannotDrawGiveOneWarningAndAnUnusableRecord)
{
    Material* leaves = MakeMaterial(treeShader);
    Mesh* mesh = MakeMesh(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)));
    // A null warning means the template must build without any report.
    struct Case {
        const char* name;
        std::function<void(Entity&)> make;
        const char* warning;
        TreePrototypeKind kind;
    };
    // The lambdas capture leaves and mesh by reference, which holds because they run in the loop
    // below while both locals are alive.
    const std::vector<Case> cases = {
        {"bare", [](Entity&) {}, "neither a LOD group nor a mesh", TreePrototypeKind::Unusable},
        {"no materials", [&](Entity& e) { AddMeshTree(e, mesh, {}); }, "without materials", TreePrototypeKind::Unusable},
        {"lost material", [&](Entity& e) { AddMeshTree(e, mesh, {leaves, nullptr}); }, "missing material",
         TreePrototypeKind::Unusable},
        {"billboard first",
         [&](Entity& e) { MakeGroup(e, {{MakeBillboard(e, "far", leaves)}, {MakePart(e, "near", mesh, leaves)}}); },
         "last LOD level", TreePrototypeKind::Unusable},
        {"empty slot", [&](Entity& e) { MakeGroup(e, {{MakePart(e, "near", mesh, leaves), nullptr}}); },
         "invalid renderer", TreePrototypeKind::Unusable},
        {"billboard alone", [&](Entity& e) { MakeGroup(e, {{MakeBillboard(e, "far", leaves)}}); }, nullptr,
         TreePrototypeKind::LodGroupTree},
        {"nothing listed", [&](Entity& e) { MakeGroup(e, {{}}); }, "without bounds", TreePrototypeKind::Unusable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The entity takes the case's name, so the check on the report text also proves that the
        // warning names the template.
        Entity* tree = MakeEntity(c.name);
        c.make(*tree);
        ReportCapture reports;
        TreeSpeciesData data = Build(tree);
        EXPECT_EQ(data.kind, c.kind);
        if (c.warning == nullptr) {
            EXPECT_EQ(reports.Count(), 0u);
            continue;
        }
        // Stops here on any other count, since the lines below read the first report.
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.CountContaining({c.name, c.warning}), 1u) << reports.Reports()[0].text;
        EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
        EXPECT_EQ(reports.Reports()[0].context, tree->GetInstanceId());
    }
}

TEST_F(TreePrototypeTest, AnLodGroupTreeTakesTheGroupBoundsAndItsLastLevelBillboard)
{
    Material* leaves = MakeMaterial(treeShader);
    Entity* tree = MakeEntity("oak");
    MeshRenderer* near = MakePart(*tree, "near", MakeMesh(AABB(Vector3f(0, 2, 0), Vector3f(1, 2, 1))), leaves);
    BillboardRenderer* far = MakeBillboard(*tree, "far", leaves);
    // The near renderer fills two levels and the billboard only the last, the level the billboard
    // renderer is taken from. Listing near twice does not change the joined bounds.
    LodGroup* group = MakeGroup(*tree, {{near}, {near}, {far}});
    ReportCapture reports;
    TreeSpeciesData data = Build(tree);
    ASSERT_EQ(data.kind, TreePrototypeKind::LodGroupTree);
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(data.lodGroup.instanceId, group->GetInstanceId());
    EXPECT_EQ(data.billboardRenderer.instanceId, far->GetInstanceId());
    // The mesh's box (y 0..4) and the billboard's (width 2, height 4 from 0).
    EXPECT_FLOAT_EQ(data.centre.y, 2.0f);
    EXPECT_FLOAT_EQ(data.extents.y, 2.0f);
    EXPECT_FLOAT_EQ(data.extents.x, 1.0f);
    // A LOD-group tree gets no mesh material copies in its record.
    EXPECT_EQ(data.meshMaterials.Size(), 0u);
}

TEST_F(TreePrototypeTest, TheTemplateScaleCountsUnlessTheTreesWereStoredBeforeItDid)
{
    Entity* tree = MakeEntity("tall", Vector3f(2, 2, 2));
    AddMeshTree(*tree, MakeMesh(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1))), {MakeMaterial(treeShader)});
    TreeSpeciesData scaled = Build(tree);
    EXPECT_EQ(scaled.scale.y, 2.0f);
    // The mesh's y extent of 1 times the template scale of 2.
    EXPECT_EQ(scaled.extents.y, 2.0f);
    EXPECT_EQ(scaled.billboardHeight, 2.0f);  // the billboard measures stay unscaled
    // With the scale ignored, the same template gives scale 1 and the mesh's own extent of 1.
    TreeSpeciesData old = Build(tree, true);
    EXPECT_EQ(old.scale.y, 1.0f);
    EXPECT_EQ(old.extents.y, 1.0f);

    TerrainData* data = MakeData();
    TreeSpecies species;
    species.templateObject = Ref(tree);
    data->treeDatabase.SetPrototypes(&species, 1);
    EXPECT_FALSE(data->treeDatabase.HasIgnoredTemplateScale());
    // The flag alone is not enough: the answer is true only while a template's scale differs from
    // one.
    data->treeDatabase.ignoreTemplateScale = 1;
    EXPECT_TRUE(data->treeDatabase.HasIgnoredTemplateScale());
    // The test calls no refresh after this, so the answer has to follow the template's present
    // scale and not the one stored in the record.
    tree->GetTransform()->SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_FALSE(data->treeDatabase.HasIgnoredTemplateScale());
}

TEST_F(TreePrototypeTest, ARefreshDestroysThePreviousCopiesAndAMissingTemplateIsAnError)
{
    Entity* tree = MakeEntity("birch");
    AddMeshTree(*tree, MakeMesh(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1))), {MakeMaterial(treeShader)});
    TerrainData* data = MakeData();
    // The second species keeps its default reference and so has no template.
    TreeSpecies species[2];
    species[0].templateObject = Ref(tree);
    ReportCapture reports;
    data->treeDatabase.SetPrototypes(species, 2);
    // A missing template still takes its place in the list, which keeps record indices equal to
    // species indices.
    ASSERT_EQ(data->treeDatabase.PrototypeData().size(), 2u);
    EXPECT_EQ(data->treeDatabase.PrototypeData()[1].kind, TreePrototypeKind::Unusable);
    EXPECT_EQ(reports.CountContaining({"template", "missing", "1"}), 1u);
    // With no template to point at, the report's context is the terrain data; a faulty template is
    // its own context.
    EXPECT_EQ(reports.Reports()[0].context, data->GetInstanceId());

    Material* firstMesh = data->treeDatabase.PrototypeData()[0].meshMaterials[0];
    Material* firstBillboard = data->treeDatabase.PrototypeData()[0].billboardMaterials[0];
    // Ids are saved before the refresh because the two pointers are dangling after it.
    const int32_t firstIds[2] = {firstMesh->GetInstanceId(), firstBillboard->GetInstanceId()};
    data->treeDatabase.RefreshPrototypes();
    for (int32_t id : firstIds)
        EXPECT_EQ(InstanceIdMap::Get()->Find(id), nullptr);
    // Fetched again from the record, as the refresh has put new copies there.
    Material* second = data->treeDatabase.PrototypeData()[0].meshMaterials[0];
    ASSERT_TRUE(Alive(second));
    const int32_t secondId = second->GetInstanceId();
    // Destroys the copies without making new ones, unlike a refresh.
    data->treeDatabase.DestroyPrototypeMaterials();
    EXPECT_EQ(InstanceIdMap::Get()->Find(secondId), nullptr);
}

}  // namespace
