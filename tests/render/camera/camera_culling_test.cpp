// A camera's cull: what it writes into the culling parameters (layer distances, planes of a
// custom view), the replacement tag, the terrain hook and a null terrain interface, the guards
// (disabled camera, nested cull, invalid parameters), the culled byte, and what the results
// record frees, keeps and builds once.

#include <gtest/gtest.h>

#include "core/services/module_interface_slots.h"
#include "core/services/terrain_interface.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "objects/transform/transform.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/culling_request.h"
#include "render/camera/frustum_planes.h"
#include "render/camera/prepared_render_nodes.h"
#include "render/pipeline/scene_cull_jobs.h"
#include "render/shadows/shadow_culling_context.h"
#include "tests/render/camera/camera_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// A terrain interface driven by its public fields: it counts the camera hook's calls, can start a
// second cull from inside that hook, and hands out any number of entries that share one node.
class FakeTerrain : public TerrainInterface {
public:
    bool SampleHeight(NativeObject*, const Vector3f&, const Vector3f&, float&) const override { return false; }
    void CullForCamera(Camera* camera, CullingParameters&) override
    {
        ++hookCalls;
        // Culls the same camera again while its outer cull is still running, which is the only way
        // these tests reach the nested guard.
        if (nestedResults != nullptr)
            nestedCulled = camera->Cull(*nestedResults);
    }
    void FillRenderableList(Camera*, DynamicArray<RendererSceneEntry>& entries, DynamicArray<AABB>& bounds) override
    {
        // Entries and bounds are parallel arrays: both are pushed in each round, so index i means
        // the same renderer in both.
        for (int32_t i = 0; i < rendererCount; ++i) {
            RendererSceneEntry entry;
            entry.node = node;
            entries.PushBack(entry);
            bounds.PushBack(AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)));
        }
    }

    int32_t hookCalls = 0;
    int32_t rendererCount = 0;
    RendererNode* node = nullptr;
    // Null means the hook only counts its calls.
    CameraCullingResults* nestedResults = nullptr;
    // Starts true, so finding it false proves that the nested cull ran and was refused.
    bool nestedCulled = true;
};

class CameraCullingTest : public CameraTest {
protected:
    void TearDown() override
    {
        // A test's terrain is a local of its body and is already gone here, so the slot must not
        // keep pointing to it while the base teardown runs or into the next test.
        SetTerrainManagerSlot(nullptr);
        CameraTest::TearDown();
    }
};

TEST_F(CameraCullingTest, PlanarLayerDistancesAddTheFarBaseAndZeroTakesTheFarClip)
{
    Camera* camera = MakeEntityCamera();
    GetTransformOfObject(camera)->SetPosition(Vector3f(0, 0, 5));
    camera->SetFarClipPlane(100.0f);
    // Layers left at 0 have no distance of their own; only layer 4 gets one.
    float distances[32] = {};
    distances[4] = 50.0f;
    camera->SetLayerCullDistances(distances);
    CameraCullingResults results;
    ASSERT_TRUE(camera->Cull(results));
    const CullingParameters& parameters = results.parameters;
    EXPECT_EQ(parameters.layerDistanceMode, LayerDistanceMode::Planar);
    // The camera looks down +z from z = 5: the far plane faces back along -z, far base 5.
    EXPECT_FLOAT_EQ(parameters.layerDistances[3], 5.0f + 100.0f);
    // Planar distances are measured along the far normal from the camera's base of 5: layer 4 gets
    // 5 + 50 = 55, while layer 3, left at 0, takes the far clip and gets 5 + 100 = 105.
    EXPECT_FLOAT_EQ(parameters.layerDistances[4], 5.0f + 50.0f);
    EXPECT_FLOAT_EQ(parameters.planes[FrustumPlane::Far].distance, 5.0f + 100.0f);
    EXPECT_EQ(parameters.farPlaneNormal, Vector3f(0, 0, -1));

    camera->SetSphericalLayerCulling(true);
    CameraCullingResults spherical;
    ASSERT_TRUE(camera->Cull(spherical));
    EXPECT_EQ(spherical.parameters.layerDistanceMode, LayerDistanceMode::Spherical);
    // Spherical distances are radii around the camera, so no base is added, and a 0 stays 0
    // instead of turning into the far clip distance.
    EXPECT_FLOAT_EQ(spherical.parameters.layerDistances[3], 0.0f);
    EXPECT_FLOAT_EQ(spherical.parameters.layerDistances[4], 50.0f);
}

