// Shadow caster culling: the per-entry caster test (casting mode, lightmaps, layers and their
// distances), the bake state of a light, the slice size, and the caster lists that the jobs
// build for directional and point lights on any worker count.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include "core/memory/memory_manager.h"
#include "core/memory/ref_counted_object.h"
#include "core/services/module_interface_slots.h"
#include "core/threads/job_queue.h"
#include "math/plane_culling.h"
#include "math/sphere_intersection.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/frustum_planes.h"
#include "render/lighting/active_light.h"
#include "render/lighting/light_shared_data.h"
#include "render/pipeline/render_job_slices.h"
#include "render/pipeline/scene_cull_jobs.h"
#include "render/renderers/renderer_node.h"
#include "render/shadows/shadow_caster_culling.h"
#include "render/shadows/shadow_caster_planes.h"
#include "render/shadows/shadow_culling_context.h"
#include "tests/render/pipeline/fake_visibility_runtime.h"
#include "tests/render/render_test_support.h"

namespace {

// A camera at the origin looking down -z: field of view 60, aspect 1, near 1, shadow
// distance and far clip 40; every layer visible, no layer distances.
void FillContext(ShadowCullingContext& context)
{
    // The camera sits at the origin unrotated, so its view matrix is the identity and the
    // projection alone serves as each world-to-clip matrix.
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 1.0f, 40.0f);
    context.cameraWorldToClip = projection;
    context.shadowWorldToClip = projection;
    context.cullingMatrix = projection;
    Matrix4x4f::InvertFull(projection, context.shadowClipToWorld);
    ExtractFrustumPlanes(projection, context.planesAtShadowDistance);
    // The far clip equals the shadow distance, so the same six planes are right for both sets. A
    // test that changes one distance has to rebuild its planes.
    std::copy(context.planesAtShadowDistance, context.planesAtShadowDistance + 6, context.planesAtFarClip);
    context.cameraForward = Vector3f(0, 0, -1);
    context.cullingMask = 0xFFFFFFFFu;
    context.shadowDistance = 40.0f;
    context.projectionNear = context.nearClip = 1.0f;
    context.projectionFar = context.farClip = 40.0f;
    context.fieldOfView = 60.0f;
    context.aspect = 1.0f;
    context.shadowDistanceOverProjectionFar = 1.0f;
}

// An aggregate, filled by position in the case tables: centre, casting mode, lightmap, layer.
// Reordering the fields would silently change those cases. Trailing fields may be left out and
// then keep the defaults below.
struct Caster {
    Vector3f centre;
    uint32_t castingMode = 1;
    uint16_t lightmap = RendererNodeData::NoLightmap;
    int32_t layer = 0;
};

