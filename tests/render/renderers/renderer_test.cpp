// The renderer base: scene membership and the pending lists, the construction flags, the
// bounds-dirty bytes of the render node, the bounds queries of an entity's renderer, the
// render transform, the property block release, the sort key and sorting layer names, the
// lightmap indices and the renderer's own material instances.

#include "render/renderers/renderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/materials/material.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_id.h"
#include "math/aabb_transform.h"
#include "core/startup/global_callbacks.h"
#include "core/startup/global_run_flag.h"
#include "objects/global_manager_table.h"
#include "objects/tag_layer_manager.h"
#include "objects/native_class_registration.h"
#include "render/renderers/renderer_bounds.h"
#include "tests/render/render_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/serialize/transfers/transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// A renderer that counts its scene updates and, when asked, links itself again from one.
class CountingRenderer final : public Renderer {
public:
    static constexpr int32_t PersistentId = 9026;
    // Handed to the base constructor, which keeps it in the low bits of the node's flags. The
    // value 5 shares no bit with the default options 0x14540, so the construction test can combine
    // the two with a plain or.
    static constexpr uint32_t Kind = 5;
    // One record for the class. GetTypeRecord returns its address, so each instance reports the
    // same type.
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<CountingRenderer, Renderer>("CountingRenderer"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    CountingRenderer(MemoryLabel label, CreateMode mode) : Renderer(label, mode, Kind) {}

    // The order matters: the visit is counted and recorded, the base does the real update, and
    // only then does the renderer link itself again. The link is thus made while the pass is still
    // running, the case the deferred list exists for.
    void UpdateRenderer() override
    {
        ++updates;
        updateOrder.push_back(this);
        Renderer::UpdateRenderer();
        if (relinks)
            SetPendingUpdate(true);
    }

    // Shared by all instances and not reset by the fixture, so a test that reads it clears it
    // first. The entries are bare pointers and are only compared, since a renderer may be gone
    // while its entry remains.
    static inline std::vector<const CountingRenderer*> updateOrder;
    int updates = 0;
    bool relinks = false;
};

// Adds the counting renderer and the material class to the render fixture. Unlike MakePolyline,
// whose renderer is in the scene at once, MakeCounting leaves its renderer waiting for a pass.
class RendererTest : public RenderTest {
protected:
    // A class has to be registered before Produce can make an object of it, so both are added in
    // this hook.
    void RegisterTestClasses() override
    {
        CountingRenderer::RegisterClass();
        Material::RegisterClass();
    }

    // A renderer on an active entity with a transform at position, linked for its update.
    static CountingRenderer* MakeCounting(const Vector3f& position = {})
    {
        Entity* entity = Produce<Entity>();
        entity->SetActive(true);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        // The transform goes on before the renderer, so the renderer finds a placed transform when
        // it is attached.
        entity->AddComponentInternal(transform);
        transform->SetPosition(position);
        CountingRenderer* renderer = Produce<CountingRenderer>();
        renderer->Reset();
        entity->AddComponentInternal(renderer);
        // A renderer must be drawable as well as enabled and active to enter the scene. This call
        // leaves it linked for its update, not yet a member.
        renderer->SetDrawable(true);
        return renderer;
    }
};

// Compares centre and extents axis by axis within 1e-4. It indexes from the address of x, so it
// relies on x, y and z lying next to each other as floats.
void ExpectBox(const AABB& box, const Vector3f& center, const Vector3f& extents)
{
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR((&box.center.x)[axis], (&center.x)[axis], 1e-4f) << "centre " << axis;
        EXPECT_NEAR((&box.extents.x)[axis], (&extents.x)[axis], 1e-4f) << "extents " << axis;
    }
}

TEST_F(RendererTest, SceneMembershipFollowsEnabledDrawableAndActive)
{
    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    RendererScene& scene = *RendererScene::Get();
    ASSERT_GE(renderer->GetSceneIndex(), 0);
    // The index works both ways: the renderer carries its place in the entry list, and the entry
    // there points back at the renderer's own node.
    EXPECT_EQ(scene.GetEntries()[renderer->GetSceneIndex()].node, &renderer->GetNode());
    EXPECT_TRUE(scene.InBoundsUpdates(renderer));

    // Each of the three conditions is switched off in turn and restored, so every removal has
    // exactly one cause.
    renderer->SetEnabled(false);
    EXPECT_EQ(renderer->GetSceneIndex(), -1);
    renderer->SetEnabled(true);
    renderer->SetDrawable(false);
    EXPECT_EQ(renderer->GetSceneIndex(), -1);
    renderer->SetDrawable(true);
    renderer->GetEntity()->SetActive(false);
    // Setting the entity's state directly is followed by this call, which brings the scene
    // membership in line with it.
    renderer->UpdateSceneNodeIfActive();
    EXPECT_EQ(renderer->GetSceneIndex(), -1);
    renderer->GetEntity()->SetActive(true);
    renderer->UpdateSceneNodeIfActive();
    EXPECT_GE(renderer->GetSceneIndex(), 0);

    // The last entry takes a removed one's place and learns its index.
    PolylineRenderer* other = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    const int32_t first = renderer->GetSceneIndex();
    DestroyObjectById(renderer->GetInstanceId());
    // If the moved entry kept its old index, later lookups through it would land past the end of a
    // list that now holds one entry.
    EXPECT_EQ(other->GetSceneIndex(), first);
    EXPECT_EQ(scene.Count(), 1u);
    EXPECT_EQ(scene.BoundsUpdateCount(), 1u);
    EXPECT_TRUE(scene.InBoundsUpdates(other));
}

