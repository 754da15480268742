// A humanoid rig on a real animation controller: the clip's humanoid pose is evaluated, retargeted
// and solved in the write stage's jobs, and the rig pose those steps compute reaches the scene,
// through the skeleton's transforms with the whole hierarchy and through the global matrices to
// the exposed transforms of an optimised one.

#include <gtest/gtest.h>

#include <cmath>

#include "core/memory/labelled_new.h"
#include "modules/animation/controller/anim_graph_node.h"
#include "modules/animation/controller/controller_graph_node.h"
#include "modules/animation/playback/playback_labels.h"
#include "tests/modules/animation/controller/humanoid_controller_fixture.h"

namespace {

using namespace HumanoidControllerTest;

class AnimationControllerHumanoidTest : public Fixture {};

TEST_F(AnimationControllerHumanoidTest, AHumanoidClipWritesTheBoneRotationsTheRetargetStepComputes)
{
    MakeWholeHierarchy();
    Bind(true);
    ASSERT_NE(controller->AsHumanoid(), nullptr);
    EXPECT_EQ(controller->GetBindingRoot(), nodes[0]);
    for (int32_t frame = 0; frame < 3; ++frame)
        RunFrame();
    const float t = ClipTime();
    ASSERT_GT(t, 0.0f);

    const ExpectedRigPose expected(Definition(), Clip(), t, false);
    for (const uint32_t node : {Hips, Spine, Head})
        ExpectRotation(*nodes[node], expected[node].rotation, NodePaths[node]);
    // The stand-in turns spine by a non-zero angle: the check above would pass on nothing.
    EXPECT_GT(std::fabs(nodes[Spine]->GetLocalRotation().x), 1e-3f);
    const Vector3f prop = nodes[Prop]->GetLocalPosition();
    EXPECT_EQ(prop.x, 0.5f) << "a node outside the humanoid is not written by the humanoid pose";

    // A rebind with the default values writes back the pose the transforms had when bound.
    controller->HardRebind(true);
    const Quaternionf spine = nodes[Spine]->GetLocalRotation();
    EXPECT_NEAR(spine.x, 0.0f, 1e-6f);
    EXPECT_NEAR(spine.w, 1.0f, 1e-6f);
}

TEST_F(AnimationControllerHumanoidTest, TheEvaluationsResultRunsThePerSidePassAndTheOptionHoldsTheLimbGoals)
{
    MakeWholeHierarchy();
    Bind(true);
    RunFrame();
    ControllerEvaluationSet& set = controller->GetMainSet();
    EXPECT_EQ(set.frame->evaluationResult, 1) << "the playing state's clip reports its flag";

    // A goal far from where the body left it, in one frame: held back only with the option.
    const float wanted = 3.0f;
    const struct {
        const char* name;
        uint8_t result;
        bool option;
        float weight;
        bool heldBack;
    } cases[] = {
        {"no result: no pass, the weights cleared", 0, false, 0.0f, false},
        {"the pass weights both limb goals", 1, false, 1.0f, false},
        {"the option without a result does nothing", 0, true, 0.0f, false},
        {"with the option the goals are held to the body's speed", 1, true, 1.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set.frame->evaluationResult = c.result;
        controller->SetHumanoidOption(c.option);
        ASSERT_EQ(controller->GetHumanoidOption(), c.option);
        HumanoidPose& target = *set.rigScratch->targetPose;
        for (HumanoidGoal& goal : target.goals) {
            goal.target = At(wanted, 0.0f, 0.0f);
            goal.positionWeight = goal.rotationWeight = 0.5f;
        }
        set.RetargetHumanoid(true);
        for (int32_t goal = 0; goal < 4; ++goal) {
            SCOPED_TRACE(goal);
            const bool limb = goal < 2;
            EXPECT_EQ(target.goals[goal].positionWeight, limb ? c.weight : 0.0f);
            EXPECT_EQ(target.goals[goal].rotationWeight, limb ? c.weight : 0.0f);
            const float x = target.goals[goal].target.position.x;
            if (limb && c.heldBack)
                EXPECT_LT(x, wanted - 1.0e-3f);
            else
                EXPECT_NEAR(x, wanted, 1.0e-5f);
        }
    }
}

// An output that places the root itself: the motion record's second transform, taken as the
// root's local transform when the output overrides root motion.
struct RootPlacingNode : AnimGraphNode {
    bool overrides = true;
    TrsTransform placed = TrsTransform::Identity();

    bool AnyInputFlagA() const override { return overrides; }
    void Evaluate(const EvaluationConstant&, const EvaluationInput&, AnimEvaluationTarget& target) override
    {
        if (target.output->motion != nullptr)
            target.output->motion->transformB = placed;
    }
};

class AnimationControllerRootOverrideTest : public Fixture {
protected:
    void TearDown() override
    {
        if (controller != nullptr)
            controller->BindOutput(nullptr, 0);
        if (node != nullptr)
            PlaybackSystem::Get()->RequestNodeDestroy(node);
        Fixture::TearDown();
    }
    RootPlacingNode* node = nullptr;
};

TEST_F(AnimationControllerRootOverrideTest, AnOutputThatOverridesRootMotionPlacesTheHumanoidsRoot)
{
    MakeWholeHierarchy();
    Bind(true);
    node = NewLabelled<RootPlacingNode>(PlaybackLabels::Records);
    node->placed = At(0.5f, 0.0f, 2.0f);
    const float half = std::sqrt(0.5f);
    node->placed.rotation = {0.0f, half, 0.0f, half};
    for (const bool overrides : {false, true}) {
        SCOPED_TRACE(overrides);
        nodes[0]->SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
        nodes[0]->SetLocalRotation(Quaternionf::Identity());
        node->overrides = overrides;
        controller->BindOutput(nullptr, 0);
        controller->BindOutput(node, 0);
        ASSERT_TRUE(controller->EnsureBound());
        ASSERT_NE(controller->GetMainSet().workspace.motion, nullptr) << "a humanoid has its motion record";
        controller->ManualUpdate(FrameDelta);
        const Vector3f position = nodes[0]->GetLocalPosition();
        const Quaternionf rotation = nodes[0]->GetLocalRotation();
        EXPECT_NEAR(position.x, overrides ? 0.5f : 0.0f, 1e-5f);
        EXPECT_NEAR(position.z, overrides ? 2.0f : 0.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(rotation.y), overrides ? half : 0.0f, 1e-5f);
        EXPECT_NEAR(controller->GetRootPosition().z, position.z, 1e-5f) << "the root follows the transform";
    }
}

TEST_F(AnimationControllerHumanoidTest, AnOptimisedHierarchyGetsThePoseThroughTheGlobalMatrices)
{
    MakeFlatHierarchy();
    Bind(false);
    ASSERT_NE(controller->AsHumanoid(), nullptr);
    for (int32_t frame = 0; frame < 3; ++frame)
        RunFrame();
    const float t = ClipTime();

    // The humanoid's bones from the steps, the prop from the rig's default pose; each exposed
    // transform takes its node's placement relative to the root node.
    ExpectedRigPose expected(Definition(), Clip(), t, true);
    SkeletonPose& pose = *expected.scratch->rigPose;
    pose[Prop] = (*Definition().defaultPose)[Prop];
    SkeletonPose* global = SkeletonPose::Create(*Definition().skeleton, expected.parts);
    SkeletonPose::LocalToGlobal(*Definition().skeleton, pose, *global);
    for (const uint32_t node : {Hips, Spine, Head, Prop}) {
        SCOPED_TRACE(NodePaths[node]);
        const TrsTransform& placed = (*global)[node];
        const Vector3f position = nodes[node]->GetLocalPosition();
        EXPECT_NEAR(position.x, placed.position.x, 1e-4f);
        EXPECT_NEAR(position.y, placed.position.y, 1e-4f);
        EXPECT_NEAR(position.z, placed.position.z, 1e-4f);
        ExpectRotation(*nodes[node], placed.rotation, NodePaths[node]);
    }
    EXPECT_GT(nodes[Head]->GetLocalPosition().y, 1.5f) << "the head sits two units up the body";
    EXPECT_NE(controller->GetMainSet().rigInput->flag & 0xFF00u, 0u) << "the written byte is set";
}

}  // namespace

namespace {

using namespace HumanoidControllerTest;

class AnimationControllerHumanoidWithoutSolverTest : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        GetHumanoidSolverSlots().poseToSkeleton = nullptr;
    }
};

