// Root motion and target matching of a humanoid whose own unit is not the scene's: the clip's
// motion, the matched body part and the pivot are in the humanoid's unit, and the controller
// scales them into the scene's before it moves the root or reports them. Each case runs the
// same frames twice from a fresh binding, once free and once matching, so that the matched
// root can be checked against where the free run put the root and the body part.

#include <gtest/gtest.h>

#include <cmath>

#include "modules/animation/controller/controller_graph_node.h"
#include "modules/animation/controller/target_matching.h"
#include "tests/modules/animation/controller/humanoid_controller_fixture.h"

namespace {

using namespace HumanoidControllerTest;

constexpr float HumanScale = 2.0f;
constexpr float Tolerance = 1.0e-4f;
// The match: the body reaches MatchPosition at normalised time MatchEnd of the first state.
constexpr int32_t MatchedPart = TargetMatching::BodyPart;
constexpr float MatchEnd = 0.5f;
const Vector3f MatchPosition(1.0f, 2.5f, 3.0f);

// The vector part of a three- or four-lane record.
template <class Slot>
Vector3f ToVector(const Slot& slot)
{
    return Vector3f(slot.x, slot.y, slot.z);
}
Quaternionf ToRotation(const BlobFields::Float4Slot& slot) { return Quaternionf(slot.x, slot.y, slot.z, slot.w); }

::testing::AssertionResult Near(const Vector3f& actual, const Vector3f& expected)
{
    if (std::fabs(actual.x - expected.x) <= Tolerance && std::fabs(actual.y - expected.y) <= Tolerance &&
        std::fabs(actual.z - expected.z) <= Tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

class AnimationControllerHumanoidMatchingTest : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        RigNameTable table;
        rig->SetDefinition(*BuildRig(parts, HumanScale), table);
        MakeWholeHierarchy();
        Bind(true);
        controller->SetApplyRootMotion(true);
        ASSERT_TRUE(controller->EnsureBound());
    }
    // A new binding at the start of the first state, with the character back at the origin,
    // then two frames into the state.
    void Restart()
    {
        controller->SetController(nullptr);
        nodes[0]->SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
        nodes[0]->SetLocalRotation(Quaternionf::Identity());
        for (uint32_t node = Hips; node <= Head; ++node)
            nodes[node]->SetLocalRotation(Quaternionf::Identity());
        controller->SetController(asset);
        ASSERT_TRUE(controller->EnsureBound());
        ASSERT_NE(controller->GetMainSet().workspace.motion, nullptr);
        RunFrame();
        RunFrame();
    }
    void StartMatch()
    {
        MatchTargetWeightMask mask;
        controller->StartTargetMatch(MatchPosition, Quaternionf::Identity(), MatchedPart, mask, 0.0f, MatchEnd);
        ASSERT_TRUE(controller->IsTargetMatchActive());
    }
    StateInfoBlock State()
    {
        StateInfoBlock state;
        EXPECT_TRUE(controller->GetGraphNode()->GetStateInfoByKind(0, 0, state));
        return state;
    }
};

TEST_F(AnimationControllerHumanoidMatchingTest, TheMotionThePivotAndTheTargetAreInTheScenesUnit)
{
    Restart();
    controller->SetTarget(MatchedPart, MatchEnd);
    const BlobFields::Float3Slot pivot{0.3f, 0.0f, -0.2f, 0.0f};
    controller->GetMainSet().goalState.pivot = pivot;
    const Quaternionf before = controller->GetRootRotation();
    RunFrame();

    const RootMotionRecord& motion = *controller->GetMainSet().workspace.motion;
    const Vector3f linear = ToVector(motion.linearVelocity);
    ASSERT_GT(Magnitude(linear), 0.1f) << "the clip walks its root";
    EXPECT_TRUE(Near(controller->GetVelocity(), Quaternionf::RotateVector(before, linear * HumanScale)));
    EXPECT_TRUE(Near(controller->GetDeltaPosition(),
                     Quaternionf::RotateVector(before, linear * (motion.timeStep * HumanScale))));

    const Vector3f root = controller->GetRootPosition();
    const Quaternionf rotation = controller->GetRootRotation();
    EXPECT_TRUE(Near(controller->GetPivotPosition(),
                     root + Quaternionf::RotateVector(rotation, ToVector(pivot) * HumanScale)));
    const Vector3f part = ToVector(motion.finalTransform.position);
    ASSERT_GT(Magnitude(part), 0.5f) << "the body stands above the root";
    EXPECT_TRUE(Near(controller->GetTargetPosition(), root + Quaternionf::RotateVector(rotation, part * HumanScale)));
}

TEST_F(AnimationControllerHumanoidMatchingTest, AMatchCorrectsTheScaledMotionTowardTheScaledPartAndSnapsOntoIt)
{
    // The free run: where this frame's motion puts the root, and the body part with it.
    Restart();
    controller->SetTarget(MatchedPart, MatchEnd);
    RunFrame();
    const Vector3f freeRoot = controller->GetRootPosition();
    const Quaternionf freeRotation = controller->GetRootRotation();
    const Vector3f freePart = controller->GetTargetPosition();

    // The same frames matching: the frame takes its share of the way from there.
    Restart();
    StartMatch();
    RunFrame();
    const StateInfoBlock state = State();
    const float ratio = TargetMatching::StepRatio(state.normalizedTime, FrameDelta, state.length, MatchEnd);
    ASSERT_GT(ratio, 0.1f);
    ASSERT_LT(ratio, 0.9f);
    EXPECT_TRUE(Near(controller->GetRootPosition(), freeRoot + (MatchPosition - freePart) * ratio));
    EXPECT_NEAR(std::fabs(Dot(controller->GetRootRotation(), freeRotation)), 1.0f, 1.0e-6f)
        << "a match without rotation weight leaves the turn";
    ASSERT_TRUE(controller->IsTargetMatchActive());

    // A completed match snaps the posed body onto the target in the next evaluation.
    controller->StopTargetMatch(true);
    controller->GetGraph()->Advance(FrameDelta);
    PlaybackSystem::Get()->RunStage(controller->GetEvaluateStage());
    const ControllerEvaluationSet& set = controller->GetMainSet();
    const TrsTransform& root = set.rigInput->transforms[0];
    const Vector3f body = ToVector(set.rigScratch->targetPose->root.position);
    EXPECT_TRUE(Near(ToVector(root.position) +
                         Quaternionf::RotateVector(Normalize(ToRotation(root.rotation)), body * HumanScale),
                     MatchPosition));
    EXPECT_FALSE(controller->IsTargetMatchActive());
    PlaybackSystem::Get()->RunStage(controller->GetWriteStage());
}

}  // namespace