TEST_F(CameraCullingTest, ACustomViewKeepsTheCullingMatrixPlanes)
{
    Camera* camera = MakeEntityCamera();
    Matrix4x4f view;
    view.SetTranslate(Vector3f(3, -2, 7));
    camera->SetWorldToCameraMatrix(view);
    CameraCullingResults results;
    ASSERT_TRUE(camera->Cull(results));
    Plane expected[6];
    // The expected planes come from the camera's own culling matrix, so the test checks that the
    // cull uses that matrix and does not replace its near and far planes for a custom view.
    ExtractFrustumPlanes(camera->GetCullingMatrix(), expected);
    for (int32_t plane : {FrustumPlane::Near, FrustumPlane::Far}) {
        EXPECT_EQ(results.parameters.planes[plane].normal, expected[plane].normal) << plane;
        EXPECT_FLOAT_EQ(results.parameters.planes[plane].distance, expected[plane].distance) << plane;
    }
}

TEST_F(CameraCullingTest, AnEmptyReplacementTagGivesNoTag)
{
    Camera* camera = MakeEntityCamera();
    Shader* shader = Produce<Shader>();
    CameraCullingResults untagged;
    ASSERT_TRUE(camera->CullForRender(untagged, shader, ""));
    EXPECT_EQ(untagged.replacementShader, shader);
    EXPECT_EQ(untagged.replacementTag, -1);
    ASSERT_NE(untagged.shadowCullingContext, nullptr);
    // The tag is stored in the results and again in the shadow culling context, and the two have
    // to agree.
    EXPECT_EQ(untagged.shadowCullingContext->replacementTag, -1);

    CameraCullingResults tagged;
    ASSERT_TRUE(camera->CullForRender(tagged, shader, "RenderType"));
    EXPECT_EQ(tagged.replacementTag, ShaderNameToIndex("RenderType"));

    // A plain cull passes no replacement, so both fields must show their unset values: a null
    // shader and a tag of -1.
    CameraCullingResults plain;
    ASSERT_TRUE(camera->Cull(plain));
    EXPECT_EQ(plain.replacementShader, nullptr);
    EXPECT_EQ(plain.replacementTag, -1);
}

TEST_F(CameraCullingTest, TheTerrainHookRunsOnlyForANonZeroMaskAndANullTerrainIsNoList)
{
    Camera* camera = MakeEntityCamera();
    // No terrain is installed yet. The missing interface must count as an empty list, not as a
    // failed cull.
    CameraCullingResults withoutTerrain;
    ASSERT_TRUE(camera->Cull(withoutTerrain));
    EXPECT_EQ(withoutTerrain.parameters.lists[CullingList::Terrain].count, 0);
    EXPECT_EQ(withoutTerrain.culled, 1);

    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    FakeTerrain terrain;
    terrain.rendererCount = 3;
    // All three entries point to this one renderer's node, which is enough because the test only
    // counts them.
    terrain.node = &renderer->GetNode();
    SetTerrainManagerSlot(&terrain);
    CameraCullingResults withTerrain;
    ASSERT_TRUE(camera->Cull(withTerrain));
    EXPECT_EQ(terrain.hookCalls, 1);
    EXPECT_EQ(withTerrain.parameters.lists[CullingList::Terrain].count, 3);
    EXPECT_EQ(withTerrain.visibleLists[CullingList::Terrain].size, 3);

    // A mask of 0 skips the hook, so its count stays at 1, yet the cull itself still succeeds with
    // an empty terrain list.
    camera->SetCullingMask(0);
    CameraCullingResults masked;
    ASSERT_TRUE(camera->Cull(masked));
    EXPECT_EQ(terrain.hookCalls, 1);
    EXPECT_EQ(masked.visibleLists[CullingList::Terrain].size, 0);
}

