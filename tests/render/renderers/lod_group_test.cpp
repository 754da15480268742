// LodGroup: claiming renderers into levels, registration with the global LOD manager, forcing
// a level, transform changes, bounds fitting, the consistency check and the version-1 fade
// modes read by name.

#include <gtest/gtest.h>

#include <string>

#include "fuzz/lod_group_version1_tree.h"
#include "fuzz/object_read_fuzz.h"
#include "math/aabb_transform.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "render/pipeline/renderer_scene.h"
#include "render/renderers/billboard_asset.h"
#include "render/renderers/billboard_renderer.h"
#include "render/renderers/lod_group.h"
#include "serialize/object_copy.h"
#include "tests/render/render_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/support/report_capture.h"

namespace {

// A renderer whose local box is whatever the test gives, placed by its transform.
class BoxRenderer final : public Renderer {
public:
    static constexpr int32_t PersistentId = 9084;
    static inline TypeRecord typeRecord{};
    // Fills in what the type registry needs to make a BoxRenderer: the base record, the factory,
    // the size and this class's own record. RegisterTestClasses calls it, because
    // Produce<BoxRenderer> can only work on a class that has been registered.
    static void RegisterClass()
    {
        ClassDescriptor descriptor;
        descriptor.base = &Renderer::typeRecord;
        descriptor.factory = &ConstructObject<BoxRenderer>;
        descriptor.name = "LodTestBoxRenderer";
        descriptor.persistentId = PersistentId;
        descriptor.size = sizeof(BoxRenderer);
        descriptor.record = &typeRecord;
        TypeRegistry::RegisterClass(descriptor);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    BoxRenderer(MemoryLabel label, CreateMode mode) : Renderer(label, mode, 0) {}

    // Rebuilds the node's local and world boxes from the box field, so a test that wants another
    // box sets it before the pending updates are processed. With no transform the node keeps the
    // world matrix it already had, and the world box is computed under that one.
    void UpdateBounds() override
    {
        RendererNode& node = GetNode();
        if (Transform* transform = GetRenderTransform())
            node.worldMatrix = transform->GetLocalToWorldMatrix();
        node.localAABB = box;
        node.worldAABB = TransformAABB(box, node.worldMatrix);
    }

    // Centre and half extents, so the default is a cube of side 1 around the origin.
    AABB box{Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)};
};

class LodGroupTest : public RenderTest {
protected:
    void RegisterTestClasses() override { BoxRenderer::RegisterClass(); }

