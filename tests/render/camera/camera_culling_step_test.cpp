// The culling step with no worker thread and with four: the renderers that asked for the
// visibility message and the per-kind listener arrays in visible-list order, the light culling
// without lights, and which visible lights get shadowed-light records.

#include <gtest/gtest.h>

#include <vector>

#include "core/startup/global_callbacks.h"
#include "render/camera/camera_culling_step.h"
#include "render/lighting/light_shared_data.h"
#include "tests/render/pipeline/culling_test_support.h"

namespace {

// The listener is a plain function pointer with no user data, so what it hears goes into this
// file-level vector. It lives across tests, which is why TearDown empties it.
std::vector<const RendererNode*> heardKind3;

void HearKind3(RendererNode* const* nodes, int32_t count, Camera*, const Matrix4x4f*)
{
    // Appending keeps the order of calls as well as the order within one call, so an event raised
    // in several batches still compares as one sequence.
    heardKind3.insert(heardKind3.end(), nodes, nodes + count);
}

class CullingStepTest : public CullingJobsTest {
protected:
    // Runs after each test, including the ones that never registered the listener. Without it a
    // later test would start with nodes, or a listener, left over from an earlier one.
    void TearDown() override
    {
        GlobalCallbacks::Get().Unregister<GlobalList::RendererKind3Event>(&HearKind3);
        heardKind3.clear();
        CullingJobsTest::TearDown();
    }
};

// Compares whole sequences rather than sets, so notification slices finished by different workers
// must be joined in list order to pass.
TEST_P(CullingStepTest, ReceiversAndKindArraysFollowTheVisibleLists)
{
    GlobalCallbacks::Get().Register<GlobalList::RendererKind3Event>(&HearKind3);
    // Enough renderers for several notification slices; every box in view.
    TestRenderables lists[2];
    lists[0].Fill(*owner, 1300, 3);
    lists[1].Fill(*owner, 700, 7);
    std::vector<const RendererNode*> expectedReceivers;
    std::vector<const RendererNode*> expectedKind3;
    for (TestRenderables& renderables : lists) {
        for (size_t i = 0; i < renderables.entries.size(); ++i) {
            // With no box culled, the visible lists keep every entry, and the expected order can
            // be built by walking the input.
            renderables.bounds[i].center.x = 0.0f;
            if (i % 3 == 0) {
                // Indices 0, 3, 6 and so on ask for the message: 434 of the 1300 entries and 234
                // of the 700, so 668 receivers in all.
                renderables.entries[i].flags = RendererSceneEntry::WantsVisibilityMessage;
                expectedReceivers.push_back(renderables.entries[i].node);
            }
            if (renderables.entries[i].node->GetKind() == 3)
                expectedKind3.push_back(renderables.entries[i].node);
        }
    }
    CameraCullingResults results;
    SetBoxPlanes(results.parameters);
    // The static list takes the first set and the dynamic list the second, matching the loop
    // above; swapping them would break the expected order.
    results.parameters.lists[CullingList::Static] = lists[0].List();
    results.parameters.lists[CullingList::Dynamic] = lists[1].List();
    ASSERT_TRUE(results.AllocateVisibleLists());
    Camera* camera = MakeCamera();
    EXPECT_TRUE(RunCameraCulling(*camera, results));

    EXPECT_EQ(std::vector<const RendererNode*>(results.messageReceivers.begin(), results.messageReceivers.end()),
              expectedReceivers);
    EXPECT_EQ(std::vector<const RendererNode*>(results.perKindNodes[3].begin(), results.perKindNodes[3].end()),
              expectedKind3);
    // The listener must hear the same nodes, in the same order, as the array the step collected.
    EXPECT_EQ(heardKind3, expectedKind3);
    // Kind 7 has no listener: nobody collects it.
    EXPECT_TRUE(results.perKindNodes[7].Empty());
}

// Same setup as above, but with no listener registered and no entry flagged by the test.
TEST_P(CullingStepTest, NoListenerAndNoRequestCollectNothing)
{
    TestRenderables renderables;
    renderables.Fill(*owner, 900, 3);
    CameraCullingResults results;
    SetBoxPlanes(results.parameters);
    results.parameters.lists[CullingList::Dynamic] = renderables.List();
    ASSERT_TRUE(results.AllocateVisibleLists());
    EXPECT_TRUE(RunCameraCulling(*MakeCamera(), results));
    // Shows that renderers did pass the cull; otherwise the empty arrays below would prove
    // nothing.
    EXPECT_GT(results.visibleLists[CullingList::Dynamic].size, 0);
    EXPECT_TRUE(results.messageReceivers.Empty());
    for (const DynamicArray<RendererNode*>& nodes : results.perKindNodes)
        EXPECT_TRUE(nodes.Empty());
    EXPECT_TRUE(heardKind3.empty());
}

TEST_P(CullingStepTest, WithoutLightsOrLightListenersTheLightBytesAreCleared)
{
    CameraCullingResults results;
    SetBoxPlanes(results.parameters);
    results.parameters.cullLights = 1;
    // Both bytes start at 1, so reading 0 afterwards shows that the step cleared them and did not
    // merely leave them alone.
    results.visibleLights.hasMainLight = 1;
    results.visibleLights.directionalShadows = 1;
    ASSERT_TRUE(results.AllocateVisibleLists());
    EXPECT_TRUE(RunCameraCulling(*MakeCamera(), results));
    EXPECT_EQ(results.visibleLights.hasMainLight, 0);
    EXPECT_EQ(results.visibleLights.directionalShadows, 0);
    EXPECT_EQ(results.visibleLights.Size(), 0u);
    EXPECT_EQ(results.shadowedLights.Size(), 0u);
}

TEST_P(CullingStepTest, OnlyLightsInViewThatWantShadowsAndHaveAShadowTypeGetRecords)
{
    // One light's inputs and whether it should get a record: it must be in view, want shadows and
    // have a nonzero shadow type.
    struct Case {
        uint8_t inView;
        uint8_t wantsShadows;
        int32_t shadowType;
        bool record;
    };
    const Case cases[] = {
        {1, 1, 1, true}, {1, 1, 2, true}, {1, 1, 0, false}, {0, 1, 1, false}, {1, 0, 2, false}, {1, 1, 1, true},
    };
    CameraCullingResults results;
    for (const Case& c : cases) {
        ActiveLight* light = results.visibleLights.Push();
        ASSERT_NE(light, nullptr);
        *light = ActiveLight();
        light->sharedData = CreateRefCounted<LightSharedData>(Label52);
        light->sharedData->shadows.shadowType = c.shadowType;
        light->onScreen = c.inView;
        light->shadowCandidate = c.wantsShadows;
        // A starting slot that is neither -1 nor a valid record index here, so a refused light
        // passes only if its slot is really reset.
        light->slot = 7;
    }
    AddShadowedLightRecords(results, 0, int32_t(std::size(cases)));

    // Counts accepted lights. Lights 0, 1 and 5 are accepted and take slots 0, 1 and 2, so light 5
    // has slot 2 and record 2 points back to light 5.
    int32_t next = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const ActiveLight& light = results.visibleLights[uint32_t(i)];
        if (!cases[i].record) {
            EXPECT_EQ(light.slot, -1) << "light " << i;
            continue;
        }
        ASSERT_EQ(light.slot, next) << "light " << i;
        EXPECT_EQ(results.shadowedLights[uint32_t(next)].lightIndex, int32_t(i));
        EXPECT_EQ(results.shadowedLights[uint32_t(next)].visibilityQuery, nullptr);
        ++next;
    }
    EXPECT_EQ(results.shadowedLights.Size(), uint32_t(next));
}

TEST_P(CullingStepTest, APathWithoutPerLightWorkGivesLocalLightsNoRecords)
{
    CameraCullingResults results;
    for (int32_t i = 0; i < 2; ++i) {
        ActiveLight* light = results.visibleLights.Push();
        *light = ActiveLight();
        light->sharedData = CreateRefCounted<LightSharedData>(Label52);
        light->sharedData->shadows.shadowType = 1;
        light->onScreen = 1;
        light->shadowCandidate = 1;
    }
    results.visibleLights.visibleSpotCount = 2;
    // The same two lights are offered twice and only the path changes: path 0 adds nothing, path 1
    // adds a record for each.
    results.parameters.renderingPath = 0;
    AddLocalShadowedLightRecords(results);
    EXPECT_EQ(results.shadowedLights.Size(), 0u);
    results.parameters.renderingPath = 1;
    AddLocalShadowedLightRecords(results);
    EXPECT_EQ(results.shadowedLights.Size(), 2u);
}

// Each test above runs once with 0 and once with 4, and its expectations must hold for both.
INSTANTIATE_TEST_SUITE_P(Workers, CullingStepTest, ::testing::Values(0, 4));

}  // namespace
