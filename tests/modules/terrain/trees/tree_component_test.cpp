// The tree component's wind upload: renderers without wind, the master of an LOD group's
// renderers that share one wind data, the plain wind-zone wind of a tree without wind data,
// and the mesh renderer's external-properties byte that records the result.

#include <gtest/gtest.h>

#include "core/startup/global_run_flag.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_id.h"
#include "math/quaternion.h"
#include "modules/terrain/trees/tree_component.h"
#include "modules/terrain/wind/wind_data.h"
#include "modules/terrain/wind/wind_manager.h"
#include "objects/message_catalogue.h"
#include "objects/message_sending.h"
#include "tests/modules/terrain/trees/tree_template_fixture.h"

namespace {

// Every test starts with a running WindManager, one registered wind state aimed at strength 1, and
// a material made with wind value 1. Tests that need calm or missing wind pass their own material
// or a null WindData instead of changing these.
class TreeComponentTest : public TreeTemplateTest {
protected:
    void SetUp() override
    {
        // The messages reach the component through the built matrix.
        startStage = EngineTestStage::MessageMatrix;
        TreeTemplateTest::SetUp();
        WindManager::Initialise();
        wind = static_cast<WindData*>(ProduceObject(&WindData::typeRecord, 0, Label50, CreateMode::Normal));
        WindManager::Get()->AddState(wind->GetState());
        wind->GetState().targetStrength = 1.0f;
        windy = MakeMaterial(treeShader, 1.0f);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the wind manager was started after the base
        // fixture, so it stops before the base fixture is torn down.
        WindManager::Shutdown();
        TreeTemplateTest::TearDown();
    }
    TreeComponent* AddTree(Entity& entity, WindData* data)
    {
        TreeComponent* tree = Add<TreeComponent>(entity);
        tree->windData = Ref(data);
        return tree;
    }
    // A null sheet and a sheet without the property both give -1, so a test that expects the live
    // marker fails cleanly in either case instead of dereferencing null.
    static float WindEnabledValue(const PropertySheet* sheet)
    {
        const int32_t at = sheet != nullptr ? sheet->Find(PropertyKind::Float, WindShaderProperties::WindEnabledId()) : -1;
        return at >= 0 ? sheet->GetFloatAt(at) : -1.0f;
    }
    MeshRenderer* MakeTree(const char* name, WindData* data, Material* material)
    {
        Entity* entity = MakeEntity(name);
        MeshRenderer* renderer = AddMeshTree(*entity, MakeMesh(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1))), {material});
        AddTree(*entity, data);
        return renderer;
    }
    // An LOD group of two levels, near and far, whose renderers share one mesh, the wind material
    // and the wind data, each with a tree component.
    struct LodPair {
        MeshRenderer* near;
        MeshRenderer* far;
    };
    // The group lists near in level 0 and far in level 1. That order matters: the tests below rely
    // on near being the first listed, which makes its component the master for both.
    LodPair MakeWindyLodPair()
    {
        Entity* root = MakeEntity("oak");
        Mesh* mesh = MakeMesh(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)));
        MeshRenderer* near = MakePart(*root, "near", mesh, windy);
        MeshRenderer* far = MakePart(*root, "far", mesh, windy);
        AddTree(*near->GetEntity(), wind);
        AddTree(*far->GetEntity(), wind);
        MakeGroup(*root, {{near}, {far}});
        return {near, far};
    }
    // The cast is unchecked and the result may be null, so the renderer's entity must already
    // carry a TreeComponent, as those from MakeTree and MakeWindyLodPair do.
    static TreeComponent* TreeOf(Renderer& renderer)
    {
        return static_cast<TreeComponent*>(renderer.GetEntity()->QueryComponentByTypeRange(TreeComponent::typeRecord));
    }

    WindData* wind = nullptr;
    Material* windy = nullptr;
};

TEST_F(TreeComponentTest, WithoutARendererOrAWindMaterialTheUploadFails)
{
    // An entity with wind data but no renderer: there is nothing to upload to, so the component
    // must stay in its never-updated state and hold no wind handle.
    Entity* lone = MakeEntity("lone");
    TreeComponent* tree = AddTree(*lone, wind);
    EXPECT_FALSE(tree->OnWindUpdate());
    EXPECT_EQ(tree->lastWindTime, TreeComponent::NeverUpdated);
    EXPECT_EQ(tree->windHandle, nullptr);

    MeshRenderer* still = MakeTree("still", wind, MakeMaterial(treeShader, 0.0f));
    // The block, the flag of 1 and the time of 3 stand for the remains of an earlier upload.
    // Without them the checks below would also pass for a component that merely returned false and
    // cleared nothing.
    still->GetPropertyBlockForWrite()->SetFloat(ShaderPropertyNameToID("_Color"), 1.0f);
    still->externalPropertiesFlag = 1;
    TreeComponent* stillTree = TreeOf(*still);
    stillTree->lastWindTime = 3.0f;
    EXPECT_FALSE(stillTree->OnWindUpdate());
    EXPECT_EQ(still->propertyBlock, nullptr);
    EXPECT_EQ(still->externalPropertiesFlag, 0);
    EXPECT_EQ(stillTree->lastWindTime, TreeComponent::NeverUpdated);
}

TEST_F(TreeComponentTest, ALiveWindStateReachesTheSheetAndTheRendererByte)
{
    MeshRenderer* renderer = MakeTree("swaying", wind, windy);
    // Sent as a message rather than called directly, so the test also covers the route from the
    // entity to the component's handler.
    renderer->GetEntity()->SendMessage(WindUpdateMessage, nullptr);
    EXPECT_EQ(WindEnabledValue(renderer->propertyBlock), WindShaderProperties::LiveStateMarker);
    EXPECT_EQ(renderer->externalPropertiesFlag, 1);
    EXPECT_NE(TreeOf(*renderer)->lastWindTime, TreeComponent::NeverUpdated);
}