// The fixture keeps a small scene in three containers that grow together in Add: entry i has its
// bounds in bounds[i] and points at node i. Tests add casters first, then call SetUpResults and
// AddLight, then schedule the culling and read the caster lists after SyncJobs.
class ShadowCasterCullingTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // One renderer stands behind all the nodes; what tells the casters apart is set on the
        // nodes and entries.
        owner = MakePolyline({{0, 0, 0}, {1, 0, 0}});
        FillContext(context);
    }

    void Add(const Caster& caster)
    {
        nodes.emplace_back(*owner, 3u);
        RendererNode& node = nodes.back();
        // The casting mode is a bit field inside the node's flags, so WithField replaces just that
        // field and keeps the other flags.
        node.flags = RendererFlags::WithField(node.flags, RendererFlags::ShadowCastingShift, caster.castingMode);
        node.lightmapIndices[0] = caster.lightmap;
        node.worldMatrix.SetTranslate(caster.centre);
        node.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        // The node is only translated, so the world box is the local unit cube moved to the
        // centre. It has to agree with localAABB and worldMatrix above.
        node.worldAABB = AABB(caster.centre, Vector3f(0.5f, 0.5f, 0.5f));
        RendererSceneEntry entry;
        entry.node = &node;
        entry.layer = caster.layer;
        entries.push_back(entry);
        bounds.push_back(node.worldAABB);
    }

    // count casters on a grid around and beyond the view, the odd ones on layer 1.
    void AddGrid(int32_t count)
    {
        // Places cycle through 23 columns (x from -44 to 44), 7 rows (y from -24 to 24) and 13
        // depths (z from 0 to -60). The periods share no factor, so a place repeats only after
        // 2093 casters. Caster 30, for example, lands at (-16, -8, -20) on layer 0.
        for (int32_t i = 0; i < count; ++i) {
            Caster caster;
            caster.centre = Vector3f(float(i % 23) * 4.0f - 44.0f, float(i % 7) * 8.0f - 24.0f, -float(i % 13) * 5.0f);
            caster.layer = i % 2;
            // Caster 0 and each 11th after it do not cast, so the lists also have something to
            // drop inside the light's volume.
            caster.castingMode = i % 11 == 0 ? 0 : 1;
            Add(caster);
        }
    }

    // A light of the kind (its block made here) in the results' visible lights, with one
    // shadowed record naming it.
    LightSharedData* AddLight(CameraCullingResults& results, LightType kind, const Matrix4x4f& lightToWorld,
                              float range = 10.0f)
    {
        LightSharedData* shared = CreateRefCounted<LightSharedData>(LabelTempShared);
        shared->type = int32_t(kind);
        shared->range = range;
        shared->shadows.shadowType = 1;
        shared->lightToWorld = lightToWorld;
        Matrix4x4f::InvertFull(lightToWorld, shared->worldToLight);
        ActiveLight* light = results.visibleLights.Push();
        // Push hands out the slot, and the light is constructed in it before its fields are set.
        new (light) ActiveLight();
        light->sharedData = shared;
        light->cullingMask = 0xFFFFFFFFu;
        const Vector3f position = shared->GetPosition();
        // The bounding sphere is the light's position and range. A directional light gets one too,
        // from the default range.
        light->sphere = Vector4f(position.x, position.y, position.z, range);
        ShadowedLightCullRecord record;
        // The light was pushed just above, so the last index is its own: after the first push the
        // size is 1 and the index 0.
        record.lightIndex = int32_t(results.visibleLights.Size()) - 1;
        results.shadowedLights.Reserve(4);
        results.shadowedLights.PushBack(record);
        // Returned so that a test can change the bake fields, which has to happen before the
        // culling is scheduled.
        return shared;
    }

    // Puts all the entries in the dynamic list; a test that wants static entries replaces the
    // lists afterwards. The lists hold raw pointers into the vectors, so casters must be added
    // before this call: a later Add may reallocate the vectors and leave the pointers dangling.
    void SetUpResults(CameraCullingResults& results)
    {
        CullingParameters& parameters = results.parameters;
        parameters.lists[CullingList::Dynamic] =
            RenderableList{bounds.data(), entries.data(), int32_t(entries.size())};
        parameters.layerMask = 0xFFFFFFFFu;
        parameters.renderingPath = 1;
        parameters.valid = 1;
        void* storage = MemAlloc(sizeof(ShadowCullingContext), alignof(ShadowCullingContext), LabelTempShared, 0);
        // The results get a copy of the context, so changes a test makes to the fixture's context
        // after this point do not reach them.
        results.shadowCullingContext = new (storage) ShadowCullingContext(context);
    }

    // For checks where the order of the indices does not matter. An empty list gives an empty
    // vector.
    static std::vector<int32_t> Sorted(const VisibleIndexList& list)
    {
        std::vector<int32_t> out(list.data, list.data + list.size);
        std::sort(out.begin(), out.end());
        return out;
    }

    // What a caster list must hold: the entries inside the light's volume that are casters.
    std::vector<int32_t> Reference(const ShadowedLightCullRecord& record, const ShadowCasterTest& test,
                                   const Sphere* sphere = nullptr) const
    {
        // The planes come from the record, so this is valid only after scheduling has filled them
        // in. It checks which entries were picked for those planes, not the planes themselves.
        // Indices come out ascending and count from entries[0], which matches the dynamic list
        // only when that list starts there. Without a sphere the range test is skipped.
        std::vector<int32_t> kept;
        for (int32_t i = 0; i < int32_t(entries.size()); ++i)
            if (IntersectAABBPlanes(bounds[size_t(i)], record.parameters.planes, record.parameters.planeCount) &&
                IsShadowCaster(entries[size_t(i)], test, bounds[size_t(i)]) &&
                (sphere == nullptr || IntersectSphereAABB(bounds[size_t(i)], *sphere)))
                kept.push_back(i);
        return kept;
    }

    Renderer* owner = nullptr;
    ShadowCullingContext context;
    // A deque, because entries keep pointers to the nodes: adding at the end of a deque leaves
    // existing elements in place, where a vector could move them.
    std::deque<RendererNode> nodes;
    std::vector<RendererSceneEntry> entries;
    std::vector<AABB> bounds;
};

