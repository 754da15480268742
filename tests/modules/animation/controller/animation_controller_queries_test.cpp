// The animation controller's layer and state queries: the not-ready answers without an output
// or without controller nodes, queries answered by the first controller node and requests
// given to every one, and cross-fades that an output driven by another graph ignores.

#include "modules/animation/controller/animation_controller.h"

#include <gtest/gtest.h>

#include "core/memory/labelled_new.h"
#include "modules/animation/controller/mixer_node.h"
#include "modules/animation/playback/playback_labels.h"
#include "modules/animation/runtime/animation_constants.h"
#include "tests/modules/animation/controller/bound_controller_fixture.h"
#include "tests/support/report_capture.h"

namespace {

using namespace BoundControllerTest;

// States are looked up by the CRC-32 of their name, so this one value serves both as the id
// planted in the definition and as the argument of each query.
const uint32_t Idle = Crc32OfCString("Idle");

// Leaves the controller without an asset or output after SetUp, so that each test chooses what it
// plays: nothing, the asset itself, or the mixer from PlayTwoNodes.
class AnimationControllerQueriesTest : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // Gives the definition's state a known id before a test hands the asset to a controller or
        // node; HasState and the cross-fades below rely on it.
        definition->stateMachines[0]->states[0]->idA = Idle;
    }
    void TearDown() override
    {
        // A null mixer means the test never called PlayTwoNodes. Otherwise the mixer and both
        // inputs are each requested for destruction, ahead of the base fixture's teardown.
        if (mixer != nullptr) {
            PlaybackSystem::Get()->RequestNodeDestroy(mixer);
            for (ControllerGraphNode* node : nodes)
                PlaybackSystem::Get()->RequestNodeDestroy(node);
        }
        Fixture::TearDown();
    }
    // The controller's output becomes a mixer over two controller nodes of the asset.
    void PlayTwoNodes()
    {
        mixer = NewLabelled<MixerNode>(PlaybackLabels::Records);
        for (ControllerGraphNode*& node : nodes) {
            node = NewLabelled<ControllerGraphNode>(PlaybackLabels::Records);
            node->SetController(asset);
            // Both nodes connect with the same arguments; the count of two asserted below shows
            // that the second did not replace the first.
            ASSERT_TRUE(AnimGraphNode::ConnectInput(node, mixer, 0, -1));
        }
        controller->BindOutput(mixer, 0);
        ASSERT_EQ(controller->GetControllerNodes().Size(), 2u);
    }

    MixerNode* mixer = nullptr;
    ControllerGraphNode* nodes[2] = {nullptr, nullptr};
};

TEST_F(AnimationControllerQueriesTest, WithoutAValidOutputEveryQueryGivesItsNotReadyAnswer)
{
    ReportCapture reports;
    StateInfoBlock state;
    ControllerGraphNode::TransitionInfo transition;
    DynamicArray<ControllerGraphNode::ClipInfo> clips(Label68);
    EXPECT_EQ(controller->GetLayerCount(), 0);
    EXPECT_EQ(controller->GetLayerIndex("Base"), -1);
    EXPECT_TRUE(controller->GetLayerName(0).empty());
    EXPECT_EQ(controller->GetLayerWeight(0), AnimationConstants::InvalidTime);
    EXPECT_FALSE(controller->IsInTransition(0));
    EXPECT_FALSE(controller->GetStateInfo(0, 0, state));
    EXPECT_FALSE(controller->GetTransitionInfo(0, transition));
    EXPECT_EQ(controller->GetClipInfoCount(0, false), 0);
    EXPECT_FALSE(controller->GetClipInfos(0, false, clips));
    EXPECT_FALSE(controller->HasState(0, Idle));
    EXPECT_TRUE(controller->ResolveHash(Idle).empty());
    // The two requests return nothing to check, so the checks after them cover their effect: no
    // output gets bound and no report is raised.
    controller->SetLayerWeight(0, 0.5f);
    controller->CrossFadeFixed(0, Idle, 0.0f, 0.25f, 0.0f);
    EXPECT_FALSE(controller->GetOutput().IsValid()) << "queries never bind";
    EXPECT_EQ(reports.Count(), 0u) << "not ready is no fault";
}

TEST_F(AnimationControllerQueriesTest, TheOwnGraphNodeAnswersAndTakesRequests)
{
    controller->SetController(asset);
    ASSERT_NE(controller->GetGraphNode(), nullptr);
    EXPECT_EQ(controller->GetLayerCount(), 1);
    EXPECT_TRUE(controller->HasState(0, Idle));
    controller->SetLayerWeight(0, 0.25f);
    EXPECT_EQ(controller->GetLayerWeight(0), 0.25f);

    // The three times differ, so finding 0.2 in the request's duration shows that it came from the
    // fourth argument. No frame runs in between, so the request is read as it was stored.
    controller->CrossFadeFixed(0, Idle, 0.5f, 0.2f, 0.1f);
    const PlayRequest* request = controller->GetGraphNode()->GetPlayRequest(0);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->stateId, Idle);
    EXPECT_EQ(request->fixedTime, 1);
    EXPECT_EQ(request->duration, 0.2f);
}

TEST_F(AnimationControllerQueriesTest, AnOutputOfTwoControllerNodesSetsBothAndReadsTheFirst)
{
    PlayTwoNodes();
    controller->SetLayerWeight(0, 0.75f);
    for (ControllerGraphNode* node : nodes)
        EXPECT_EQ(node->GetLayerWeight(0), 0.75f);
    // Changing only the second node makes the two disagree, 0.75 against 0.5; an answer taken from
    // the last node or averaged to 0.625 would fail.
    nodes[1]->SetLayerWeight(0, 0.5f);
    EXPECT_EQ(controller->GetLayerWeight(0), 0.75f) << "the first node answers";
}

TEST_F(AnimationControllerQueriesTest, CrossFadesOfAnOutputAnotherGraphDrivesDoNothing)
{
    PlayTwoNodes();
    // The asset sits on the two nodes, while the controller itself has none.
    ASSERT_EQ(controller->GetControllerAsset(), nullptr) << "the other graph took the output";
    controller->CrossFadeFixed(0, Idle, 0.0f, 0.25f, 0.0f);
    controller->CrossFadeNormalized(0, Idle, 0.0f, 0.25f, 0.0f);
    for (ControllerGraphNode* node : nodes)
        EXPECT_EQ(node->GetPlayRequest(0)->stateId, 0u);
    // Finding Idle here rules out an unknown state as the reason why the cross-fades left stateId
    // at 0.
    EXPECT_TRUE(controller->HasState(0, Idle)) << "queries still reach the nodes";
}

}  // namespace
