// The humanoid accessors of the animation controller on the three-node humanoid of the
// humanoid controller fixture, with body bones 0, 7 and 8 mapped to its hips, spine and head,
// and the answers of a controller that is not humanoid.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "modules/animation/rig/human_index.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/runtime/human_tables.h"
#include "modules/animation/runtime/humanoid_pose.h"
#include "modules/animation/runtime/rig_workspaces.h"
#include "tests/modules/animation/controller/bound_controller_fixture.h"
#include "tests/modules/animation/controller/humanoid_controller_fixture.h"
#include "tests/modules/animation/test_humanoid.h"

namespace {

using namespace HumanoidControllerTest;

constexpr float Tolerance = 1.0e-5f;
// The goal accessors accept indices from 0 up to, but not including, HumanTables::GoalCount.
constexpr int32_t OutOfRangeGoal = 4;

// A quaternion and its negation describe the same rotation, so the components are not compared
// directly. For unit quaternions the dot product is 1 or -1 when the rotations agree: (0, 0, 0, 1)
// and (0, 0, 0, -1) give -1, and the absolute value makes that a match. Both arguments must be
// normalised, or the result says nothing.
void ExpectSameRotation(const Quaternionf& actual, const Quaternionf& expected)
{
    EXPECT_NEAR(std::fabs(Dot(actual, expected)), 1.0f, Tolerance);
}

// Binds a controller to a small humanoid rig and checks its accessors from both ends. Values go in
// through the setters and are read back through the getters, or straight from the bound set's pose
// where the stored form differs from the public one. Goals, body and look-at live in the target
// pose, while bone rotations go to the local pose.
class AnimationControllerHumanoidAccessorsTest : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // The rig hands out its definition as const. The test edits it in place, and does so
        // before Bind(), so the controller binds with the bone mapping already there.
        HumanoidDescription& human = *const_cast<RigDefinition*>(rig->GetDefinition())->human;
        // The index is the human bone and the value is the rig node: bone 7 maps to node 1, for
        // example. Bones not set here count as unmapped, which later tests rely on for bone 5.
        human.boneIndex[0] = 0;
        human.boneIndex[7] = 1;
        human.boneIndex[8] = 2;
        MakeWholeHierarchy();
        Bind(true);
    }
    // A reference into the bound set, not a copy, so it shows what a setter has just written. It
    // must be fetched again after a rebind.
    HumanoidPose& Pose() { return *controller->GetMainSet().rigScratch->targetPose; }
};

TEST_F(AnimationControllerHumanoidAccessorsTest, AGoalReadsBackWhatWasWrittenAndStoresItsOffset)
{
    // Normalised because the given components have a squared length of 0.9, and
    // ExpectSameRotation() needs unit quaternions.
    const Quaternionf turned = Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f));
    for (int32_t goal = 0; goal < HumanTables::GoalCount; ++goal) {
        SCOPED_TRACE(goal);
        controller->SetGoalRotation(goal, turned);
        ExpectSameRotation(controller->GetGoalRotation(goal), turned);
        const BlobFields::Float4Slot offset = HumanTables::GoalRotationOffset(goal);
        // The pose does not hold the rotation as given but the rotation multiplied on the right by
        // the goal's own offset. The getter has to undo this, so a round trip alone would not
        // notice if the offset were missing on both sides. Hence the look at the stored value.
        const BlobFields::Float4Slot& stored = Pose().goals[goal].target.rotation;
        ExpectSameRotation(Quaternionf(stored.x, stored.y, stored.z, stored.w),
                           Normalize(turned * Quaternionf(offset.x, offset.y, offset.z, offset.w)));

        // The goal's index is part of the position, so a value written to the wrong goal would be
        // caught. The weights are exact in binary floating point, which allows comparing them
        // without a tolerance.
        controller->SetGoalPosition(goal, Vector3f(1.0f, 2.0f, float(goal)));
        controller->SetGoalPositionWeight(goal, 0.25f);
        controller->SetGoalRotationWeight(goal, 0.5f);
        controller->SetHintPosition(goal, Vector3f(0.0f, float(goal), 3.0f));
        controller->SetHintWeight(goal, 0.75f);
        EXPECT_EQ(controller->GetGoalPosition(goal).z, float(goal));
        EXPECT_EQ(controller->GetGoalPositionWeight(goal), 0.25f);
        EXPECT_EQ(controller->GetGoalRotationWeight(goal), 0.5f);
        EXPECT_EQ(controller->GetHintPosition(goal).y, float(goal));
        EXPECT_EQ(controller->GetHintWeight(goal), 0.75f);
    }
}