// The axes are x, z and -y, a right-handed set. The third column is the direction the light
// travels in, which the light volume test compares exactly with (0, -1, 0).
Matrix4x4f LookingDown()
{
    Matrix4x4f m;
    // Forward (column 2) points down.
    m.SetColumns3x3(Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
    return m;
}

TEST_F(ShadowCasterCullingTest, TheCasterTestFollowsModeLightmapLayerAndDistance)
{
    // Both copies limit layer 2 to 10 units and leave the other layers at 0, which means no limit.
    // They differ in how the distance is measured: straight from the camera here, along its
    // forward axis in the planar copy.
    ShadowCullingContext spherical = context;
    spherical.layerCullDistances[2] = 10.0f;
    spherical.sphericalLayerCulling = 1;
    ShadowCullingContext planar = context;
    planar.layerCullDistances[2] = 10.0f;
    struct Case {
        const char* name;
        Caster caster;
        const ShadowCullingContext* context;
        uint8_t skipLightmapped;
        uint32_t mask;
        bool expected;
    };
    // The spherical pair brackets the limit: (6, 0, -6) is about 8.5 units away and stays, (9, 0,
    // -9) is about 12.7 away and goes. The second is only 9 units deep, so a planar measure would
    // have kept it. In the mask case, ~8u clears bit 3, the bit of layer 3.
    const Case cases[] = {
        {"casting off", {{0, 0, -5}, 0, 0xFFFF, 0}, &context, 0, ~0u, false},
        {"casting on", {{0, 0, -5}, 1, 0xFFFF, 0}, &context, 0, ~0u, true},
        {"shadows only", {{0, 0, -5}, 3, 0xFFFF, 0}, &context, 0, ~0u, true},
        {"lightmapped, mixed light", {{0, 0, -5}, 1, 5, 0}, &context, 1, ~0u, false},
        {"lightmapped, realtime light", {{0, 0, -5}, 1, 5, 0}, &context, 0, ~0u, true},
        {"no lightmap, mixed light", {{0, 0, -5}, 1, 0xFFFF, 0}, &context, 1, ~0u, true},
        {"outside the bake, mixed light", {{0, 0, -5}, 1, 0xFFFE, 0}, &context, 1, ~0u, true},
        {"layer outside the mask", {{0, 0, -5}, 1, 0xFFFF, 3}, &context, 0, ~0u & ~8u, false},
        {"distance 0 keeps the far", {{0, 0, -500}, 1, 0xFFFF, 1}, &planar, 0, ~0u, true},
        {"planar, near", {{0, 0, -5}, 1, 0xFFFF, 2}, &planar, 0, ~0u, true},
        {"planar, beyond", {{0, 0, -15}, 1, 0xFFFF, 2}, &planar, 0, ~0u, false},
        {"spherical, near", {{6, 0, -6}, 1, 0xFFFF, 2}, &spherical, 0, ~0u, true},
        {"spherical, beyond", {{9, 0, -9}, 1, 0xFFFF, 2}, &spherical, 0, ~0u, false},
    };
    for (const Case& c : cases) {
        // Each case adds its own caster, so back() of both containers is the matching entry and
        // box.
        Add(c.caster);
        ShadowCasterTest test{c.context, c.skipLightmapped, c.mask};
        EXPECT_EQ(IsShadowCaster(entries.back(), test, bounds.back()), c.expected) << c.name;
    }
}

TEST_F(ShadowCasterCullingTest, BakeStatesAndTheNoLightmapMarks)
{
    LightSharedData* light = CreateRefCounted<LightSharedData>(LabelTempShared);
    struct Case {
        LightType kind;
        int32_t bakeResult;
        int32_t bakeMode;
        int32_t state;
    };
    // A bake result of -1 makes the point light realtime even though its mode is 1. Index 0 is a
    // real result, and with mode 1 the light is mixed. The directional light has a result but mode
    // 4, so it falls under other, as does the area light although its mode is 1.
    const Case cases[] = {
        {LightType::Area, 3, 1, ShadowCasterCulling::BakeStateOther},
        {LightType::Point, -1, 1, ShadowCasterCulling::BakeStateRealtime},
        {LightType::Point, 0, 1, ShadowCasterCulling::BakeStateMixed},
        {LightType::Directional, 2, 4, ShadowCasterCulling::BakeStateOther},
    };
    for (const Case& c : cases) {
        light->type = int32_t(c.kind);
        light->bakeResultIndex = c.bakeResult;
        light->bakeMode = c.bakeMode;
        EXPECT_EQ(GetLightBakeState(*light), c.state) << int32_t(c.kind) << " " << c.bakeResult;
    }
    // Gives back the reference that creating the block took; no results object holds this light.
    light->Release();
    EXPECT_TRUE(HasNoLightmap(0xFFFF));
    EXPECT_TRUE(HasNoLightmap(0xFFFE));
    // Only the top two values are marks. 0xFFFD and 0 are ordinary lightmap indices, so a
    // comparison with 0xFFFF alone or a test for zero would both be wrong.
    EXPECT_FALSE(HasNoLightmap(0xFFFD));
    EXPECT_FALSE(HasNoLightmap(0));
}

TEST_F(ShadowCasterCullingTest, ListsAreCutInOneSliceForEvery4096Entries)
{
    EXPECT_EQ(RenderJobMinimumPerSlice(RenderJobUse::CasterCull), 4096);
    JobQueue::CreateMain("Test.Casters", 4);
    // The count rounds up: 4097 entries need a second slice and 10000 need a third. 100000 entries
    // would make 25 slices of 4096, but the result is held to 10, so slices grow beyond the
    // minimum for long lists.
    const int32_t cases[][2] = {{4096, 1}, {4097, 2}, {10000, 3}, {100000, 10}};
    for (const auto& c : cases) {
        JobRange ranges[RenderJobSlices::MaximumSlices];
        EXPECT_EQ(ComputeRenderJobSlices(ranges, c[0], RenderJobUse::CasterCull), c[1]) << c[0];
    }
    // The main queue is not tied to this test's scope, so it has to be destroyed before another
    // test creates one.
    DestroyMainJobQueue();
}

TEST_F(ShadowCasterCullingTest, ARecordWithNothingToCullKeepsADoneFence)
{
    CameraCullingResults results;
    SetUpResults(results);
    // Replaces the list from SetUpResults with one that has no pointers and no entries.
    results.parameters.lists[CullingList::Dynamic] = RenderableList{};
    AddLight(results, LightType::Directional, LookingDown());
    ScheduleDirectionalCasterCulling(1, results.parameters, results);
    const ShadowedLightCullRecord& record = results.shadowedLights[0];
    EXPECT_TRUE(record.casterCullFence.IsDone());
    // A null group shows that no job was scheduled at all, so the record can be read without
    // SyncJobs.
    EXPECT_EQ(record.casterCullFence.group, nullptr);
    for (const VisibleIndexList& list : record.casterLists)
        EXPECT_EQ(list.size, 0);
}

TEST_F(ShadowCasterCullingTest, MixedLightsSkipLightmappedCastersAndRealtimeLightsKeepThem)
{
    Caster lightmapped{{0, 0, -5}};
    lightmapped.lightmap = 2;
    Add(lightmapped);
    Caster outsideBake{{1, 0, -5}};
    outsideBake.lightmap = 0xFFFE;
    Add(outsideBake);
    // With bake result 0, mode 1 makes the light mixed, so entry 0 with its lightmap is dropped
    // and {1} is left. Mode 4 is not mixed, and both entries stay. Entry 1 is kept each time,
    // because 0xFFFE counts as no lightmap.
    for (int32_t mode : {1, 4}) {
        CameraCullingResults results;
        SetUpResults(results);
        LightSharedData* shared = AddLight(results, LightType::Directional, LookingDown());
        shared->bakeResultIndex = 0;
        shared->bakeMode = mode;
        ScheduleDirectionalCasterCulling(1, results.parameters, results);
        // The jobs write the lists, so they have to finish before the lists are read.
        results.SyncJobs();
        const std::vector<int32_t> expected = mode == 1 ? std::vector<int32_t>{1} : std::vector<int32_t>{0, 1};
        EXPECT_EQ(Sorted(results.shadowedLights[0].casterLists[CullingList::Dynamic]), expected) << mode;
    }
}

// Runs the same tests with and without workers. At parameter 0 no main queue is created, so the
// scheduling must give the same lists without one.
class ShadowCasterJobsTest : public ShadowCasterCullingTest, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override
    {
        ShadowCasterCullingTest::SetUp();
        if (GetParam() > 0)
            JobQueue::CreateMain("Test.Casters", GetParam());
    }
    void TearDown() override
    {
        // The same condition as in SetUp, so only a queue that was created is destroyed, and this
        // happens before the base fixture is torn down.
        if (GetParam() > 0)
            DestroyMainJobQueue();
        ShadowCasterCullingTest::TearDown();
    }
};