TEST_F(TreeComponentTest, OfAnLodGroupsRenderersSharingWindOnlyTheFirstListedUpdates)
{
    const auto [near, far] = MakeWindyLodPair();
    ASSERT_NE(far->GetLodGroup(), nullptr);

    // The far renderer asks first: the near one's component is the master and is updated.
    EXPECT_TRUE(TreeOf(*far)->OnWindUpdate());
    EXPECT_NE(TreeOf(*near)->lastWindTime, TreeComponent::NeverUpdated);
    // The far component did no update of its own, so its time and wind state keep their initial
    // values even though its renderer received the wind.
    EXPECT_EQ(TreeOf(*far)->lastWindTime, TreeComponent::NeverUpdated);
    EXPECT_EQ(TreeOf(*far)->windState.time, 0.0f);
    ASSERT_NE(near->propertyBlock, nullptr);
    ASSERT_NE(far->propertyBlock, nullptr);
    // The hashes compare what the two blocks contain, not whether the renderers share one block
    // object.
    EXPECT_EQ(far->propertyBlock->GetFullHash(), near->propertyBlock->GetFullHash());
    EXPECT_EQ(far->externalPropertiesFlag, 1);

    // In the same frame the master's own message uploads nothing again.
    const uint32_t hash = near->propertyBlock->GetFullHash();
    near->propertyBlock->SetFloat(WindShaderProperties::WindEnabledId(), 1.0f);
    near->propertyBlock->ComputeHash();
    EXPECT_TRUE(TreeOf(*near)->OnWindUpdate());
    EXPECT_EQ(near->propertyBlock->GetFullHash(), hash);
}

TEST_F(TreeComponentTest, WithoutWindDataTheZoneVectorIsStoredAndTheUploadFails)
{
    MeshRenderer* renderer = MakeTree("calm", nullptr, windy);
    Transform* transform = renderer->GetEntity()->GetTransform();
    // A quarter turn about y (sine and cosine of 45 degrees). No wind zone is set up here, so the
    // stored vector must be zero whatever way the tree faces.
    transform->SetRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    // Raised beforehand so that the final check sees the failed upload lower it, not just leave it
    // at its default.
    renderer->externalPropertiesFlag = 1;
    EXPECT_FALSE(TreeOf(*renderer)->OnWindUpdate());
    ASSERT_NE(renderer->propertyBlock, nullptr);
    const int32_t at = renderer->propertyBlock->FindVector(ShaderPropertyNameToID(TreeComponent::ZoneWindProperty));
    ASSERT_GE(at, 0);
    float value[4];
    renderer->propertyBlock->GetVectorAt(at, value);
    for (float component : value)
        EXPECT_EQ(component, 0.0f);
    // One entry means that the zone vector is alone in the block: none of the properties that come
    // from wind data were written beside it.
    EXPECT_EQ(renderer->propertyBlock->EntryCount(), 1u);
    EXPECT_EQ(renderer->externalPropertiesFlag, 0);
}

TEST_F(TreeComponentTest, TheResetMessageRestartsTheWindOnlyWhileTheEngineRuns)
{
    MeshRenderer* renderer = MakeTree("swaying", wind, windy);
    TreeComponent* tree = TreeOf(*renderer);
    const bool wasRunning = GetGlobalFlag();
    for (const bool running : {false, true}) {
        SetGlobalFlag(running);
        // Cleared in each pass, so the value read after the message can only come from that
        // message and not from the pass before.
        tree->windState.resynchronise = 0;
        renderer->GetEntity()->SendMessage(WindResetMessage, nullptr);
        EXPECT_EQ(tree->windState.resynchronise, running ? 1 : 0) << running;
    }
    // The flag is global to the process, so it gets its earlier value back. The loop uses EXPECT
    // and not ASSERT, so a failed check cannot leave the test before this line.
    SetGlobalFlag(wasRunning);
}

TEST_F(TreeComponentTest, AResetHeardByAnLodRendererGoesToTheMasterOnce)
{
    const auto [near, far] = MakeWindyLodPair();
    const bool wasRunning = GetGlobalFlag();
    SetGlobalFlag(true);
    far->GetEntity()->SendMessage(WindResetMessage, nullptr);
    // Restored before the first ASSERT on the result, because a failing ASSERT returns at once and
    // would leave the global flag set for the tests that follow.
    SetGlobalFlag(wasRunning);
    ASSERT_EQ(TreeOf(*far)->windState.resynchronise, 1);

    // The far renderer asks first: the reset moves to the master's record (still pending
    // there, the manager's time not having moved) and is not handed over again.
    ASSERT_TRUE(TreeOf(*far)->OnWindUpdate());
    EXPECT_EQ(TreeOf(*near)->windState.resynchronise, 1);
    EXPECT_EQ(TreeOf(*far)->windState.resynchronise, 0);
}

TEST_F(TreeComponentTest, DeactivatingDropsTheWindBlockAndGivesTheInstanceBack)
{
    MeshRenderer* renderer = MakeTree("swaying", wind, windy);
    TreeComponent* tree = TreeOf(*renderer);
    // The upload has to succeed first, otherwise there would be no block, flag or wind handle for
    // the deactivation to drop.
    ASSERT_TRUE(tree->OnWindUpdate());
    ASSERT_NE(renderer->propertyBlock, nullptr);
    tree->Deactivate(DeactivateMode::EntityDeactivated);
    EXPECT_EQ(renderer->propertyBlock, nullptr);
    EXPECT_EQ(renderer->externalPropertiesFlag, 0);
    EXPECT_EQ(tree->windHandle, nullptr);
}

}  // namespace