    // The transform is reset and added before the entity is returned, so renderers and groups
    // added afterwards find a placement at once.
    static Entity* MakeEntity(const char* name)
    {
        Entity* entity = Produce<Entity>();
        entity->SetName(name);
        entity->SetActive(true);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        return entity;
    }
    // A renderer of its own entity, in the scene.
    static BoxRenderer* MakeRenderer(const char* name)
    {
        BoxRenderer* renderer = Produce<BoxRenderer>();
        MakeEntity(name)->AddComponentInternal(renderer);
        // Processes the new renderer's pending work now, so that it has the scene index EntryOf
        // looks up.
        Renderer::ProcessPendingUpdates(true);
        return renderer;
    }
    // The name is used only when no entity is passed. The group comes back without levels; tests
    // that need a record or claimed renderers call SetLevels first and OnLoaded after it.
    static LodGroup* MakeGroup(const char* name, Entity* entity = nullptr)
    {
        LodGroup* group = Produce<LodGroup>();
        group->Reset();
        (entity != nullptr ? entity : MakeEntity(name))->AddComponentInternal(group);
        return group;
    }
    // Levels listing the renderers given per level.
    static std::vector<LodEntry> Levels(const std::vector<std::vector<Renderer*>>& perLevel)
    {
        std::vector<LodEntry> entries;
        // Heights halve per level (0.5, 0.25, 0.125 and so on), so they fall strictly however many
        // levels a test asks for.
        float height = 0.5f;
        for (const std::vector<Renderer*>& renderers : perLevel) {
            LodEntry entry;
            entry.screenRelativeHeight = height;
            height *= 0.5f;
            // Levels refer to renderers by instance id, not by pointer. One renderer may be listed
            // in several levels.
            for (Renderer* renderer : renderers)
                entry.renderers.push_back(LodRendererRef{ObjectRef{renderer->GetInstanceId()}});
            entries.push_back(std::move(entry));
        }
        return entries;
    }
    static void SetLevels(LodGroup& group, const std::vector<std::vector<Renderer*>>& perLevel)
    {
        const std::vector<LodEntry> entries = Levels(perLevel);
        group.SetLods(entries.data(), uint32_t(entries.size()));
    }
    // Looks the entry up afresh through the renderer's current scene index, so each expectation
    // reads the state left by the step before it.
    static const RendererSceneEntry& EntryOf(const Renderer& renderer)
    {
        return RendererScene::Get()->EntryAt(uint32_t(renderer.GetSceneIndex()));
    }
};

TEST_F(LodGroupTest, ARendererListedInTwoLevelsGetsBothBitsAndIsClaimedOnce)
{
    BoxRenderer* renderer = MakeRenderer("tree");
    BoxRenderer* other = MakeRenderer("bush");
    LodGroup* group = MakeGroup("group");
    // Bit n of the mask stands for level n: levels 0 and 2 give 1 + 4 = 0b101, level 1 alone gives
    // 0b010. Three listings of two distinct renderers make a claimed count of 2.
    SetLevels(*group, {{renderer}, {other}, {renderer}});
    group->OnLoaded(LoadMode::MadeByCode);

    // Index 0 is the manager's reserved record, so a registered group's index is above 0.
    ASSERT_GT(group->GetRecordIndex(), 0);
    EXPECT_EQ(group->GetClaimedRendererCount(), 2u);
    EXPECT_EQ(renderer->GetLodGroup(), group);
    EXPECT_EQ(EntryOf(*renderer).lodMask, 0b101u);
    // The scene entry holds the record index in 16 bits, hence the narrowing cast here and in the
    // other tests.
    EXPECT_EQ(EntryOf(*renderer).lodGroupIndex, uint16_t(group->GetRecordIndex()));
    EXPECT_EQ(EntryOf(*other).lodMask, 0b010u);
    EXPECT_EQ(group->GetRendererLodMask(renderer), 0b101u);

    // A refresh of the entry from the renderer gives the same fields.
    renderer->RefreshSceneEntry();
    EXPECT_EQ(EntryOf(*renderer).lodMask, 0b101u);
    EXPECT_EQ(EntryOf(*renderer).lodGroupIndex, uint16_t(group->GetRecordIndex()));
}

TEST_F(LodGroupTest, ARendererOfAnotherGroupIsWarnedAboutAndStaysWithIt)
{
    BoxRenderer* renderer = MakeRenderer("shared renderer");
    LodGroup* first = MakeGroup("first group");
    SetLevels(*first, {{renderer}});
    first->OnLoaded(LoadMode::MadeByCode);
    LodGroup* second = MakeGroup("second group");
    SetLevels(*second, {{renderer}});

    // Capturing starts after the first group has loaded, so the single report counted belongs to
    // the second group's attempt to claim.
    ReportCapture reports;
    second->OnLoaded(LoadMode::MadeByCode);
    ASSERT_EQ(reports.Count(), 1u);
    const ReportCapture::Entry& warning = reports.Reports()[0];
    EXPECT_EQ(warning.mode, ReportMode::Warning);
    // The warning's context is the renderer, not either of the groups; the groups appear only by
    // name in the text.
    EXPECT_EQ(warning.context, renderer->GetInstanceId());
    for (const char* name : {"shared renderer", "first group", "second group"})
        EXPECT_NE(warning.text.find(name), std::string::npos) << name;
    EXPECT_EQ(renderer->GetLodGroup(), first);
    EXPECT_EQ(second->GetClaimedRendererCount(), 0u);
    EXPECT_EQ(EntryOf(*renderer).lodGroupIndex, uint16_t(first->GetRecordIndex()));
}

TEST_F(LodGroupTest, DisablingRemovesTheRecordAndReclaimsWithIndexZero)
{
    LodGroupManager& manager = *LodGroupManager::Get();
    // The count includes the reserved record and whatever else is registered, so the test compares
    // against this baseline instead of a fixed number.
    const uint32_t recordsBefore = manager.GetRecordCount();
    BoxRenderer* renderer = MakeRenderer("renderer");
    LodGroup* group = MakeGroup("group");
    // Level 0 is left empty so that the renderer's mask is 0b10, which can't be mistaken for a
    // default of level 0.
    SetLevels(*group, {{}, {renderer}});
    group->OnLoaded(LoadMode::MadeByCode);
    ASSERT_EQ(manager.GetRecordCount(), recordsBefore + 1);

    // Disabling gives up the record but not the renderers: the link and the level mask stay, and
    // only the index in the scene entry drops to 0.
    group->SetEnabled(false);
    EXPECT_EQ(manager.GetRecordCount(), recordsBefore);
    EXPECT_EQ(group->GetRecordIndex(), LodGroup::DisabledRecord);
    EXPECT_EQ(renderer->GetLodGroup(), group);
    EXPECT_EQ(EntryOf(*renderer).lodGroupIndex, 0);
    EXPECT_EQ(EntryOf(*renderer).lodMask, 0b10u);

    group->SetEnabled(true);
    EXPECT_EQ(manager.GetRecordCount(), recordsBefore + 1);
    // The index is read from the group again, since enabling registers a new record that need not
    // have the old index.
    EXPECT_EQ(EntryOf(*renderer).lodGroupIndex, uint16_t(group->GetRecordIndex()));

    // Deactivation releases the renderers and the record.
    group->Deactivate(DeactivateMode::ComponentRemoved);
    EXPECT_EQ(group->GetRecordIndex(), LodGroup::NotRegistered);
    EXPECT_EQ(renderer->GetLodGroup(), nullptr);
    EXPECT_EQ(EntryOf(*renderer).lodMask, 0u);
    EXPECT_EQ(manager.GetRecordCount(), recordsBefore);
}

TEST_F(LodGroupTest, ForceLodSetsOrClearsTheMaskAndRefusesWhatHasNoRecord)
{
    LodGroupManager& manager = *LodGroupManager::Get();
    LodGroup* group = MakeGroup("group");
    SetLevels(*group, {{}, {}, {}});
    group->OnLoaded(LoadMode::MadeByCode);
    const uint32_t record = uint32_t(group->GetRecordIndex());

    // Forcing level n stores the mask 1 << n, so level 2 gives 0b100; -1 clears the mask and
    // returns the group to selection by distance.
    group->ForceLod(2);
    EXPECT_EQ(manager.GetRecord(record).forcedMask, 0b100u);
    group->ForceLod(-1);
    EXPECT_EQ(manager.GetRecord(record).forcedMask, 0u);

    ReportCapture reports;
    // With three levels the valid ones are 0 to 2. Level 1 is accepted silently and sets 0b10;
    // level 3 is refused with a warning and leaves that 0b10 in place.
    group->ForceLod(1);
    group->ForceLod(3);  // the entry count
    EXPECT_EQ(manager.GetRecord(record).forcedMask, 0b10u);
    EXPECT_EQ(reports.Count(), 1u);

    // A disabled group holds record 0, the manager's reserved record, which stays all zero.
    group->SetEnabled(false);
    group->ForceLod(0);
    EXPECT_EQ(manager.GetRecord(0).forcedMask, 0u);
    LodGroup* unregistered = Produce<LodGroup>();
    unregistered->Reset();
    // Default levels make level 0 exist, so the refusal below comes from the missing record and
    // not from the level's range.
    unregistered->AddDefaultLods();
    unregistered->ForceLod(0);
    // One warning each for level 3, the disabled group and the unregistered group.
    EXPECT_EQ(reports.Count(), 3u);
    for (const ReportCapture::Entry& warning : reports.Reports())
        EXPECT_EQ(warning.mode, ReportMode::Warning);
}

TEST_F(LodGroupTest, MovingReplacesThePositionOnlyAndScalingRebuildsTheRecord)
{
    LodGroupManager& manager = *LodGroupManager::Get();
    Entity* entity = MakeEntity("group");
    LodGroup* group = MakeGroup("group", entity);
    SetLevels(*group, {{}, {}});
    group->OnLoaded(LoadMode::MadeByCode);
    // The reference is held across both transform changes. This works because no group is added or
    // removed meanwhile; a removal can move another record into the freed place.
    LodGroupRecord& record = manager.GetRecord(uint32_t(group->GetRecordIndex()));
    const float distance = record.levelDistance[0];
    // A value only a rebuild of the record replaces.
    record.cullDistance = -7.0f;

    entity->GetTransform()->SetPosition(Vector3f(3, 4, 5));
    EXPECT_EQ(record.position.x, 3.0f);
    EXPECT_EQ(record.position.z, 5.0f);
    EXPECT_EQ(record.cullDistance, -7.0f);
    EXPECT_EQ(record.levelDistance[0], distance);

    // A new scale changes the world size, on which the level distances depend, so the whole record
    // is rebuilt and the marker value disappears. Size 1 times scale 2 gives 2.
    entity->GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_NE(record.cullDistance, -7.0f);
    EXPECT_EQ(record.worldSize, 2.0f);
    EXPECT_EQ(group->GetWorldSize(), 2.0f);
}

TEST_F(LodGroupTest, RecalculateBoundsFitsTheRenderersOrFallsBackToTheUnitSize)
{
    Entity* entity = MakeEntity("group");
    LodGroup* group = MakeGroup("group", entity);
    // No levels are set yet, so there is nothing to fit, and the reference point and size take
    // their fallback values.
    group->RecalculateBounds();
    EXPECT_EQ(group->GetLocalReferencePoint().x, 0.0f);
    EXPECT_EQ(group->GetLocalReferencePoint().y, 0.0f);
    EXPECT_EQ(group->GetSize(), 1.0f);

    BoxRenderer* renderer = Produce<BoxRenderer>();
    // Full sides are 2, 2 and 4. The group's size becomes the longest side, 4, and its reference
    // point the box's centre, (0, 1, 0). The box has to be set before ProcessPendingUpdates below.
    renderer->box = AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 2));
    entity->AddComponentInternal(renderer);
    Renderer::ProcessPendingUpdates(true);
    SetLevels(*group, {{renderer}});
    group->RecalculateBounds();
    EXPECT_NEAR(group->GetLocalReferencePoint().x, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(group->GetLocalReferencePoint().y, 1.0f);
    EXPECT_NEAR(group->GetLocalReferencePoint().z, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(group->GetSize(), 4.0f);
}

// A tree prototype's billboard contributes its asset's box under the billboard's world matrix
// (scale x, y, x); a renderer of another kind adds nothing.
TEST_F(LodGroupTest, PrototypeBoundsTakeABillboardAssetsBoxScaledByItsWorldMatrix)
{
    Entity* entity = MakeEntity("prototype");
    LodGroup* group = MakeGroup("prototype", entity);
    BillboardAsset* asset = Produce<BillboardAsset>();
    asset->Reset();
    // Width 2 spans -1 to 1 in both x and z; bottom 1 and height 4 span 1 to 5 in y.
    asset->SetWidth(2.0f);
    asset->SetHeight(4.0f);
    asset->SetBottom(1.0f);
    Entity* tree = MakeEntity("tree");
    // The z scale differs from x on purpose: the billboard's world matrix uses x for depth too, so
    // z ends at 1 * 2 = 2, where a plain scale would give 4.
    tree->GetTransform()->SetLocalScale(Vector3f(2, 3, 4));
    BillboardRenderer* billboard = Produce<BillboardRenderer>();
    billboard->Reset();
    tree->AddComponentInternal(billboard);
    billboard->SetAsset(asset->GetInstanceId());
    // This renderer's box reaches down to y = -0.5, so a minimum y of 3 below shows that it was
    // left out.
    BoxRenderer* other = MakeRenderer("other");
    SetLevels(*group, {{other}, {billboard}});

    // The asset's box: centre (0, 3, 0), extents (1, 2, 1); scaled by (2, 3, 2).
    const LodBoundsBox box = group->ComputePrototypeBounds();
    EXPECT_FLOAT_EQ(box.min.x, -2.0f);
    EXPECT_FLOAT_EQ(box.max.x, 2.0f);
    // In y the centre is 3 * 3 = 9 and the extent 2 * 3 = 6, giving 3 to 15.
    EXPECT_FLOAT_EQ(box.min.y, 3.0f);
    EXPECT_FLOAT_EQ(box.max.y, 15.0f);
    EXPECT_FLOAT_EQ(box.min.z, -2.0f);
    EXPECT_FLOAT_EQ(box.max.z, 2.0f);
}

TEST_F(LodGroupTest, TheConsistencyCheckCutsTheLevelsToEight)
{
    LodGroup* group = MakeGroup("group");
    // Eleven empty levels are passed to SetLods, three above the limit; CheckConsistency then has
    // to drop the surplus.
    SetLevels(*group, std::vector<std::vector<Renderer*>>(11));
    group->CheckConsistency();
    EXPECT_EQ(group->GetLodCount(), MaxLodLevels);
}

TEST_F(LodGroupTest, DestroyingAClaimedRendererOrTheGroupLeavesNoLinkBehind)
{
    BoxRenderer* kept = MakeRenderer("kept");
    BoxRenderer* destroyed = MakeRenderer("destroyed");
    LodGroup* group = MakeGroup("group");
    SetLevels(*group, {{kept, destroyed}});
    group->OnLoaded(LoadMode::MadeByCode);
    ASSERT_EQ(group->GetClaimedRendererCount(), 2u);
    // Destroying a claimed renderer must take it out of the group's list, or the group would keep
    // a dangling pointer. The remaining renderer is then found at index 0.
    DestroyObjectChecked(destroyed, true);
    ASSERT_EQ(group->GetClaimedRendererCount(), 1u);
    EXPECT_EQ(group->GetClaimedRenderer(0), kept);
    // The other direction: the group's destruction clears the link in the renderer that outlives
    // it.
    DestroyObjectChecked(group, true);
    EXPECT_EQ(kept->GetLodGroup(), nullptr);
}

// Version-1 data read by name: the first level's fade mode, numbered the other way, sets the
// group's.
TEST_F(LodGroupTest, Version1FadeModesSwapCrossFadeAndContinuous)
{
    LodGroup* written = MakeGroup("written");
    SetLevels(*written, {{}, {}});
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*written, tree, 0);
    FieldTree version1(LabelTempThread);
    // Derives the version-1 layout from the current one. The bytes assembled below must match this
    // tree field for field, since the read is driven by it.
    LodGroupVersion1Tree::Build(tree, version1);
    DynamicArray<uint8_t> buffer(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(buffer, *written, 0));
    const std::vector<uint8_t> current(buffer.begin(), buffer.end());
    // For each level, the offset just past its stored height, which is where version 1 keeps the
    // level's own fade mode.
    std::vector<uint32_t> heightEnds;
    ASSERT_TRUE(StoredFormWalk::ForEachLeaf(tree, current, [&](const StoredFormWalk::Leaf& leaf) {
        if (leaf.path.ends_with("screenRelativeHeight"))
            heightEnds.push_back(leaf.offset + leaf.size);
    }));
    ASSERT_EQ(heightEnds.size(), 2u);

    const struct {
        // Stored 1 and 2 map to the named modes; 0 stays 0, and 5, which is no known mode, also
        // reads as 0.
        int32_t storedFirstMode;
        int32_t expected;
    } cases[] = {{1, LodFadeMode::Continuous}, {2, LodFadeMode::CrossFade}, {0, 0}, {5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storedFirstMode);
        std::vector<uint8_t> stored;
        uint32_t copied = 0;
        // Splices one mode into each level: copy the current bytes up to the end of the height,
        // then add the mode's 4 bytes. With two levels the result is 8 bytes longer than the
        // current form.
        for (uint32_t level = 0; level < heightEnds.size(); ++level) {
            stored.insert(stored.end(), current.begin() + copied, current.begin() + heightEnds[level]);
            copied = heightEnds[level];
            // The second level always stores 1, so a reader that took the mode from the wrong
            // level would fail the cases that expect 0.
            const int32_t mode = level == 0 ? c.storedFirstMode : 1;
            const auto* bytes = reinterpret_cast<const uint8_t*>(&mode);
            stored.insert(stored.end(), bytes, bytes + sizeof(mode));
        }
        // Everything after the last height is the same in both forms and is copied unchanged.
        stored.insert(stored.end(), current.begin() + copied, current.end());
        LodGroup* read = Produce<LodGroup>();
        ReadObjectFromFuzzInput(*read, FuzzReadContext::ByName, &version1, false, stored.data(), stored.size());
        EXPECT_EQ(read->GetFadeMode(), c.expected);
        // The level count and the second level's height come out right only if the reader consumed
        // the first level's extra mode at the right place.
        EXPECT_EQ(read->GetLodCount(), 2u);
        EXPECT_EQ(read->GetLod(1).screenRelativeHeight, written->GetLod(1).screenRelativeHeight);
        NativeObject::Destroy(read);
    }
}

}  // namespace