TEST_P(ShadowCasterJobsTest, DirectionalListsHoldTheCastersInTheLightVolume)
{
    // More than two slices of 4096, so with workers the list is put together from several jobs.
    AddGrid(9000);
    CameraCullingResults results;
    SetUpResults(results);
    AddLight(results, LightType::Directional, LookingDown());
    ScheduleDirectionalCasterCulling(1, results.parameters, results);
    results.SyncJobs();
    const ShadowedLightCullRecord& record = results.shadowedLights[0];
    // With no planes the reference would not test the volume, and the comparison below would say
    // little.
    ASSERT_GT(record.parameters.planeCount, 0);
    ShadowCasterTest test{&context, 0, 0xFFFFFFFFu};
    const std::vector<int32_t> expected = Reference(record, test);
    const std::vector<int32_t> got(record.casterLists[CullingList::Dynamic].data,
                                   record.casterLists[CullingList::Dynamic].data +
                                       record.casterLists[CullingList::Dynamic].size);
    // The slices keep the list's order.
    EXPECT_EQ(got, expected);
    // These two bounds keep the comparison meaningful: the list must hold a good number of
    // casters, yet the volume must have rejected more than half the scene.
    EXPECT_GT(got.size(), 100u);
    EXPECT_LT(got.size(), entries.size() / 2);
    // Reads the casting mode straight from the node, so this check does not lean on IsShadowCaster
    // as the reference does.
    for (int32_t index : got)
        EXPECT_NE(RendererFlags::Field(nodes[size_t(index)].flags, RendererFlags::ShadowCastingShift), 0u);
}