TEST_F(CameraCullingTest, ADisabledCameraCullsOnlyWhenTheRequestSaysSo)
{
    Camera* camera = MakeEntityCamera(0.0f, false);
    CameraCullingResults refused;
    EXPECT_FALSE(camera->Cull(refused));
    EXPECT_EQ(refused.culled, 0);
    // The refusal must not leave the camera marked as culling, or its next cull would be taken for
    // a nested one.
    EXPECT_FALSE(camera->IsCulling());

    CameraCullingResults oneShot;
    // The same disabled camera culls through this call, which is how a one-shot render can use a
    // camera that is switched off.
    EXPECT_TRUE(camera->CullForRender(oneShot, nullptr, "RenderType"));
    EXPECT_EQ(oneShot.culled, 1);
    // A tag without a replacement shader has no effect: the name is passed, but the shader is
    // null, so the tag stays -1.
    EXPECT_EQ(oneShot.replacementTag, -1);
}

// The outer cull calls the terrain hook, the hook calls Cull again, and that inner call fails with
// one error naming the camera. The outer cull then carries on and succeeds.
TEST_F(CameraCullingTest, ANestedCullReportsOnceAndCullsNothing)
{
    Camera* camera = MakeEntityCamera();
    FakeTerrain terrain;
    CameraCullingResults inner;
    terrain.nestedResults = &inner;
    SetTerrainManagerSlot(&terrain);
    CameraCullingResults outer;
    ReportCapture reports;
    EXPECT_TRUE(camera->Cull(outer));
    EXPECT_FALSE(terrain.nestedCulled);
    EXPECT_EQ(inner.culled, 0);
    EXPECT_EQ(outer.culled, 1);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    EXPECT_EQ(reports.Reports()[0].context, camera->GetInstanceId());
    // The refused inner call must not disturb the outer one's mark, and the outer one clears it
    // when it ends.
    EXPECT_FALSE(camera->IsCulling());
}

TEST_F(CameraCullingTest, InvalidParametersLeaveTheRecordUnculled)
{
    Camera* camera = MakeEntityCamera();
    // A viewport of zero width gives no usable view, so the parameters are marked invalid and the
    // cull stops early.
    camera->SetNormalizedViewportRect(Rectf(0, 0, 0, 1));
    CameraCullingResults results;
    EXPECT_FALSE(camera->Cull(results));
    EXPECT_EQ(results.culled, 0);
    EXPECT_EQ(results.parameters.valid, 0);
    // The early exit has to clear the culling mark too, just as a finished cull does.
    EXPECT_FALSE(camera->IsCulling());
}

TEST_F(CameraCullingTest, TheCullSeesTheScenesRenderersAndMarksThemSeen)
{
    // One renderer on each side of the camera, which looks along +z: z = 10 is in view and z = -10
    // is behind it.
    PolylineRenderer* inFront = MakePolyline({{0, 0, 10}, {1, 0, 10}}, Vector3f(0, 0, 10));
    PolylineRenderer* behind = MakePolyline({{0, 0, -10}, {1, 0, -10}}, Vector3f(0, 0, -10));
    Camera* camera = MakeEntityCamera();
    CameraCullingResults results;
    ASSERT_TRUE(camera->Cull(results));
    const VisibleIndexList& dynamic = results.visibleLists[CullingList::Dynamic];
    // Has to stop the test on failure, because the next check reads element 0.
    ASSERT_EQ(dynamic.size, 1);
    // A visible list holds indices into the scene's entries, not nodes, so each one must be looked
    // up in the same entry array.
    EXPECT_EQ(RendererScene::Get()->GetEntries()[dynamic.data[0]].node, &inFront->GetNode());
    EXPECT_NE(RendererScene::Get()->GetVisibility()[inFront->GetSceneIndex()] & SceneVisibility::SeenNow, 0);
    EXPECT_EQ(RendererScene::Get()->GetVisibility()[behind->GetSceneIndex()] & SceneVisibility::SeenNow, 0);
}