TEST_F(RendererTest, TheBoundsUpdateListKeepsEverySlotThroughRemovalsAnywhere)
{
    RendererScene& scene = *RendererScene::Get();
    std::vector<PolylineRenderer*> renderers;
    for (int count = 0; count < 5; ++count)
        renderers.push_back(MakePolyline({{0, 0, 0}, {1, 0, 0}}));
    ASSERT_EQ(scene.BoundsUpdateCount(), 5u);

    // Removals from the middle, the end, the front, again (absent), then the rest; each
    // remaining renderer must still be found through the slot it carries.
    const struct {
        int removed;
        uint32_t left;
    } steps[] = {{2, 4}, {4, 3}, {0, 2}, {0, 2}, {3, 1}, {1, 0}};
    // A plain model of what the list should contain, updated beside the real one and compared
    // after each step, for the renderers left as well as the one removed.
    std::vector<bool> listed(renderers.size(), true);
    for (const auto& step : steps) {
        scene.RemoveFromBoundsUpdates(renderers[size_t(step.removed)]);
        listed[size_t(step.removed)] = false;
        EXPECT_EQ(scene.BoundsUpdateCount(), step.left) << "after removing " << step.removed;
        for (size_t index = 0; index < renderers.size(); ++index) {
            EXPECT_EQ(scene.InBoundsUpdates(renderers[index]), listed[index])
                << "renderer " << index << " after removing " << step.removed;
            // A renderer outside the list carries a negative index. A stale one would make it look
            // listed, or let a later removal hit another renderer's slot.
            EXPECT_EQ(renderers[index]->GetBoundsUpdateIndex() >= 0, listed[index]) << "renderer " << index;
        }
    }

    // Adding renderer 3 twice must leave one entry, so with renderer 1 the count is 2.
    scene.AddToBoundsUpdates(renderers[3]);
    scene.AddToBoundsUpdates(renderers[3]);
    scene.AddToBoundsUpdates(renderers[1]);
    EXPECT_EQ(scene.BoundsUpdateCount(), 2u);
    EXPECT_TRUE(scene.InBoundsUpdates(renderers[3]));
    EXPECT_TRUE(scene.InBoundsUpdates(renderers[1]));
}

TEST_F(RendererTest, WorldBoxRunsTheBoundsUpdateOnlyWhenDirty)
{
    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {2, 4, -2}});
    AABB box;
    // The query itself brings the box up to date when the node is dirty and clears both dirty
    // bytes. Points (0, 0, 0) and (2, 4, -2) give centre (1, 2, -1) and extents (1, 2, 1).
    renderer->GetNode().GetWorldAABB(box);
    ExpectBox(box, {1, 2, -1}, {1, 2, 1});
    EXPECT_EQ(renderer->GetNode().boundsDirty, 0);
    EXPECT_EQ(renderer->GetNode().transformDirty, 0);

    // Changed points behind the renderer's back are not seen until it is marked dirty.
    renderer->positions->points[1] = Vector3f(4, 4, -2);
    renderer->GetNode().GetWorldAABB(box);
    ExpectBox(box, {1, 2, -1}, {1, 2, 1});
    // After marking, the points span 0 to 4 in x, so the centre moves to x = 2 and the x extent
    // doubles to 2.
    renderer->MarkDirty();
    renderer->GetNode().GetWorldAABB(box);
    ExpectBox(box, {2, 2, -1}, {2, 2, 1});
}