TEST_P(ShadowCasterJobsTest, APointLightDropsCastersOutsideItsRange)
{
    AddGrid(9000);
    CameraCullingResults results;
    SetUpResults(results);
    Matrix4x4f placed;
    placed.SetTranslate(Vector3f(0, 0, -20));
    // A light 20 units ahead with a range of 12 sits well inside the grid, so there are casters on
    // both sides of its boundary. The sphere below must repeat the same centre and range.
    AddLight(results, LightType::Point, placed, 12.0f);
    ScheduleLocalCasterCulling(0, 1, results);
    results.SyncJobs();
    const ShadowedLightCullRecord& record = results.shadowedLights[0];
    ShadowCasterTest test{&context, 0, 0xFFFFFFFFu};
    const Sphere range(Vector3f(0, 0, -20), 12.0f);
    const std::vector<int32_t> expected = Reference(record, test, &range);
    EXPECT_EQ(Sorted(record.casterLists[CullingList::Dynamic]), expected);
    EXPECT_GT(expected.size(), 10u);
    // Some casters in the light's volume lie outside its range.
    EXPECT_LT(expected.size(), Reference(record, test).size());
}

// A visibility runtime whose light volume keeps the boxes inside given planes (and, when it
// occludes, only those left of x = 0). Its data block's objects are the static boxes; it records
// the receivers and direction its query was set up with.
class LightVolumeRuntime : public FakeVisibilityRuntime {
public:
    void* CreateLightVolumeQuery() override
    {
        ++liveQueries;
        // The address of a member serves as the query handle: it is not null and is unique to this
        // runtime, so the other calls can tell whether they got it back.
        return &queryToken;
    }
    // Only the handle that was given out lowers the count. Any other pointer leaves it as it is,
    // and the test's final check for 0 then fails.
    void DestroyLightVolumeQuery(void* query) override { liveQueries -= query == &queryToken ? 1 : 0; }
    int32_t QueryLightVolume(void* query, const VisibilityContext* cameraContext, const CameraCullingInput& input,
                             const float direction[3], const float* boxes, int32_t boxCount) override
    {
        EXPECT_EQ(query, &queryToken);
        EXPECT_EQ(cameraContext, &context);
        EXPECT_NE(input.dataBlock, nullptr);
        // Six floats per receiver box, the minimum corner and then the maximum. They are copied
        // because the test reads them after the call has returned. This happens before the code is
        // returned, so a failing query records its inputs too.
        receivers.assign(boxes, boxes + 6 * boxCount);
        lightDirection = Vector3f(direction[0], direction[1], direction[2]);
        // 0 means the query is ready; with any other code the culling is expected to fall back to
        // the planes.
        return queryCode;
    }
    int32_t CollectLightObjects(const LightCullingJob& job, const CullingRange& range, int32_t) override
    {
        int32_t written = 0;
        const auto keep = [&](const AABB& box) {
            return IntersectAABBPlanes(box, planes.data(), int32_t(planes.size())) && (!occludes || box.center.x < 0.0f);
        };
        // Slot 0 stands for the block's static objects and writes object indices. The scan starts
        // at object 0 whatever range.first is, which gives distinct indices only while the slot
        // comes as one range. It stops at range.count so as not to write past its part of the
        // output.
        if (job.lightSlot == 0) {
            for (int32_t i = 0; i < int32_t(objects.size()) && written < range.count; ++i)
                if (keep(objects[size_t(i)]))
                    job.output[range.first + written++] = i;
        } else {
            for (int32_t i = range.first; i < range.first + range.count; ++i) {
                // These boxes are centre and extents, unlike the receivers above, which come as
                // two corners. At most one index is written per box read, so the output stays
                // within the range.
                const float* b = job.slotBoxes + 6 * i;
                if (keep(AABB(Vector3f(b[0], b[1], b[2]), Vector3f(b[3], b[4], b[5]))))
                    job.output[range.first + written++] = i;
            }
        }
        // Several jobs may collect at once. The planes and objects are only read while they run,
        // but the counter is written by each, so it needs the lock.
        const std::lock_guard<std::mutex> hold(lock);
        ++collections;
        return written;
    }

