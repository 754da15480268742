// Shadow map jobs: when a light gets one and how its map is sized and formatted (through
// ShadowMapJob::Create over culled casters), and what the setup job computes from the casters'
// nodes: draw items, cascade tiles and masks, cube faces and the spot matrix.

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <new>

#include "core/memory/memory_manager.h"
#include "render/camera/camera_culling_results.h"
#include "render/lighting/active_light.h"
#include "render/pipeline/renderer_scene.h"
#include "render/polyline_renderer.h"
#include "render/renderers/renderer_node.h"
#include "tests/render/shadows/shadow_map_test_support.h"

namespace {

// Checks shadow map jobs in two stages. The creation tests build culling results by hand, with
// casters in the dynamic list and one visible light whose record names them all, and ask
// ShadowMapJob::Create for a job under varied settings. The setup tests bypass Create: they fill a
// job with nodes, call SetupJob directly and read back its draw items, cascades and matrices.
// Transform serves the latter by applying a matrix and dividing by w, so its results can be
// compared directly with map or clip limits.
Vector3f Transform(const Matrix4x4f& m, const Vector3f& p)
{
    const float* e = m.data;
    // For a view matrix w is 1, while a perspective matrix makes it depend on depth. The division
    // drops the sign of w, so the result alone does not tell front from behind.
    const float w = e[3] * p.x + e[7] * p.y + e[11] * p.z + e[15];
    return Vector3f((e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12]) / w, (e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13]) / w,
                    (e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14]) / w);
}

class ShadowMapJobCreateTest : public ShadowMapTestBase {
protected:
    // count polyline casters in front of the camera in the results' dynamic list.
    void AddCasters(int32_t count)
    {
        for (int32_t index = 0; index < count; ++index) {
            PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {1, 0, 0}}, {float(index), 0, -5});
            RendererNode& node = renderer->GetNode();
            // The casting field is written straight to the node, so the casters do not depend on
            // the renderer's default.
            node.flags = RendererFlags::WithField(node.flags, RendererFlags::ShadowCastingShift, 1);
            AABB box;
            node.GetWorldAABB(box);
            RendererSceneEntry entry;
            // The entry borrows the renderer's own node, so the renderer must outlive the results
            // that list it.
            entry.node = &node;
            entries.push_back(entry);
            bounds.push_back(box);
        }
    }

    // The results with the casters, one visible light of the kind and its shadowed record,
    // whose caster list holds every caster.
    const ActiveLight& MakeResults(CameraCullingResults& results, LightType kind, int32_t customResolution = -1)
    {
        CullingParameters& parameters = results.parameters;
        // The list borrows the vectors' storage. AddCasters has to come first, as a later
        // push_back could move the elements and leave these pointers behind.
        parameters.lists[CullingList::Dynamic] = RenderableList{bounds.data(), entries.data(), int32_t(entries.size())};
        parameters.renderingPath = 1;
        void* storage = MemAlloc(sizeof(ShadowCullingContext), alignof(ShadowCullingContext), LabelTempShared, 0);
        // The results get a copy of the fixture's context in storage of their own, not the address
        // of the fixture's member.
        results.shadowCullingContext = new (storage) ShadowCullingContext(context);

        LightSharedData* shared = CreateRefCounted<LightSharedData>(LabelTempShared);
        shared->type = int32_t(kind);
        shared->range = 20.0f;
        // A cotangent of 1 means a half angle of 45 degrees, a cone 90 degrees wide.
        shared->spotCotangent = 1.0f;
        shared->shadows.shadowType = 1;
        shared->shadows.customResolution = customResolution;
        shared->lightToWorld = ShadowTestLightPose();
        // Derived from the pose just set, so the two matrices stay inverse to each other; changing
        // the pose means inverting again.
        Matrix4x4f::InvertFull(shared->lightToWorld, shared->worldToLight);
        ActiveLight* light = results.visibleLights.Push();
        // The pushed slot is constructed in place before its fields are written.
        new (light) ActiveLight();
        light->sharedData = shared;
        light->type = shared->type;
        light->screenRect[0] = Rectf(0.25f, 0.25f, 0.5f, 0.5f);
        light->slot = 0;
        ShadowedLightCullRecord record;
        // Ties the record to the light pushed above, the first in visibleLights.
        record.lightIndex = 0;
        results.shadowedLights.Reserve(1);
        results.shadowedLights.PushBack(record);
        // The list is filled in the stored record, after PushBack, so the local record is never
        // copied while it holds an allocation.
        VisibleIndexList& casters = results.shadowedLights[0].casterLists[CullingList::Dynamic];
        // One slot more than needed, so a case with no casters still asks for a non-empty
        // allocation while size stays 0.
        casters.Allocate(int32_t(entries.size()) + 1);
        for (int32_t index = 0; index < int32_t(entries.size()); ++index)
            casters.data[casters.size++] = index;
        // Refers into the results' light array, so it is valid only as long as the results are.
        return *light;
    }

    static ShadowMapJobSettings Settings()
    {
        // A baseline under which each light kind used here gets a map. Every case starts from a
        // fresh copy and changes at most one field, so a different outcome can be put down to that
        // field.
        ShadowMapJobSettings settings;
        settings.quality.shadows = 2;
        settings.quality.resolution = 3;
        settings.quality.cascades = 1;
        settings.quality.distance = 40.0f;
        settings.quality.cascadeSplit2 = 0.25f;
        settings.limits.largerMapsValue = 2;
        settings.limits.maxTextureSize = 8192;
        settings.limits.maxCubeMapSize = 8192;
        settings.formats.supportsShadows = 1;
        settings.formats.nativeDepthComparison = 1;
        settings.formats.supportsEntry76 = 1;
        return settings;
    }

    // Kept parallel with bounds: one index names the same caster in both, and the caster lists
    // hold such indices.
    std::vector<RendererSceneEntry> entries;
    std::vector<AABB> bounds;
};