TEST_F(RendererTest, LocalPointsFollowTheTransform)
{
    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {2, 0, 0}}, Vector3f(10, 0, 0));
    renderer->SetUseWorldSpace(false);
    AABB world;
    ASSERT_TRUE(GetRendererWorldAABB(*renderer->GetEntity(), world));
    // The points span 0 to 2 in the renderer's own space. The transform at x = 10 moves their
    // centre from 1 to 11, and the later move to 20 takes it to 21.
    ExpectBox(world, {11, 0, 0}, {1, 0, 0});

    renderer->GetEntity()->GetTransform()->SetPosition(Vector3f(20, 0, 0));
    // The test reports the move itself. The call makes the next query work out a new world box
    // from the same local points.
    renderer->OnTransformChanged();
    ASSERT_TRUE(GetRendererWorldAABB(*renderer->GetEntity(), world));
    ExpectBox(world, {21, 0, 0}, {1, 0, 0});

    // In the frame of the render transform: the local box.
    AABB framed;
    ASSERT_TRUE(GetRendererBoundsForObject(*renderer->GetEntity(), framed));
    ExpectBox(framed, {1, 0, 0}, {1, 0, 0});
}

TEST_F(RendererTest, WorldPointsGiveTheWorldBoxAndALocalOne)
{
    PolylineRenderer* renderer = MakePolyline({{10, 0, 0}, {12, 2, 0}}, Vector3f(10, 0, 0));
    AABB world;
    ASSERT_TRUE(GetRendererWorldAABB(*renderer->GetEntity(), world));
    // World-space points are not moved by the transform, so the box is centred at x = 11 directly.
    // The local one is found the other way round, by taking off the transform's x = 10, which
    // gives 1.
    ExpectBox(world, {11, 1, 0}, {1, 1, 0});
    ExpectBox(renderer->GetNode().localAABB, {1, 1, 0}, {1, 1, 0});
    AABB framed;
    ASSERT_TRUE(GetRendererBoundsForObject(*renderer->GetEntity(), framed));
    ExpectBox(framed, {1, 1, 0}, {1, 1, 0});
}