    std::vector<Plane> planes;
    std::vector<AABB> objects;
    bool occludes = false;
    int32_t queryCode = 0;
    int32_t liveQueries = 0;
    int32_t collections = 0;
    std::vector<float> receivers;
    Vector3f lightDirection;
    std::mutex lock;
    int32_t queryToken = 0;
};

// The directional casters through the visibility runtime's light volume, against the planes:
// the same lists where the volume keeps what the planes keep, only what the volume keeps where it
// occludes more, and the planes' lists when the query cannot be set up. Objects the runtime lists
// beyond the scene's static entries are dropped; the query gets the visible receivers' corners
// and the light's direction of travel, and is released with the results.
TEST_P(ShadowCasterJobsTest, DirectionalCastersFollowTheVisibilityRuntimesLightVolume)
{
    // The first 3000 entries become the static list and the other 9000 the dynamic one. Each list
    // counts from 0, so dynamic index 5 is entry 3005.
    constexpr int32_t StaticCount = 3000;
    AddGrid(StaticCount + 9000);
    const auto useLists = [&](CameraCullingResults& results) {
        SetUpResults(results);
        CullingParameters& parameters = results.parameters;
        // Overrides SetUpResults, which had put all entries in the dynamic list; otherwise the
        // static ones would be culled twice.
        parameters.lists[CullingList::Static] = RenderableList{bounds.data(), entries.data(), StaticCount};
        parameters.lists[CullingList::Dynamic] = RenderableList{bounds.data() + StaticCount, entries.data() + StaticCount,
                                                                int32_t(entries.size()) - StaticCount};
        AddLight(results, LightType::Directional, LookingDown());
    };
    using Lists = std::vector<std::vector<int32_t>>;
    const auto listsOf = [](const ShadowedLightCullRecord& record) {
        Lists out;
        for (const int32_t list : {CullingList::Static, CullingList::Dynamic})
            out.emplace_back(record.casterLists[list].data, record.casterLists[list].data + record.casterLists[list].size);
        return out;
    };

    Lists byPlanes;
    std::vector<Plane> volume;
    {
        CameraCullingResults results;
        useLists(results);
        ScheduleDirectionalCasterCulling(1, results.parameters, results);
        results.SyncJobs();
        const ShadowedLightCullRecord& record = results.shadowedLights[0];
        byPlanes = listsOf(record);
        // The planes are copied out because the record goes away with the results at the end of
        // this block. The fake runtime then culls with exactly these planes, which is why its
        // first case must match.
        volume.assign(record.parameters.planes, record.parameters.planes + record.parameters.planeCount);
    }
    ASSERT_GT(byPlanes[0].size(), 10u);
    ASSERT_GT(byPlanes[1].size(), 10u);
    Lists leftOnly = byPlanes;
    for (size_t list = 0; list < leftOnly.size(); ++list) {
        // Turns a list's index back into an index into bounds. The cut at x = 0 has to be the same
        // as the one in CollectLightObjects, where a centre at exactly 0 is dropped.
        const int32_t offset = list == 0 ? 0 : StaticCount;
        std::erase_if(leftOnly[list], [&](int32_t index) { return bounds[size_t(index + offset)].center.x >= 0.0f; });
    }
    // If occlusion removed nothing, the second and third cases could not tell the two expected
    // lists apart.
    ASSERT_LT(leftOnly[1].size(), byPlanes[1].size());

    LightVolumeRuntime runtime;
    runtime.planes = volume;
    // Objects 0 to 2999 line up with the static entries. The extras inserted next are 3000 to
    // 3049, so they have no entry, and listing one would make the static list differ from the
    // expected one.
    runtime.objects.assign(bounds.begin(), bounds.begin() + StaticCount);
    // Objects of the block that the scene does not hold, all inside the volume.
    runtime.objects.insert(runtime.objects.end(), 50, AABB(Vector3f(0, 0, -10), Vector3f(0.5f, 0.5f, 0.5f)));
    runtime.tableIndices.assign(runtime.objects.size(), 0);
    VisibilityInterface* const previousInterface = GetVisibilityInterface();
    SetVisibilityInterface(&runtime);
    // The fake lives on this test's stack: the slot gets its old value back however the test ends.
    struct RestoreInterface {
        VisibilityInterface* previous;
        // The guard is declared after the runtime and so is destroyed first: the slot stops
        // pointing at the runtime before the runtime is gone, also when an ASSERT returns early.
        ~RestoreInterface() { SetVisibilityInterface(previous); }
    } restore{previousInterface};
    // Only the address is used by the fake, which checks that a data block was passed on.
    const uint8_t block = 0;
    struct Case {
        const char* name;
        bool occludes;
        int32_t queryCode;
        const Lists& expected;
        bool collects;
    };
    // The last case leaves occlusion on while the query fails. Had the runtime been used
    // regardless, the right half would be absent, so matching byPlanes proves the fallback.
    const Case cases[] = {
        {"the volume keeps what the planes keep", false, 0, byPlanes, true},
        {"the volume occludes the right half", true, 0, leftOnly, true},
        {"the query cannot be set up", true, 7, byPlanes, false},
    };
    for (const Case& c : cases) {
        runtime.occludes = c.occludes;
        runtime.queryCode = c.queryCode;
        runtime.collections = 0;
        {
            // The inner scope ends the life of the results, and with it the query: one is live
            // after SyncJobs, even where its setup failed, and none after the closing brace.
            CameraCullingResults results;
            useLists(results);
            results.visibilityQuery = &runtime.context;
            results.usesVisibilityRuntime = 1;
            results.parameters.visibilityBlock = &block;
            // Two visible receivers of the dynamic list.
            VisibleIndexList& visible = results.visibleLists[CullingList::Dynamic];
            ASSERT_TRUE(visible.Allocate(2));
            // Indices into the dynamic list, so the receivers are bounds[3004] and bounds[3009].
            // The size is set by hand after the two writes.
            visible.data[0] = 4;
            visible.data[1] = 9;
            visible.size = 2;
            ScheduleDirectionalCasterCulling(1, results.parameters, results);
            results.SyncJobs();
            EXPECT_EQ(listsOf(results.shadowedLights[0]), c.expected) << c.name;
            EXPECT_EQ(runtime.collections > 0, c.collects) << c.name;
            EXPECT_EQ(runtime.liveQueries, 1) << c.name;
            const AABB& first = bounds[StaticCount + 4];
            const AABB& second = bounds[StaticCount + 9];
            const Vector3f a0 = first.center - first.extents, a1 = first.center + first.extents;
            const Vector3f b0 = second.center - second.extents, b1 = second.center + second.extents;
            EXPECT_EQ(runtime.receivers, (std::vector<float>{a0.x, a0.y, a0.z, a1.x, a1.y, a1.z, b0.x, b0.y, b0.z, b1.x,
                                                             b1.y, b1.z}))
                << c.name;
            // An exact comparison works because the light's matrix holds only 0, 1 and -1.
            EXPECT_EQ(runtime.lightDirection, Vector3f(0, -1, 0)) << c.name;
        }
        EXPECT_EQ(runtime.liveQueries, 0) << c.name;
    }
}

// 0 runs without a main job queue, 4 with one of four workers.
INSTANTIATE_TEST_SUITE_P(Workers, ShadowCasterJobsTest, ::testing::Values(0, 4));

}  // namespace