TEST_F(ShadowMapJobCreateTest, LightsGetAMapSizedAndFormattedFromTheLightQualityAndDevice)
{
    struct Case {
        const char* name;
        LightType kind;
        int32_t casters;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(ShadowMapJobSettings&);
        int32_t customResolution;
        bool emptyReceivers;
        bool made;
        int32_t width, height, format;
        uint8_t cube;
    };
    const auto same = [](ShadowMapJobSettings&) {};
    // Two cascades halve the height: 512 by 256 holds two square tiles of 256. A custom size of
    // 1000 becomes the power of two 1024. The last four cases expect no job: a point light without
    // its cube format or without shadow support, empty receiver bounds, and no casters.
    const Case cases[] = {
        {"directional, one cascade", LightType::Directional, 2, same, -1, false, true, 512, 512, 3, 0},
        {"directional, two cascades", LightType::Directional, 2, [](ShadowMapJobSettings& s) { s.quality.cascades = 2; },
         -1, false, true, 512, 256, 3, 0},
        {"no native comparison", LightType::Spot, 2,
         [](ShadowMapJobSettings& s) { s.formats.nativeDepthComparison = 0; }, -1, false, true, 512, 512, 1, 0},
        {"custom resolution 1000", LightType::Spot, 2, same, 1000, false, true, 1024, 1024, 3, 0},
        {"point light, float cube", LightType::Point, 2, same, -1, false, true, 256, 256, 14, 1},
        {"point light, no cube format", LightType::Point, 2,
         [](ShadowMapJobSettings& s) { s.formats.supportsEntry76 = 0; }, -1, false, false, 0, 0, 0, 0},
        {"point light, no shadows", LightType::Point, 2, [](ShadowMapJobSettings& s) { s.formats.supportsShadows = 0; },
         -1, false, false, 0, 0, 0, 0},
        {"empty receiver bounds", LightType::Directional, 2, same, -1, true, false, 0, 0, 0, 0},
        {"no caster node", LightType::Directional, 0, same, -1, false, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both vectors are emptied together; leftovers from the previous case would add casters
        // and change the node count.
        entries.clear();
        bounds.clear();
        AddCasters(c.casters);
        auto results = std::make_unique<CameraCullingResults>();
        const ActiveLight& light = MakeResults(*results, c.kind, c.customResolution);
        ShadowMapJobSettings settings = Settings();
        c.change(settings);
        // Minimum above maximum on every axis, the form a box has before any point is added to it.
        const MinMaxAABB empty(Vector3f(FLT_MAX, FLT_MAX, FLT_MAX), Vector3f(-FLT_MAX, -FLT_MAX, -FLT_MAX));
        ShadowMapJob* job = ShadowMapJob::Create(*results, light, c.emptyReceivers ? empty : receivers, settings);
        ASSERT_EQ(job != nullptr, c.made);
        if (job == nullptr)
            continue;
        jobs.push_back(job);
        // Setup may still be running when Create returns. The fence is waited on before the job is
        // read, and before the results go away at the end of this pass.
        job->setupFence.Sync();
        EXPECT_EQ(job->nodeQueue.NodeCount(), uint32_t(c.casters));
        EXPECT_EQ(job->width, c.width);
        EXPECT_EQ(job->height, c.height);
        EXPECT_EQ(job->format, c.format);
        EXPECT_EQ(job->cube, c.cube);
    }
}

class ShadowMapJobSetupTest : public ShadowMapTestBase {};

TEST_F(ShadowMapJobSetupTest, OneCascadeUsesTheWholeMapAndKeepsEveryMaskAtOne)
{
    ShadowMapJob& job = MakeJob(LightType::Directional, 1);
    MaterialSharedData* material = MakeMaterial(MakeShader(), 1);
    // The casters spread over x from -2 to 2 and z from -3 to -27, so the single cascade has to
    // cover both near and distant ones.
    for (int32_t index = 0; index < 5; ++index)
        AddNode(job, {material}, {float(index) - 2.0f, 0, -3.0f - 6.0f * float(index)});
    ShadowMapJob::SetupJob(&job);
    EXPECT_EQ(job.atlasColumns, 1);
    EXPECT_EQ(job.atlasRows, 1);
    EXPECT_EQ(job.tileWidth, 512);
    EXPECT_EQ(job.tileHeight, 512);
    ASSERT_EQ(job.casterEntries.Size(), 5u);
    // Bit i of the mask stands for cascade i, so with one cascade the mask can only be 1.
    for (const ShadowCasterEntry& entry : job.casterEntries)
        EXPECT_EQ(entry.cascadeMask, 1u);
    ASSERT_EQ(job.cascades[0].valid, 1);
    // Every caster lands inside the map.
    for (const ShadowCasterEntry& entry : job.casterEntries) {
        const Vector3f uv = Transform(job.cascadeWorldToShadow[0], entry.bounds->center);
        EXPECT_GT(uv.x, 0.0f);
        EXPECT_LT(uv.x, 1.0f);
        EXPECT_GT(uv.y, 0.0f);
        EXPECT_LT(uv.y, 1.0f);
    }
}

TEST_F(ShadowMapJobSetupTest, TwoCascadesSitSideBySideEachInItsOwnHalf)
{
    ShadowMapJob& job = MakeJob(LightType::Directional, 2);
    MaterialSharedData* material = MakeMaterial(MakeShader(), 1);
    AddNode(job, {material}, {0, 0, -3});   // in the near slice (up to 10.75)
    AddNode(job, {material}, {0, 0, -30});  // in the far slice
    ShadowMapJob::SetupJob(&job);
    ASSERT_EQ(job.cascadeCount, 2);
    EXPECT_EQ(job.atlasColumns, 2);
    EXPECT_EQ(job.tileWidth, 256);
    EXPECT_EQ(job.tileHeight, 256);
    ASSERT_EQ(job.cascades[0].valid, 1);
    ASSERT_EQ(job.cascades[1].valid, 1);
    // The matrix already includes the tile's place in the map: cascade 0 lands in u from 0 to 0.5
    // and cascade 1 in 0.5 to 1. Without that step both would cover the whole width.
    const Vector3f nearUv = Transform(job.cascadeWorldToShadow[0], job.casterEntries[0].bounds->center);
    const Vector3f farUv = Transform(job.cascadeWorldToShadow[1], job.casterEntries[1].bounds->center);
    EXPECT_GT(nearUv.x, 0.0f);
    EXPECT_LT(nearUv.x, 0.5f);
    EXPECT_GT(farUv.x, 0.5f);
    EXPECT_LT(farUv.x, 1.0f);
    // Only the caster's own cascade bit is asked for, as a caster may be needed in the other
    // cascade too.
    EXPECT_NE(job.casterEntries[0].cascadeMask & 1u, 0u);
    EXPECT_NE(job.casterEntries[1].cascadeMask & 2u, 0u);
}

TEST_F(ShadowMapJobSetupTest, DrawItemsComeFromCasterPassesWithStaticBatchSubMeshes)
{
    ShadowMapJob& job = MakeJob(LightType::Spot);
    MaterialSharedData* caster = MakeMaterial(MakeShader(), 1);
    MaterialSharedData* plain = MakeMaterial(MakeShader(false), 2);
    // No material of this node has a caster pass, so it gets no entry at all, and the first entry
    // below belongs to the second node.
    AddNode(job, {plain}, {0, 0, -5});
    const uint32_t batched = AddNode(job, {caster, plain, caster, caster}, {0, 0, -6});
    // First sub-mesh 4, two draws. The sub-mesh is 4 + min(slot, 1): slot 0 gives 4, slots 2 and 3
    // both give 5 and never run past the batch.
    job.nodeQueue.Node(batched).staticBatch = StaticBatchInfo{4, 2};
    ShadowMapJob::SetupJob(&job);
    ASSERT_EQ(job.casterEntries.Size(), 1u);
    EXPECT_EQ(job.casterEntries[0].nodeIndex, int32_t(batched));
    ASSERT_EQ(job.drawItems.Size(), 3u);
    // Slots 0, 2 and 3; from slot 1 on a batch of two draws its last sub-mesh.
    EXPECT_EQ(job.drawItems[0].subMeshIndex, 4);
    EXPECT_EQ(job.drawItems[1].subMeshIndex, 5);
    EXPECT_EQ(job.drawItems[2].subMeshIndex, 5);
}

TEST_F(ShadowMapJobSetupTest, LocalLightsGetCubeFacesOrASpotProjectionOverTheirCasters)
{
    MaterialSharedData* material = MakeMaterial(MakeShader(), 1);
    ShadowMapJob& point = MakeJob(LightType::Point);
    AddNode(point, {material}, {0, 5, -10});
    ShadowMapJob::SetupJob(&point);
    // Each face looks from the light: the light's position is the origin of every view.
    for (int32_t face = 0; face < 6; ++face) {
        const Vector3f origin = Transform(point.faceViews[face], point.lightPosition);
        EXPECT_NEAR(Magnitude(origin), 0.0f, 1e-4f) << "face " << face;
    }
    // The caster straight below the light is seen by the -Y face (3).
    Matrix4x4f worldToClip;
    // View first, then projection: the product is applied to column vectors, so the projection
    // stands on the left.
    Matrix4x4f::Multiply(point.faceProjections[3], point.faceViews[3], worldToClip);
    const Vector3f clip = Transform(worldToClip, Vector3f(0, 5, -10));
    EXPECT_LT(std::abs(clip.x), 1.0f);
    EXPECT_LT(std::abs(clip.y), 1.0f);

    ShadowMapJob& spot = MakeJob(LightType::Spot);
    AddNode(spot, {material}, {0, 5, -10});
    ShadowMapJob::SetupJob(&spot);
    // A spot light has no cascades; its one world-to-shadow matrix is kept in slot 0 of the
    // cascade array.
    const Vector3f uv = Transform(spot.cascadeWorldToShadow[0], Vector3f(0, 5, -10));
    // Depth is checked along with the map position, so the caster must also lie strictly between
    // the near and far planes.
    for (float value : {uv.x, uv.y, uv.z}) {
        EXPECT_GT(value, 0.0f);
        EXPECT_LT(value, 1.0f);
    }
}

}  // namespace