TEST_F(RendererTest, BoundsQueriesWithoutARendererOrExtent)
{
    Entity* bare = Produce<Entity>();
    // The box starts with values other than zero, so the zeros expected below can only have been
    // written by the failing query. Callers may read the box even when the result is false.
    AABB box(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    EXPECT_FALSE(GetRendererWorldAABB(*bare, box));
    ExpectBox(box, {0, 0, 0}, {0, 0, 0});
    box = AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    EXPECT_FALSE(GetRendererBoundsForObject(*bare, box));
    ExpectBox(box, {0, 0, 0}, {0, 0, 0});

    // A line whose points coincide, and one without points: no extent, and no NaN.
    for (const std::vector<Vector3f>& points : {std::vector<Vector3f>{{3, 3, 3}, {3, 3, 3}}, std::vector<Vector3f>{}}) {
        PolylineRenderer* flat = MakePolyline(points);
        box = AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
        EXPECT_FALSE(GetRendererWorldAABB(*flat->GetEntity(), box));
        // The centre is zero too, not the (3, 3, 3) where the points lie: without extent the whole
        // box is cleared.
        ExpectBox(box, {0, 0, 0}, {0, 0, 0});
        EXPECT_FALSE(GetRendererBoundsForObject(*flat->GetEntity(), box));
    }
}

TEST_F(RendererTest, PropertyBlocksAreCopiedOnlyWhenTheirHashDiffersAndReleasedWithTheRenderer)
{
    PropertySheet* sheet = PropertySheet::Construct(LabelCoreRecords);
    PolylineRenderer* renderer = Produce<PolylineRenderer>();
    // No block yet: one is made even for an empty sheet.
    renderer->SetPropertyBlock(*sheet);
    PropertySheet* block = renderer->propertyBlock;
    ASSERT_NE(block, nullptr);
    EXPECT_NE(block, sheet);
    // A count of 1 shows the renderer copied the sheet's values and took no reference, so the
    // caller can go on changing the sheet.
    EXPECT_EQ(sheet->GetRefCount(), 1);

    const float value[4] = {1, 2, 3, 4};
    sheet->SetVector(ShaderPropertyNameToID("blockTint"), value);
    // The renderer decides by comparing hashes, so the sheet's hash is brought up to date before
    // the sheet is handed over again.
    sheet->ComputeHash();
    renderer->SetPropertyBlock(*sheet);
    // The new values go into the block the renderer already has. Nobody else holds it, so no new
    // block is needed.
    EXPECT_EQ(renderer->propertyBlock, block);
    EXPECT_EQ(block->GetFullHash(), sheet->GetFullHash());
    // An equal hash copies nothing: a change made to the block since stays.
    const float other[4] = {9, 9, 9, 9};
    // The block's hash is not recomputed after this write and still equals the sheet's. That is
    // why the next SetPropertyBlock sees no difference; a copy would have removed the extra entry.
    block->SetVector(ShaderPropertyNameToID("blockGloss"), other);
    const uint32_t changedBlockSize = block->EntryCount();
    renderer->SetPropertyBlock(*sheet);
    EXPECT_EQ(block->EntryCount(), changedBlockSize);

    // A block shared with another holder is copied before it is written.
    block->AddRef();
    PropertySheet* written = renderer->GetPropertyBlockForWrite();
    EXPECT_NE(written, block);
    // The renderer gave up its reference to the old block when it took a copy, which leaves only
    // the one added above, released next.
    EXPECT_EQ(block->GetRefCount(), 1);
    block->Release();
    sheet->Release();
    // The renderer's own block goes with it (a leak would be caught by the sanitizer).
    DestroyObjectById(renderer->GetInstanceId());
}

TEST_F(RendererTest, TheSortKeyOrdersByLayerValueThenOrderAsSignedNumbers)
{
    struct Case {
        int16_t value;
        int16_t order;
        uint32_t key;
    };
    // Each half is shifted up by 32768, so signed numbers sort correctly as one unsigned key.
    // Layer 0 with order -1 gives 0x8000 in the high half and 0x7FFF in the low, just below layer
    // 0 with order 0. Layer -1 with the largest order still stays below both.
    const Case cases[] = {
        {-32768, -32768, 0x00000000u},
        {32767, 32767, 0xFFFFFFFFu},
        {0, -1, 0x80007FFFu},
        {0, 0, 0x80008000u},
        {-1, 32767, 0x7FFFFFFFu},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Renderer::PackSortKey(test.value, test.order), test.key) << test.value << " " << test.order;

    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(renderer->GetSortKey(), Renderer::DefaultSortKey);
    renderer->SetSortingOrder(-1);
    EXPECT_EQ(renderer->GetSortKey(), 0x80007FFFu);
    ReportCapture reports;
    renderer->SetSortingLayerId(123456);
    // An id that no layer has is reported once and becomes the default layer 0. The order set
    // before it stays in the key.
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(renderer->GetSortingLayerId(), 0);
    EXPECT_EQ(renderer->GetSortKey(), 0x80007FFFu);
}

TEST_F(RendererTest, SortingLayerNamesResolveThroughTheTagAndLayerManager)
{
    auto* layers = static_cast<TagLayerManager*>(
        ProduceObject(&TagLayerManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    ASSERT_NE(layers, nullptr);
    // The manager slot is global, so the earlier one is kept and restored at the end.
    NativeObject* savedManager = GetGlobalManager(TagLayerManager::GlobalManagerSlot);
    SetGlobalManager(TagLayerManager::GlobalManagerSlot, layers);
    // Back (11) below the default layer, Front (13) above it.
    StoredFormWriter form("TagLayerManager", 2, LabelTempThread);
    const std::pair<const char*, uint32_t> stored[] = {{"Back", 11}, {"Base", 0}, {"Front", 13}};
    // The position in this list decides a layer's value, counted from the default layer: Back is
    // one place before Base and gets -1, Front is one after and gets 1. The ids 11 and 13 only
    // identify the layers and do not take part in the sort key.
    form.Sequence(TagLayerManager::SortingLayersField, CommonString::Vector, 3, [&](StoredFormWriter& writer, uint32_t index) {
        writer.Begin(CommonString::Data, TagLayerManager::SortingLayerRecordType);
        writer.Text(TagLayerManager::SortingLayerNameField, stored[index].first);
        writer.UInt(TagLayerManager::SortingLayerIdField, stored[index].second);
        writer.Align();
        writer.End();
    });
    form.Finish();
    ASSERT_TRUE(TransferTestSupport::ReadWrittenForm(*layers, form));

    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    // Front has value 1, so its high half is 0x8000 + 1 and the key 0x80018000. Back has -1, which
    // gives 0x7FFF8000. Front comes a second time after the unlisted name, to show that falling
    // back to the default does not stick.
    const struct {
        const char* name;
        int32_t id;
        uint32_t key;
        const char* readBack;
    } cases[] = {
        {"Front", 13, 0x80018000u, "Front"},
        {"Back", 11, 0x7FFF8000u, "Back"},
        {"Nowhere", 0, 0x80008000u, TagLayerManager::DefaultSortingLayerName},
        {"Front", 13, 0x80018000u, "Front"},
        {"", 0, 0x80008000u, TagLayerManager::DefaultSortingLayerName},
    };
    ReportCapture reports;
    for (const auto& test : cases) {
        renderer->SetSortingLayerName(test.name);
        EXPECT_EQ(renderer->GetSortingLayerId(), test.id) << test.name;
        EXPECT_EQ(renderer->GetSortKey(), test.key) << test.name;
        EXPECT_STREQ(renderer->GetSortingLayerName().Data(), test.readBack) << test.name;
    }
    EXPECT_EQ(reports.Count(), 0u) << "an unlisted name is the default layer, not an error";

    // The slot is given its old manager before this one is destroyed, so it never points at a dead
    // object.
    SetGlobalManager(TagLayerManager::GlobalManagerSlot, savedManager);
    NativeObject::Destroy(layers);
}

TEST_F(RendererTest, InstancedMaterialsAreTheRenderersOwnCopies)
{
    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    Material* shared = Produce<Material>();
    shared->SetName("Paint");
    shared->SetShader(nullptr);
    shared->SetCustomRenderQueue(3000);
    const float tint[4] = {1, 0, 0, 1};
    shared->SetVector(ShaderPropertyNameToID("instanceTint"), tint);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialRefAt(shared->GetInstanceId(), 0);
    // The flag is global and decides whether making an instance is reported, so it is set here and
    // restored at the end of the test.
    const bool running = GetGlobalFlag();
    SetGlobalFlag(true);

    Material* instance = renderer->GetInstancedMaterial(0, false);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, shared);
    // The slot now refers to the copy, so the renderer draws with its instance from here on, while
    // the shared material stays unchanged for others.
    EXPECT_EQ(renderer->materials[0].instanceId, instance->GetInstanceId());
    EXPECT_STREQ(instance->GetName(), "Paint (Instance)");
    // The owner id ties the copy to this renderer. The name gets the suffix (Instance), and the
    // render queue and properties come across from the source.
    EXPECT_EQ(instance->GetOwnerId(), renderer->GetInstanceId());
    EXPECT_EQ(instance->GetCustomRenderQueue(), 3000);
    EXPECT_TRUE(instance->HasProperty(ShaderPropertyNameToID("instanceTint")));
    // A block of its own: a change to the instance leaves the shared material as it was.
    MaterialSharedData* sharedData = shared->AcquireSharedData();
    MaterialSharedData* instanceData = instance->AcquireSharedData();
    EXPECT_NE(instanceData, sharedData);
    // Each AcquireSharedData hands out a reference, so both are released once the pointers have
    // been compared.
    instanceData->Release();
    sharedData->Release();
    // Emptying the instance is the strongest change available. The shared material keeps its
    // property only if the two do not use the same contents.
    instance->ReleaseSheetContents();
    EXPECT_FALSE(instance->HasProperty(ShaderPropertyNameToID("instanceTint")));
    EXPECT_TRUE(shared->HasProperty(ShaderPropertyNameToID("instanceTint")));
    // Asked again: the same instance, nothing reported.
    ReportCapture reports;
    EXPECT_EQ(renderer->GetInstancedMaterial(0, false), instance);
    EXPECT_EQ(renderer->GetMaterialCount(), 1u);

    // Past the list: the list grows, the slot gets a copy of the default material.
    Material* fallback = renderer->GetInstancedMaterial(2, true);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(renderer->GetMaterialCount(), 3u);
    // Asking for slot 2 of a list of one grows it to three. Slot 1, passed over on the way, stays
    // empty and gets no default material of its own.
    EXPECT_EQ(renderer->materials[1].instanceId, 0);
    EXPECT_EQ(renderer->materials[2].instanceId, fallback->GetInstanceId());
    EXPECT_STREQ(fallback->GetName(), "Default (Instance)");
    EXPECT_EQ(fallback->GetShader(), nullptr);
    EXPECT_EQ(reports.Count(), 0u);

    // Outside a running engine an instance is reported against its renderer, unless quiet.
    SetGlobalFlag(false);
    renderer->SetMaterialRefAt(shared->GetInstanceId(), 1);
    renderer->GetInstancedMaterial(1, true);
    EXPECT_EQ(reports.Count(), 0u);
    // The quiet call above replaced the slot's content with an instance. The shared material is
    // put back so that the next call has to make one again and can report it.
    renderer->SetMaterialRefAt(shared->GetInstanceId(), 1);
    renderer->GetInstancedMaterial(1, false);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    EXPECT_EQ(reports.Reports()[0].context, renderer->GetInstanceId());
    SetGlobalFlag(running);
}

TEST_F(RendererTest, LightmapIndicesAboveTheLimitAreStoredAsNoneWithAnError)
{
    struct Case {
        int32_t value;
        int32_t stored;  // -1: none
        size_t reports;
    };
    // 65535 is the stored mark for no lightmap, so passing it gives none without a report. 65536
    // is the first value above the limit and is reported, also ending as none.
    const Case cases[] = {
        {-1, -1, 0}, {0, 0, 0}, {65535, -1, 0}, {65536, -1, 1}, {70000, -1, 1}, {12, 12, 0},
    };
    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    for (const Case& test : cases) {
        // A new capture for each case, so the count covers this one call.
        ReportCapture reports;
        // The return value tells whether the stored index changed, not whether the input was
        // accepted. 65536 following 65535 reports an error yet returns false, since none stays
        // none.
        const int32_t before = renderer->GetLightmapIndex(0);
        const bool changed = renderer->SetLightmapIndex(test.value, 0);
        EXPECT_EQ(renderer->GetLightmapIndex(0), test.stored) << test.value;
        EXPECT_EQ(changed, before != test.stored) << test.value;
        EXPECT_EQ(reports.Count(), test.reports) << test.value;
        if (test.reports != 0) {
            EXPECT_EQ(reports.CountContaining({"65535"}), 1u) << test.value;
        }
    }
    // Index 0 was the one set throughout; the second index must still be none.
    EXPECT_EQ(renderer->GetLightmapIndex(1), -1);
}

TEST_F(RendererTest, NoLongerDrawableLeavesTheSceneAtOnceAndDrawableWhileInactiveWaits)
{
    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    ASSERT_GE(renderer->GetSceneIndex(), 0);
    renderer->SetDrawable(false);
    EXPECT_EQ(renderer->GetSceneIndex(), -1);
    EXPECT_EQ(RendererScene::Get()->Count(), 0u);
    renderer->GetEntity()->SetActive(false);
    // Being drawable is not enough on an inactive entity: neither the renderer's index nor the
    // scene's count may change.
    renderer->SetDrawable(true);
    EXPECT_EQ(renderer->GetSceneIndex(), -1);
    EXPECT_EQ(RendererScene::Get()->Count(), 0u);
}

TEST_F(RendererTest, MaterialCountsClampTheStaticBatchAndOnlyAChangeMarksTheEntry)
{
    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    RendererScene& scene = *RendererScene::Get();
    renderer->SetMaterialCount(5);
    renderer->SetStaticBatchRange(2, 5);
    // Clears the marks left by the setup, so that the flags checked next can only come from the
    // second SetMaterialCount(5).
    scene.UpdateDirtyBounds();
    const int32_t index = renderer->GetSceneIndex();
    ASSERT_GE(index, 0);
    renderer->SetMaterialCount(5);
    EXPECT_EQ(scene.GetEntries()[index].flags & RendererSceneEntry::BoundsQueued, 0);
    EXPECT_EQ(renderer->GetNode().boundsDirty, 0);

    renderer->SetMaterialRefAt(77, 4);
    renderer->SetMaterialCount(3);
    EXPECT_EQ(renderer->GetNode().GetMaterialCount(), 3u);
    // Going from 5 materials to 3 cuts the batch's submesh count from 5 to 3. The first submesh
    // stays at 2.
    EXPECT_EQ(renderer->GetStaticBatchSubmeshCount(), 3);
    EXPECT_EQ(renderer->GetStaticBatchFirstSubmesh(), 2);
    EXPECT_NE(scene.GetEntries()[index].flags & RendererSceneEntry::BoundsQueued, 0);
    renderer->SetMaterialCount(6);
    // Slot 4 held 77 before the list shrank. Growing again must not bring the old reference back.
    EXPECT_EQ(renderer->GetNode().GetMaterialRefAt(4), 0);

    renderer->SetStaticBatchRange(0, 9);
    // The range was set with 9 submeshes against 6 materials. CheckConsistency brings the count
    // down to 6.
    renderer->CheckConsistency();
    EXPECT_EQ(renderer->GetStaticBatchSubmeshCount(), 6);
    renderer->ClearStaticBatchRange();
    EXPECT_EQ(renderer->GetStaticBatchSubmeshCount(), 0);
    renderer->ResetMaterialCount();
    EXPECT_EQ(renderer->GetNode().GetMaterialCount(), 1u);
}

TEST_F(RendererTest, MaterialReferencesSurviveGrowingPastTheFirstAndAddedSlotsStartEmpty)
{
    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    // The case starts at exactly one material because growing from one to several has to carry the
    // first reference along.
    renderer->SetMaterialCount(1);
    renderer->SetMaterialRefAt(41, 0);
    renderer->SetMaterialCount(3);
    renderer->SetMaterialRefAt(43, 2);
    EXPECT_EQ(renderer->GetMaterialRefAt(0).instanceId, 41) << "moved out of the first slot";
    EXPECT_EQ(renderer->GetMaterialRefAt(1).instanceId, 0);
    renderer->SetMaterialCount(0);
    renderer->SetMaterialCount(2);
    EXPECT_EQ(renderer->GetMaterialRefAt(0).instanceId, 0) << "a slot given up and taken again is empty";
    EXPECT_EQ(renderer->GetMaterialRefAt(1).instanceId, 0);

    // The same rule for a list that never holds more than one: going 1, 0, 1 must not show the old
    // 51 again.
    PolylineRenderer* single = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    single->SetMaterialCount(1);
    single->SetMaterialRefAt(51, 0);
    single->SetMaterialCount(0);
    single->SetMaterialCount(1);
    EXPECT_EQ(single->GetMaterialRefAt(0).instanceId, 0);
}

}  // namespace

namespace {

TEST_F(RendererTest, ConstructionLeavesTheKindAndTheDefaultOptionsExactly)
{
    CountingRenderer* renderer = Produce<CountingRenderer>();
    // Bits 6, 8, 10, 14 and 16: shadows cast and received, motion vectors when moved, both
    // probe modes blended or interpolated.
    EXPECT_EQ(renderer->GetNode().flags, CountingRenderer::Kind | 0x14540u);
    EXPECT_EQ(renderer->GetShadowCastingMode(), 1u);
    EXPECT_TRUE(renderer->GetReceiveShadows());
    EXPECT_EQ(renderer->GetMotionVectorMode(), 1u);
    EXPECT_EQ(renderer->GetReflectionProbeMode(), 1u);
    EXPECT_EQ(renderer->GetLightProbeMode(), 1u);
    EXPECT_FALSE(renderer->IsVisible());
    const RendererNode& node = renderer->GetNode();
    EXPECT_EQ(node.sortKey, Renderer::DefaultSortKey);
    EXPECT_EQ(node.probeIndex, -1);
    for (int which = 0; which < 2; ++which) {
        EXPECT_EQ(node.lightmapIndices[which], RendererNodeData::NoLightmap);
        // A scale of one and an offset of zero leave lightmap coordinates as they are.
        EXPECT_EQ(node.lightmapScaleOffsets[which], Vector4f(1, 1, 0, 0));
    }
    EXPECT_EQ(node.sharedGeometry, nullptr);
    // Both bytes start dirty, so the first box query works out the bounds and does not return an
    // unset box.
    EXPECT_EQ(node.transformDirty, 1);
    EXPECT_EQ(node.boundsDirty, 1);
}

TEST_F(RendererTest, RenderersJoinTheSceneThroughThePendingListsOncePerPass)
{
    CountingRenderer* renderer = MakeCounting();
    EXPECT_EQ(renderer->GetSceneIndex(), -1) << "joining waits for the pass";
    EXPECT_TRUE(renderer->IsPendingUpdate());
    // Linked twice, updated once.
    renderer->SetPendingUpdate(true);
    Renderer::ProcessPendingUpdates(false);
    EXPECT_EQ(renderer->updates, 1);
    EXPECT_GE(renderer->GetSceneIndex(), 0);
    EXPECT_FALSE(renderer->IsPendingUpdate());
    // The argument true includes the deferred list, so this shows that neither list still holds
    // the renderer.
    Renderer::ProcessPendingUpdates(true);
    EXPECT_EQ(renderer->updates, 1) << "nothing linked, nothing updated";

    // One that links itself again from its update waits for a pass that includes the deferred.
    renderer->relinks = true;
    renderer->SetPendingUpdate(true);
    // The renderer links itself while this pass runs. It is updated once and stays pending;
    // without a separate list for such links, the pass could go on visiting it.
    Renderer::ProcessPendingUpdates(false);
    EXPECT_EQ(renderer->updates, 2);
    EXPECT_TRUE(renderer->IsPendingUpdate());
    Renderer::ProcessPendingUpdates(false);
    EXPECT_EQ(renderer->updates, 2) << "deferred renderers wait";
    Renderer::ProcessPendingUpdates(true);
    EXPECT_EQ(renderer->updates, 3);

    // Unlinked before a pass: not updated; destroyed while linked: the list forgets it.
    renderer->SetPendingUpdate(false);
    Renderer::ProcessPendingUpdates(true);
    EXPECT_EQ(renderer->updates, 3);
    CountingRenderer* doomed = MakeCounting();
    DestroyObjectById(doomed->GetInstanceId());
    // A destroyed renderer left in a list would be reached through a dead pointer here, so
    // finishing this pass is itself the check.
    Renderer::ProcessPendingUpdates(true);
}

TEST_F(RendererTest, APassVisitsTheNewestFirstAndTheDeferredAfterTheActive)
{
    CountingRenderer* deferred = MakeCounting();
    deferred->relinks = true;
    Renderer::ProcessPendingUpdates(false);  // now waits in the deferred list
    // Switched off before the measured pass, so that the renderer does not link itself yet again
    // and remain pending.
    deferred->relinks = false;
    CountingRenderer* older = MakeCounting();
    CountingRenderer* newer = MakeCounting();
    // The setup pass recorded a visit too, so the list is emptied before the pass whose order is
    // checked.
    CountingRenderer::updateOrder.clear();
    Renderer::ProcessPendingUpdates(true);
    // Newer comes before older, so a link goes in at the front of the list. The deferred renderer
    // comes last although it was made first.
    EXPECT_EQ(CountingRenderer::updateOrder, (std::vector<const CountingRenderer*>{newer, older, deferred}));
    CountingRenderer::updateOrder.clear();
}

TEST_F(RendererTest, DisablingInTheSceneLeavesAtOnceAndUnlinks)
{
    CountingRenderer* renderer = MakeCounting();
    Renderer::ProcessPendingUpdates(true);
    ASSERT_GE(renderer->GetSceneIndex(), 0);
    // Linked by hand while already in the scene, so that disabling has two things to undo: the
    // membership and the link.
    renderer->SetPendingUpdate(true);
    renderer->SetEnabled(false);
    EXPECT_EQ(renderer->GetSceneIndex(), -1);
    EXPECT_FALSE(renderer->IsPendingUpdate());
    renderer->SetEnabled(true);
    // Enabling again only links the renderer. It returns to the scene in the next pass, so the
    // test runs one before it checks the index again.
    EXPECT_TRUE(renderer->IsPendingUpdate());
    // Deactivation takes it out and unlinks it as well.
    Renderer::ProcessPendingUpdates(true);
    ASSERT_GE(renderer->GetSceneIndex(), 0);
    renderer->SetPendingUpdate(true);
    renderer->Deactivate(DeactivateMode::EntityDeactivated);
    EXPECT_EQ(renderer->GetSceneIndex(), -1);
    EXPECT_FALSE(renderer->IsPendingUpdate());
}

TEST_F(RendererTest, TheRenderTransformOfAStaticBatchIsItsRootOrTheDefault)
{
    CountingRenderer* renderer = MakeCounting(Vector3f(5, 0, 0));
    Transform* own = renderer->GetEntity()->GetTransform();
    // Outside a static batch the render transform is the entity's own.
    EXPECT_EQ(renderer->GetRenderTransform(), own);

    Transform* fallback = Renderer::GetDefaultRenderTransform();
    ASSERT_NE(fallback, nullptr);
    // The default transform must not move anything drawn through it, so each of the 16 matrix
    // elements is compared with the default-constructed matrix.
    const Matrix4x4f placement = fallback->GetLocalToWorldMatrix();
    for (int element = 0; element < 16; ++element)
        EXPECT_EQ(placement.data[element], Matrix4x4f().data[element]) << "identity placement, element " << element;
    renderer->SetMaterialCount(2);
    renderer->SetStaticBatchRange(0, 2);
    EXPECT_EQ(renderer->GetRenderTransform(), fallback) << "root 0";
    Transform* root = Produce<Transform>();
    root->Reset();
    renderer->staticBatchRoot.instanceId = root->GetInstanceId();
    EXPECT_EQ(renderer->GetRenderTransform(), root);
    // The id names a live object of the wrong type. The lookup has to check the type and not just
    // that the object exists, and then falls back as it does for id 0.
    renderer->staticBatchRoot.instanceId = renderer->GetInstanceId();
    EXPECT_EQ(renderer->GetRenderTransform(), fallback) << "a root that is no transform";
}

TEST_F(RendererTest, TheDefaultRenderTransformsEntityRefusesDestructionUntilTheTeardown)
{
    Transform* fallback = Renderer::GetDefaultRenderTransform();
    ASSERT_NE(fallback, nullptr);
    // The default transform sits on an entity of its own, kept inactive. Both carry the same
    // handling flags.
    Entity* hidden = fallback->GetEntity();
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->GetHandlingFlags(), 125u);
    EXPECT_EQ(fallback->GetHandlingFlags(), 125u);
    EXPECT_FALSE(hidden->IsActive());
    GlobalCallbacks::Get().Invoke<GlobalList::ObjectTeardownBegins>();
    // 125 - 61 = 64, so the teardown callback clears that one bit and leaves the others.
    // Destruction is then no longer refused, and the teardown can remove the entity with
    // everything else.
    EXPECT_EQ(hidden->GetHandlingFlags(), 61u);
    EXPECT_EQ(hidden->GetHandlingFlags() & NativeObject::HandlingDestructionRefused, 0u);
}

}  // namespace