TEST_F(CameraCullingTest, DestroyingARecordFreesItsListsButNoBorrowedBuffer)
{
    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    // These arrays live on the stack outside the record's block, so they outlive both the record
    // and any job still reading them.
    RendererSceneEntry borrowed[2];
    borrowed[0].node = borrowed[1].node = &renderer->GetNode();
    AABB borrowedBounds[2] = {AABB(Vector3f(), Vector3f(1, 1, 1)), AABB(Vector3f(), Vector3f(1, 1, 1))};
    {
        // Scheduled and never waited for: the record's end waits and frees.
        CameraCullingResults results;
        // Built over existing memory, these arrays only borrow it. The record's destructor frees
        // the lists it allocated but must leave these two alone.
        results.terrainEntries = DynamicArray<RendererSceneEntry>(borrowed, 2, LabelTempShared);
        results.terrainBounds = DynamicArray<AABB>(borrowedBounds, 2, LabelTempShared);
        results.parameters.lists[CullingList::Terrain] = {borrowedBounds, borrowed, 2};
        results.parameters.lists[CullingList::Dynamic] = {RendererScene::Get()->GetBounds(),
                                                          RendererScene::Get()->GetEntries(),
                                                          int32_t(RendererScene::Get()->Count())};
        // Which renderers pass does not matter here, as the visible lists are never read; the
        // planes only let the jobs run.
        const Plane planes[6] = {};
        results.parameters.SetPlanes(CullingViewDescription(), ~0u, planes, 6);
        ASSERT_TRUE(results.AllocateVisibleLists());
        ScheduleSceneCullJobs(results);
        // Scheduling alone does not mark the record as culled.
        EXPECT_EQ(results.culled, 0);
    }
    // Reads the borrowed memory after the record is gone, to show that its contents were left as
    // they were.
    EXPECT_EQ(borrowed[1].node, &renderer->GetNode());
}

TEST_F(CameraCullingTest, PreparedNodesAreBuiltOnceAndOutliveTheRecordWhileAPassHoldsThem)
{
    MakePolyline({{0, 0, 10}, {1, 0, 10}});
    MakePolyline({{0, 1, 10}, {1, 1, 10}});
    // Lies behind the camera, so only the two renderers before it are visible and the queue below
    // gets two nodes.
    MakePolyline({{0, 0, -10}, {1, 0, -10}});
    Camera* camera = MakeEntityCamera();
    LightSharedData* lightData = CreateRefCounted<LightSharedData>(Label52);
    PreparedRenderNodes* held = nullptr;
    {
        CameraCullingResults results;
        ASSERT_TRUE(camera->Cull(results));
        ActiveLight* light = results.visibleLights.Push();
        *light = ActiveLight();
        // Storing the raw pointer takes no reference, so the Retain that follows gives the light
        // its own, which the record gives up when it is destroyed.
        light->sharedData = lightData;
        lightData->Retain();
        results.visibleLights.directionalCount = 1;
        PreparedRenderNodes* first = results.GetPreparedRenderNodes();
        ASSERT_NE(first, nullptr);
        // One node per visible renderer, however many passes ask.
        EXPECT_EQ(first->mainQueue.NodeCount(), 2u);
        EXPECT_EQ(results.GetPreparedRenderNodes(), first);
        EXPECT_EQ(first->mainQueue.NodeCount(), 2u);
        // The nodes' copy of the lights holds references of its own.
        ASSERT_EQ(first->visibleLights.Size(), 1u);
        EXPECT_EQ(first->visibleLights.directionalCount, 1);
        // Three holders: the test, the record's light and the copy inside the prepared nodes.
        EXPECT_EQ(lightData->RefCount(), 3);
        held = first;
        // The record has one reference to the prepared nodes and this adds a second, which keeps
        // them alive after the block.
        held->Retain();
        EXPECT_EQ(held->RefCount(), 2);
    }
    EXPECT_EQ(held->RefCount(), 1);
    // The record's light is gone, so the test and the prepared nodes' copy remain.
    EXPECT_EQ(lightData->RefCount(), 2);
    // Drops the last reference to the prepared nodes. Their copy of the lights goes with them,
    // which takes the light data from 2 to 1, the test's own reference.
    held->Release();
    EXPECT_EQ(lightData->RefCount(), 1);
    lightData->Release();
}

}  // namespace