TEST_F(AnimationControllerHumanoidAccessorsTest, GoalFourIsIgnoredBySettersAndReadAsTheDefault)
{
    // The whole pose is copied first and compared byte for byte afterwards. This also catches a
    // write that went past the goals into a neighbouring member, which reading the goals back
    // would miss.
    const HumanoidPose before = Pose();
    controller->SetGoalPosition(OutOfRangeGoal, Vector3f(1.0f, 1.0f, 1.0f));
    controller->SetGoalRotation(OutOfRangeGoal, Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    controller->SetGoalPositionWeight(OutOfRangeGoal, 1.0f);
    controller->SetGoalRotationWeight(OutOfRangeGoal, 1.0f);
    controller->SetHintPosition(OutOfRangeGoal, Vector3f(1.0f, 1.0f, 1.0f));
    controller->SetHintWeight(OutOfRangeGoal, 1.0f);
    // The lower bound is checked as well: a negative index must be ignored just like one that is
    // too large.
    controller->SetGoalPosition(-1, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(std::memcmp(&before, &Pose(), sizeof(HumanoidPose)), 0);

    // Out-of-range reads give neutral values: zero vectors, the identity rotation and zero
    // weights.
    EXPECT_EQ(controller->GetGoalPosition(OutOfRangeGoal), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(controller->GetGoalRotation(OutOfRangeGoal), Quaternionf::Identity());
    EXPECT_EQ(controller->GetGoalPositionWeight(OutOfRangeGoal), 0.0f);
    EXPECT_EQ(controller->GetGoalRotationWeight(OutOfRangeGoal), 0.0f);
    EXPECT_EQ(controller->GetHintPosition(OutOfRangeGoal), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(controller->GetHintWeight(OutOfRangeGoal), 0.0f);
}

TEST_F(AnimationControllerHumanoidAccessorsTest, TheBodyAndTheLookAtGoToThePose)
{
    controller->SetBodyPosition(Vector3f(0.0f, 1.5f, 2.0f));
    EXPECT_EQ(controller->GetBodyPosition(), Vector3f(0.0f, 1.5f, 2.0f));
    // The input has length 2 on purpose, so the normalising shows: (0, 2, 0, 0) comes back as (0,
    // 1, 0, 0).
    controller->SetBodyRotation(Quaternionf(0.0f, 2.0f, 0.0f, 0.0f));
    // Filled with values that cannot be the answer, so a getter that left its output alone would
    // fail the check.
    Quaternionf body(9.0f, 9.0f, 9.0f, 9.0f);
    controller->GetBodyRotation(body);
    EXPECT_EQ(body, Quaternionf(0.0f, 1.0f, 0.0f, 0.0f)) << "read back normalised";

    controller->SetLookAtPosition(Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(Pose().lookAtPosition.x, 4.0f);
    // The stored order differs from the argument order. The last argument, 0.3, lands unscaled in
    // x. The first, 0.5, appears in y and z, where the matching arguments are 1.0, and the 0.0
    // ends up in w.
    controller->SetLookAtWeights(0.5f, 1.0f, 1.0f, 0.0f, 0.3f);
    const BlobFields::Float4Slot& weights = Pose().lookAtWeights;
    EXPECT_EQ((std::array<float, 4>{weights.x, weights.y, weights.z, weights.w}),
              (std::array<float, 4>{0.3f, 0.5f, 0.5f, 0.0f}));
}

TEST_F(AnimationControllerHumanoidAccessorsTest, BonesMapThroughTheRigToTheirTransforms)
{
    EXPECT_EQ(controller->GetHumanBoneTransform(0), nodes[Hips]);
    EXPECT_EQ(controller->GetHumanBoneTransform(7), nodes[Spine]);
    EXPECT_EQ(controller->GetHumanBoneTransform(8), nodes[Head]);
    EXPECT_EQ(controller->GetHumanBoneTransform(5), nullptr) << "not mapped";
    // The first index past the body bones and a negative one both give null, the same answer as an
    // unmapped bone.
    EXPECT_EQ(controller->GetHumanBoneTransform(HumanTables::BodyBoneCount), nullptr);
    EXPECT_EQ(controller->GetHumanBoneTransform(-1), nullptr);

    EXPECT_TRUE(controller->IsTransformControlled(nodes[Spine]));
    EXPECT_FALSE(controller->IsTransformControlled(nullptr));

    // This quaternion already has unit length (0.36 + 0.64 = 1), so it can be compared exactly
    // with the stored one.
    const Quaternionf turned(0.0f, 0.0f, 0.6f, 0.8f);
    controller->SetHumanBoneRotation(7, turned);
    // Bone 7 maps to node 1, so the rotation shows up in the local pose at index 1: the pose is
    // indexed by node and not by human bone.
    const BlobFields::Float4Slot& spine = controller->GetMainSet().humanPoses->localPose->transforms[1].rotation;
    EXPECT_EQ(Quaternionf(spine.x, spine.y, spine.z, spine.w), turned);
    controller->SetHumanBoneRotation(5, Quaternionf(1.0f, 0.0f, 0.0f, 0.0f));  // unmapped: nothing, no fault
}

TEST_F(AnimationControllerHumanoidAccessorsTest, HandBonesMapThroughTheirHandsToTheirTransforms)
{
    // The rig again with hands: the first hand's third bone on the head's node, the second
    // hand's sixth on the spine's. The hands point into the definition's own storage.
    BlobTest::BumpAllocator built{1 << 16};
    RigDefinition* definition = BuildRig(built);
    HumanoidDescription& human = *definition->human;
    human.boneIndex[0] = 0;
    human.boneIndex[7] = 1;
    human.boneIndex[8] = 2;
    HandDescription* hands[2] = {};
    // The hands come from the same allocator as the definition, because the definition's links to
    // them must be able to reach them. Set() reports whether that worked, which is why its result
    // is asserted below.
    for (HandDescription*& hand : hands)
        hand = new (built.Allocate(sizeof(HandDescription), alignof(HandDescription))) HandDescription();
    // Indexed by the bone within the hand, with the rig node as the value: bone 2 of the first
    // hand is on node 2, bone 5 of the second on node 1.
    hands[0]->boneIndex[2] = 2;
    hands[1]->boneIndex[5] = 1;
    ASSERT_TRUE(human.firstHand.Set(hands[0]));
    ASSERT_TRUE(human.secondHand.Set(hands[1]));
    human.flagA = human.flagB = 1;
    RigNameTable table;
    rig->SetDefinition(*definition, table);
    // The controller already uses this rig object, so the rig is removed and set again to make the
    // controller take up the new definition.
    controller->SetHumanoidRig(nullptr);
    controller->SetHumanoidRig(rig);
    ASSERT_TRUE(controller->EnsureBound());

    // Hand bones share one index range with the body bones. FirstHandBone + 2 selects the first
    // hand's entry 2, which holds node 2, the head.
    EXPECT_EQ(controller->GetHumanBoneTransform(HumanIndex::FirstHandBone + 2), nodes[Head]);
    EXPECT_EQ(controller->GetHumanBoneTransform(HumanIndex::SecondHandBone + 5), nodes[Spine]);
    // Entry 5 is mapped in the second hand but not in the first, so this fails if the two hands
    // are mixed up.
    EXPECT_EQ(controller->GetHumanBoneTransform(HumanIndex::FirstHandBone + 5), nullptr) << "not mapped";
    EXPECT_EQ(controller->GetHumanBoneTransform(HumanIndex::BoneCount), nullptr);

    const Quaternionf turned(0.6f, 0.0f, 0.0f, 0.8f);
    controller->SetHumanBoneRotation(HumanIndex::FirstHandBone + 2, turned);
    const BlobFields::Float4Slot& head = controller->GetMainSet().humanPoses->localPose->transforms[2].rotation;
    EXPECT_EQ(Quaternionf(head.x, head.y, head.z, head.w), turned);

    // The hand is removed without a rebind, and the next lookup already returns null: the
    // controller reads the rig's definition at the time of the call.
    const_cast<RigDefinition*>(rig->GetDefinition())->human->secondHand.SetNull();
    EXPECT_EQ(controller->GetHumanBoneTransform(HumanIndex::SecondHandBone + 5), nullptr) << "a rig without the hand";
}

// The base pose setting, the humanoid option and the weight are each read back after being set.
// The scale has no setter here and is compared with the rig definition's own value.
TEST_F(AnimationControllerHumanoidAccessorsTest, TheRigAndTheInputSettingsAnswerForAHumanoid)
{
    EXPECT_TRUE(controller->HasValidRig());
    EXPECT_TRUE(controller->IsHumanoidRig());
    EXPECT_EQ(controller->GetHumanScale(), Definition().human->scale);
    EXPECT_FALSE(controller->GetNoBasePose());
    controller->SetNoBasePose(true);
    EXPECT_TRUE(controller->GetNoBasePose());
    controller->SetHumanoidOption(true);
    EXPECT_TRUE(controller->GetHumanoidOption());
    EXPECT_EQ(controller->GetHumanoidWeight(), 1.0f);
    controller->SetHumanoidWeight(0.25f);
    EXPECT_EQ(controller->GetHumanoidWeight(), 0.25f);
}

// A generic controller: no humanoid records.
class AnimationControllerGenericAccessorsTest : public BoundControllerTest::Fixture {};

// The set is bound and initialised but has no humanoid pose. Humanoid setters must then do nothing
// and getters must return defaults. The default for the human scale is 1.0, which changes nothing
// when multiplied, whereas lengths and the humanoid weight default to 0.
TEST_F(AnimationControllerGenericAccessorsTest, ANonHumanoidAnswersDefaultsAndLeavesTheCallersRotation)
{
    controller->SetController(asset);
    ASSERT_TRUE(controller->EnsureBound());
    controller->SetBodyPosition(Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(controller->GetBodyPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    // GetBodyRotation() writes to its argument only when there is a humanoid pose, so the caller's
    // value has to survive. It is not the identity, so a default written over it would be noticed.
    const Quaternionf callers(0.0f, 0.6f, 0.0f, 0.8f);
    Quaternionf rotation = callers;
    controller->GetBodyRotation(rotation);
    EXPECT_EQ(rotation, callers);
    EXPECT_EQ(controller->GetGoalRotation(0), Quaternionf::Identity());
    EXPECT_EQ(controller->GetHumanBoneTransform(0), nullptr);
    controller->SetLookAtWeights(0.5f, 1.0f, 1.0f, 0.0f, 0.3f);
    EXPECT_FALSE(controller->HasValidRig());
    EXPECT_FALSE(controller->IsHumanoidRig());
    EXPECT_FALSE(controller->RigHasRootNode());
    EXPECT_EQ(controller->GetHumanScale(), 1.0f);
    EXPECT_EQ(controller->GetSideBoneLength(1), 0.0f);
    EXPECT_EQ(controller->GetHumanoidWeight(), 0.0f);
    controller->SetNoBasePose(true);
    EXPECT_TRUE(controller->GetNoBasePose()) << "an initialised set suffices";
}

// The 24-bone test humanoid without its optional bones, rigged by the rig builder, with a
// controller on its character root.
class AnimationControllerTestHumanoidTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RenderTestLibrary(), TestHumanoid::AnimationLibrary()};
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        hierarchy = TestHumanoid::MakeHierarchy(TestHumanoid::Options{TestHumanoid::RequiredBones(), false});
        rig = static_cast<RigAsset*>(ProduceObject(&RigAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        // The build has succeeded only if the returned value is empty.
        ASSERT_TRUE(TestHumanoid::BuildRig(*rig, hierarchy, TestHumanoid::MakeSetup(hierarchy)).empty());
        Entity::AddComponentsByName(hierarchy.root, {"AnimationController"});
        controller = static_cast<AnimationController*>(
            hierarchy.root->QueryComponentByTypeRange(AnimationController::typeRecord));
        controller->SetHumanoidRig(rig);
        // No controller asset is set and EnsureBound() is not called: setting a humanoid rig is
        // enough to initialise the main set.
        ASSERT_TRUE(controller->GetMainSet().IsInitialised());
    }
    void TearDown() override { startup.Stop(); }

    EngineTestStartup startup;
    TestHumanoid::Hierarchy hierarchy;
    RigAsset* rig = nullptr;
    AnimationController* controller = nullptr;
};

TEST_F(AnimationControllerTestHumanoidTest, EveryMappedBoneFindsItsTransformAndALeftOutOneNone)
{
    for (int32_t bone = 0; bone < TestHumanoid::BoneCount; ++bone) {
        SCOPED_TRACE(HumanTables::BodyBoneName(bone));
        // A left-out bone has a null entry in the hierarchy, so this one comparison covers both
        // mapped and missing bones.
        EXPECT_EQ(controller->GetHumanBoneTransform(bone), hierarchy.bones[bone]);
    }
    // Makes sure that the loop really met a missing bone. With every bone present, it would prove
    // nothing about that case.
    ASSERT_EQ(hierarchy.bones[HumanTables::BodyBoneCount - 1], nullptr) << "an optional bone is left out";
    EXPECT_TRUE(controller->IsHumanoidRig());
    const HumanoidDescription& human = *rig->GetDefinition()->human;
    // Side 1 corresponds to passing true to FootAxesLength(). Side 0 is only checked to be
    // positive, which tells it apart from the 0 that a controller without a humanoid returns.
    EXPECT_EQ(controller->GetSideBoneLength(1), HumanoidDescription::FootAxesLength(human, true));
    EXPECT_GT(controller->GetSideBoneLength(0), 0.0f);

    // The same arguments as on the three-node rig give the same stored weights, so their layout
    // does not depend on the rig.
    controller->SetLookAtWeights(0.5f, 1.0f, 1.0f, 0.0f, 0.3f);
    const BlobFields::Float4Slot& weights = controller->GetMainSet().rigScratch->targetPose->lookAtWeights;
    EXPECT_EQ((std::array<float, 4>{weights.x, weights.y, weights.z, weights.w}),
              (std::array<float, 4>{0.3f, 0.5f, 0.5f, 0.0f}));
}

}  // namespace