TEST_F(AnimationControllerHumanoidWithoutSolverTest, TheBonesAreWrittenAsAGenericRigs)
{
    // The whole hierarchy keeps the bones' places; the optimised one takes the rig's default
    // pose for them. Neither gets a humanoid pose nothing computed.
    MakeWholeHierarchy();
    Bind(true);
    EXPECT_EQ(controller->AsHumanoid(), nullptr);
    for (int32_t frame = 0; frame < 3; ++frame)
        RunFrame();
    const Vector3f spine = nodes[Spine]->GetLocalPosition();
    EXPECT_EQ(spine.y, 1.0f);
    EXPECT_EQ(nodes[Spine]->GetLocalRotation().w, 1.0f);

    Transform* flatHead = AddChild(nodes[0], "head", Vector3f(9.0f, 9.0f, 9.0f));
    DestroyEntityHierarchy(nodes[Hips]->GetEntity());
    controller->SetTransformHierarchyMode(false);
    ASSERT_TRUE(controller->EnsureBound());
    RunFrame();
    const Vector3f head = flatHead->GetLocalPosition();
    EXPECT_NEAR(head.y, 3.0f, 1e-5f) << "three default unit steps up from the root";
    EXPECT_NEAR(head.x, 0.0f, 1e-5f);
}

}  // namespace
