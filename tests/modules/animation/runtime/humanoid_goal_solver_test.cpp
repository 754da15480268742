/*
 * Checks the humanoid goal solver from single steps up to the rig. Most tests place goals, hints
 * or a look-at target relative to the current pose, call Solve, refresh the global pose and
 * measure positions and angles against the request. A small forearm and hand fixture exercises the
 * two relax steps, where the hand's global rotation and the forearm's direction have to survive.
 * The last test installs the solver into the shared slots and reaches it through RigEvaluation,
 * restoring the slots afterwards.
 */
#include "modules/animation/runtime/humanoid_goal_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>

#include "modules/animation/runtime/joint_axes.h"
#include "modules/animation/runtime/humanoid_solver_slots.h"
#include "modules/animation/runtime/rig_definition.h"
#include "modules/animation/runtime/rig_evaluation.h"
#include "modules/animation/runtime/rig_workspaces.h"
#include "tests/modules/animation/runtime/rotation_test_support.h"
#include "tests/modules/animation/runtime/solver_humanoid.h"
#include "tests/serialize/blob/blob_test_records.h"

namespace {

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using BlobTest::BumpAllocator;
using RotationTest::AxisAngle;
using RotationTest::Product;
using namespace HumanTables;

float Distance(const Float3Slot& a, const Float3Slot& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

float Dot(const Float4Slot& a, const Float4Slot& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// The angle between two rotations.
float AngleBetween(const Float4Slot& a, const Float4Slot& b)
{
    // The absolute value is needed because q and -q are the same rotation. Dividing by the lengths
    // allows for quaternions that are slightly off unit length, and the cap at 1 keeps rounding
    // from pushing acos out of its domain. Two unit rotations half a radian apart have a dot
    // product of cos(0.25), about 0.969, which gives 0.5 again.
    return 2.0f * std::acos(std::min(1.0f, std::fabs(Dot(a, b)) / std::sqrt(Dot(a, a) * Dot(b, b))));
}

float AngleBetween(const Float3Slot& a, const Float3Slot& b)
{
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z;
    // Distance to a zero vector serves as the length. Neither argument may be zero, since the
    // quotient would have no value.
    return std::acos(std::clamp(dot / (Distance(a, Float3Slot{}) * Distance(b, Float3Slot{})), -1.0f, 1.0f));
}

using SolverHumanoid::Humanoid;

TEST(HumanoidGoalSolverTest, WeightsOfZeroLeaveThePoseAlone)
{
    BumpAllocator allocator(1 << 20);
    Humanoid humanoid(allocator);
    // Targets and hints are placed far from the pose while the weights keep their initial value,
    // so any influence that slips past a zero weight changes the result.
    for (HumanoidGoal& goal : humanoid.pose.goals) {
        goal.target.position = {0.3f, 0.2f, 0.4f, 0.0f};
        goal.target.rotation = AxisAngle(1.0f, 0.0f, 0.0f, 1.0f);
        goal.hintPosition = {1.0f, 1.0f, 1.0f, 0.0f};
    }
    humanoid.pose.lookAtPosition = {1.0f, 1.6f, 0.0f, 0.0f};
    // Look-at weights clamp below zero; the first below the threshold gates the rest.
    humanoid.pose.lookAtWeights = {-1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<TrsTransform> before(humanoid.local->transforms.begin(), humanoid.local->transforms.end());
    humanoid.Solve();
    // Compared as bytes: even a rotation recomputed to nearly the same value would fail here.
    EXPECT_EQ(std::memcmp(before.data(), humanoid.local->transforms.Data(), before.size() * sizeof(TrsTransform)), 0);
}

TEST(HumanoidGoalSolverTest, GoalsBringEveryLimbEndToItsTargetAndFrame)
{
    BumpAllocator allocator(1 << 20);
    Humanoid humanoid(allocator);
    const Float3Slot moves[GoalCount] = {
        {0.05f, 0.15f, 0.1f, 0.0f}, {-0.05f, 0.2f, -0.05f, 0.0f}, {0.1f, -0.2f, 0.15f, 0.0f}, {-0.15f, 0.1f, 0.2f, 0.0f}};
    const Float4Slot rotations[GoalCount] = {AxisAngle(1.0f, 0.0f, 0.0f, 0.3f), AxisAngle(0.0f, 1.0f, 0.0f, -0.2f),
                                             AxisAngle(0.0f, 0.0f, 1.0f, 0.4f), AxisAngle(1.0f, 1.0f, 0.0f, -0.3f)};
    Float3Slot targets[GoalCount];
    for (int32_t goal = 0; goal < GoalCount; ++goal) {
        const Float3Slot& at = humanoid.At(GoalTableBone(goal, GoalLimbEnd));
        // Stored as a copy before the solve, because the measured position changes once the limb
        // has moved.
        targets[goal] = {at.x + moves[goal].x, at.y + moves[goal].y, at.z + moves[goal].z, 0.0f};
        HumanoidGoal& target = humanoid.pose.goals[goal];
        target.target.position = targets[goal];
        // The extra rotation is the left factor, so it turns the driven bone's present frame about
        // the outer axes, not about the bone's own.
        target.target.rotation = Product(rotations[goal], humanoid.Frame(GoalTableBone(goal, GoalDrivenBone)));
        // Weights past 1 count as 1.
        target.positionWeight = goal == 0 ? 3.0f : 1.0f;
        target.rotationWeight = 1.0f;
    }
    humanoid.Solve();
    // The solve changes the local pose; positions and frames have to be derived from it again
    // before they are measured.
    humanoid.Refresh();
    for (int32_t goal = 0; goal < GoalCount; ++goal) {
        SCOPED_TRACE(goal);
        EXPECT_LT(Distance(humanoid.At(GoalTableBone(goal, GoalLimbEnd)), targets[goal]), 1e-3f);
        EXPECT_LT(AngleBetween(humanoid.Frame(GoalTableBone(goal, GoalDrivenBone)), humanoid.pose.goals[goal].target.rotation),
                  1e-3f);
    }
}

// Two goals in one solve give the bits of one solve per goal: with separate legs, whose middles
// are all bent at once, and with both leg goals mapped onto the left leg, where the first
// goal's bend moves the second goal's middle before the second is bent.
TEST(HumanoidGoalSolverTest, TwoGoalsInOneSolveGiveTheBitsOfOneSolveEach)
{
    const Float3Slot offsets[2] = {{0.05f, 0.2f, 0.1f, 0.0f}, {-0.1f, 0.1f, 0.15f, 0.0f}};
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "both goals on the left leg" : "separate legs");
        BumpAllocator allocator(1 << 20);
        // Two humanoids with the same start, one for the joint solve and one for the separate
        // solves.
        Humanoid together(allocator);
        Humanoid apart(allocator);
        for (Humanoid* humanoid : {&together, &apart}) {
            int32_t* bones = humanoid->description->boneIndex;
            if (shared) {
                // Only the bone table changes. The right leg's goal now resolves to the left leg's
                // nodes, so both goals work on the same three joints and the second depends on
                // what the first did.
                bones[RightUpperLeg] = bones[LeftUpperLeg];
                bones[RightLowerLeg] = bones[LeftLowerLeg];
                bones[RightFoot] = bones[LeftFoot];
            }
            // Bent and twisted knees: the bend keeps only the bend of what it finds.
            for (const int32_t knee : {LeftLowerLeg, RightLowerLeg})
                SetNodeRotationFromDof(*humanoid->skeleton, *humanoid->local, Float4Slot{0.2f, 0.1f, 0.5f, 0.0f},
                                       bones[knee]);
            // Needed after bending the knees: the targets below are offsets from where the feet
            // are now, not from where they were before the bend.
            humanoid->Refresh();
            for (int32_t goal = 0; goal < 2; ++goal) {
                const Float3Slot& at = humanoid->At(GoalTableBone(goal, GoalLimbEnd));
                HumanoidGoal& target = humanoid->pose.goals[goal];
                target.target.position = {at.x + offsets[goal].x, at.y + offsets[goal].y, at.z + offsets[goal].z,
                                          0.0f};
                target.hintPosition = {at.x, at.y + 0.5f, at.z + 1.0f, 0.0f};
            }
        }
        for (int32_t goal = 0; goal < 2; ++goal)
            together.pose.goals[goal].positionWeight = together.pose.goals[goal].hintWeight = 1.0f;
        together.Solve();
        for (int32_t goal = 0; goal < 2; ++goal) {
            // One goal at a time and in the order of the joint solve. The second pass continues
            // from the local pose that the first one left, which is what makes the shared leg
            // comparable.
            for (int32_t other = 0; other < 2; ++other)
                apart.pose.goals[other].positionWeight = apart.pose.goals[other].hintWeight = other == goal ? 1.0f : 0.0f;
            apart.Solve();
        }
        // No tolerance, because the claim is equality of bits: batching the goals must not change
        // even the rounding.
        EXPECT_EQ(std::memcmp(together.local->transforms.Data(), apart.local->transforms.Data(),
                              together.local->Count() * sizeof(TrsTransform)),
                  0);
        EXPECT_NE(std::memcmp(together.local->transforms.Data(), together.description->skeletonPose->transforms.Data(),
                              together.local->Count() * sizeof(TrsTransform)),
                  0)
            << "the goals moved the legs";
    }
}

// v less its part along the unit axis.
Float3Slot OffAxis(const Float3Slot& v, const Float3Slot& axis)
{
    // The axis must have unit length, or the part removed would be scaled wrongly. With v = (1, 2,
    // 0) and the x axis, along is 1 and (0, 2, 0) remains.
    const float along = v.x * axis.x + v.y * axis.y + v.z * axis.z;
    return Float3Slot{v.x - along * axis.x, v.y - along * axis.y, v.z - along * axis.z, 0.0f};
}

TEST(HumanoidGoalSolverTest, HintsTurnTheBentLimbsOntoThemAndKeepTheirEnds)
{
    BumpAllocator allocator(1 << 20);
    Humanoid humanoid(allocator);
    // Feet raised and hands drawn in bend every limb well past the hint's bend threshold; the
    // hints lie outward and behind.
    const Float3Slot moves[GoalCount] = {
        {0.0f, 0.3f, 0.0f, 0.0f}, {0.0f, 0.3f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f, 0.0f}, {-0.2f, 0.0f, 0.0f, 0.0f}};
    const Float3Slot hints[GoalCount] = {
        {-1.0f, 0.5f, -1.0f, 0.0f}, {1.0f, 0.5f, -1.0f, 0.0f}, {-0.4f, 0.5f, 1.0f, 0.0f}, {0.4f, 2.0f, 1.0f, 0.0f}};
    for (int32_t goal = 0; goal < GoalCount; ++goal) {
        const Float3Slot& at = humanoid.At(GoalTableBone(goal, GoalLimbEnd));
        HumanoidGoal& target = humanoid.pose.goals[goal];
        target.target.position = {at.x + moves[goal].x, at.y + moves[goal].y, at.z + moves[goal].z, 0.0f};
        target.positionWeight = 1.0f;
        target.hintPosition = hints[goal];
        target.hintWeight = 1.0f;
    }
    humanoid.Solve();
    humanoid.Refresh();
    for (int32_t goal = 0; goal < GoalCount; ++goal) {
        SCOPED_TRACE(goal);
        const Float3Slot& root = humanoid.At(GoalTableBone(goal, GoalLimbRoot));
        const Float3Slot& middle = humanoid.At(GoalTableBone(goal, GoalLimbMiddle));
        const Float3Slot& end = humanoid.At(GoalTableBone(goal, GoalLimbEnd));
        EXPECT_LT(Distance(end, humanoid.pose.goals[goal].target.position), 1e-3f);
        const float length = Distance(end, root);
        // The line from the limb's root to its end. A turn about it moves the middle joint and
        // leaves the end in place, which is why a hint can be met without giving up the target.
        const Float3Slot axis{(end.x - root.x) / length, (end.y - root.y) / length, (end.z - root.z) / length, 0.0f};
        // What is left of the middle joint's offset points the way the knee or elbow bends. Doing
        // the same to the hint leaves two directions in one plane, and their angle tells how far
        // the bend is from facing the hint. A straight limb would leave a zero vector here, so the
        // limbs have to be bent.
        const Float3Slot bend = OffAxis(Float3Slot{middle.x - root.x, middle.y - root.y, middle.z - root.z, 0.0f}, axis);
        const Float3Slot toHint =
            OffAxis(Float3Slot{hints[goal].x - root.x, hints[goal].y - root.y, hints[goal].z - root.z, 0.0f}, axis);
        EXPECT_LT(AngleBetween(bend, toHint), 1e-3f);
    }
}

TEST(HumanoidGoalSolverTest, LookAtAimsTheHeadAndEyesWithinTheCone)
{
    const Float3Slot target{0.8f, 1.9f, 1.5f, 0.0f};
    {
        BumpAllocator allocator(1 << 20);
        Humanoid humanoid(allocator);
        humanoid.pose.lookAtPosition = target;
        // By the rule used in the second block, a first weight of 0.2 allows 0.8 of a half turn,
        // 144 degrees, so the cone doesn't get in the way of this target.
        humanoid.pose.lookAtWeights = {0.2f, 1.0f, 1.0f, 1.0f};
        const Float3Slot head = humanoid.At(Head);
        // Measured from the head's position before the solve and used again afterwards. The head
        // itself may move, so the check asks just for less than half the starting angle.
        const Float3Slot toTarget{target.x - head.x, target.y - head.y, target.z - head.z, 0.0f};
        const float start = AngleBetween(humanoid.View(Head), toTarget);
        humanoid.Solve();
        humanoid.Refresh();
        EXPECT_LT(AngleBetween(humanoid.View(Head), toTarget), 0.5f * start);
        for (const int32_t eye : {LeftEye, RightEye}) {
            // The eyes are measured from their own solved positions and held to a much tighter
            // bound than the head, since they make up what the head leaves over.
            const Float3Slot& at = humanoid.At(eye);
            EXPECT_LT(AngleBetween(humanoid.View(eye), Float3Slot{target.x - at.x, target.y - at.y, target.z - at.z, 0.0f}),
                      1e-2f)
                << eye;
        }
    }
    {
        // A first weight of 0.9 allows a tenth of a half turn: the head stops on the cone.
        BumpAllocator allocator(1 << 20);
        Humanoid humanoid(allocator);
        humanoid.pose.lookAtPosition = {3.0f, 1.6f, 0.0f, 0.0f};
        humanoid.pose.lookAtWeights = {0.9f, 0.0f, 1.0f, 0.0f};
        const Float3Slot forward = humanoid.View(Head);
        humanoid.Solve();
        humanoid.Refresh();
        // The cone allows 0.1 * pi, about 0.314 radians, and the margin raises the upper bound to
        // about 0.334. The lower bound of 0.15 proves that the head turned at all instead of being
        // held back entirely.
        const float turned = AngleBetween(humanoid.View(Head), forward);
        EXPECT_GT(turned, 0.15f);
        EXPECT_LT(turned, 0.1f * 3.14159265f + 0.02f);
    }
}

// A forearm (node 1, bone 15) and hand (node 2, bone 17) under a root, with identity frames.
struct Forearm {
    // Comes first because the description below is placed in its memory while the members are
    // being initialised.
    BumpAllocator allocator{64 * 1024};
    Skeleton* skeleton = nullptr;
    // In the allocator's block, where its offset pointer reaches the skeleton.
    HumanoidDescription& description = *new (allocator.Allocate(sizeof(HumanoidDescription), 16)) HumanoidDescription();
    SkeletonPose* local = nullptr;
    SkeletonPose* work = nullptr;

    Forearm()
    {
        skeleton = Skeleton::Create(3, 2, allocator);
        // Node n uses axes n - 1, so the forearm has axes 0 and the hand has axes 1. The limits of
        // 1.5 on both sides leave room for the angles used in the tests.
        for (uint32_t node = 1; node < 3; ++node) {
            skeleton->nodes[node].parentIndex = int32_t(node) - 1;
            skeleton->nodes[node].axesIndex = int32_t(node) - 1;
            JointAxes& axes = skeleton->axes[node - 1];
            axes.limit.limitMin = {-1.5f, -1.5f, -1.5f, 0.0f};
            axes.limit.limitMax = {1.5f, 1.5f, 1.5f, 0.0f};
            axes.type = 1;
        }
        description.skeleton.Set(skeleton);
        description.boneIndex[LeftLowerArm] = 1;
        description.boneIndex[LeftHand] = 2;
        local = SkeletonPose::Create(*skeleton, allocator);
        work = SkeletonPose::Create(*skeleton, allocator);
        (*local)[1].position = {0.2f, 0.0f, 0.0f, 0.0f};
        (*local)[2].position = {0.25f, 0.0f, 0.0f, 0.0f};
    }

    // The root is identity and can be left out, so the forearm's rotation times the hand's is
    // already global.
    Float4Slot HandGlobal() const { return Product((*local)[1].rotation, (*local)[2].rotation); }
    // The hand sits on the forearm's local x axis, so this is the direction in which the forearm
    // points. A twist about that axis leaves it unchanged.
    Float3Slot ForearmAxis() const { return RotationTest::Rotate((*local)[1].rotation, Float3Slot{1.0f, 0.0f, 0.0f, 0.0f}); }
};

TEST(HumanoidGoalSolverTest, RelaxTwistMovesTheHandsTwistIntoTheForearm)
{
    const Float4Slot twist = AxisAngle(1.0f, 0.0f, 0.0f, 0.8f);  // 45.8 degrees
    {
        // A threshold above the twist stops at the first measure.
        Forearm arm;
        (*arm.local)[2].rotation = twist;
        // The threshold is in degrees: 50 is above the twist of 45.8, so no iteration may touch
        // either node, and the hand is compared bit for bit.
        HumanoidDescription::RelaxTwist(arm.description, *arm.local, *arm.work, LeftLowerArm, LeftHand, 50.0f, 4);
        EXPECT_EQ(std::memcmp(&(*arm.local)[2].rotation, &twist, sizeof(twist)), 0);
        EXPECT_EQ((*arm.local)[1].rotation.w, 1.0f);
    }
    {
        // One iteration: the rest step, then the forearm takes what the hand lost. A pure
        // twist moves over whole.
        Forearm arm;
        (*arm.local)[2].rotation = twist;
        HumanoidDescription::RelaxTwist(arm.description, *arm.local, *arm.work, LeftLowerArm, LeftHand, 1.0f, 1);
        EXPECT_LT(AngleBetween((*arm.local)[1].rotation, twist), 1e-4f);
        EXPECT_LT(AngleBetween((*arm.local)[2].rotation, Float4Slot{0.0f, 0.0f, 0.0f, 1.0f}), 1e-4f);
    }
    {
        // With a swing as well the hand keeps its global rotation and the forearm its direction.
        Forearm arm;
        (*arm.local)[1].rotation = AxisAngle(0.0f, 0.0f, 1.0f, 0.3f);
        (*arm.local)[2].rotation = Product(AxisAngle(0.0f, 1.0f, 0.0f, 0.5f), twist);
        // Both references are taken before the call, which rewrites the two local rotations in
        // place.
        const Float4Slot hand = arm.HandGlobal();
        const Float3Slot axis = arm.ForearmAxis();
        HumanoidDescription::RelaxTwist(arm.description, *arm.local, *arm.work, LeftLowerArm, LeftHand, 1.0f, 3);
        EXPECT_LT(AngleBetween(arm.HandGlobal(), hand), 1e-4f);
        EXPECT_LT(Distance(arm.ForearmAxis(), axis), 1e-4f);
        // Converts what is left in the hand to degrees of freedom. Times the limit of 1.5 the x
        // value is an angle, and after three iterations it must be below 0.2, a quarter of the
        // original 0.8.
        const Float4Slot left = JointAxes::RotationToDof((*arm.local)[2].rotation, arm.skeleton->axes[1]);
        EXPECT_LT(std::fabs(left.x) * 1.5f, 0.8f * 0.25f);
    }
}

TEST(HumanoidGoalSolverTest, RelaxSideSwingKeepsTheHandsGlobalRotationAndTheForearmsDirection)
{
    Forearm arm;
    (*arm.local)[2].rotation = Product(AxisAngle(0.0f, 1.0f, 0.0f, 0.6f), AxisAngle(1.0f, 0.0f, 0.0f, 0.2f));
    const Float4Slot hand = arm.HandGlobal();
    // The side swing of 0.6 radians is about 34 degrees and lies under the threshold of 50, so the
    // forearm has to stay exactly at identity.
    HumanoidDescription::RelaxSideSwing(arm.description, *arm.local, *arm.work, LeftLowerArm, LeftHand, 50.0f, 4);
    EXPECT_LT(AngleBetween(arm.HandGlobal(), hand), 1e-6f);
    EXPECT_EQ((*arm.local)[1].rotation.w, 1.0f);

    // The forearm keeps its direction, so it can take up none of a side swing: the hand keeps
    // its global rotation whatever the loop does.
    const Float3Slot axis = arm.ForearmAxis();
    // A threshold of 2 degrees is well under the swing, so this time the loop does run, with up to
    // eight iterations.
    HumanoidDescription::RelaxSideSwing(arm.description, *arm.local, *arm.work, LeftLowerArm, LeftHand, 2.0f, 8);
    EXPECT_LT(AngleBetween(arm.HandGlobal(), hand), 1e-4f);
    EXPECT_LT(Distance(arm.ForearmAxis(), axis), 1e-4f);
}

// The rig's goal step through the slots the module fills: the hints are the goal positions of
// the pose before the solve, and the solve brings a hand to its goal.
TEST(HumanoidGoalSolverTest, TheRigsGoalStepSolvesThroughTheFilledSlots)
{
    const HumanoidSolverSlots saved = GetHumanoidSolverSlots();
    // Puts the shared slots back when the test ends, including an early return from a failed
    // ASSERT, so that other tests find them as they were. It refers to the saved copy, which is
    // declared earlier and therefore outlives it.
    struct Restore {
        const HumanoidSolverSlots& slots;
        ~Restore() { GetHumanoidSolverSlots() = slots; }
    } restore{saved};
    InstallHumanoidSolver(GetHumanoidSolverSlots());

    BumpAllocator allocator(1 << 20);
    Humanoid humanoid(allocator);
    RigDefinition* rig = RigDefinition::Build(humanoid.skeleton, humanoid.description->skeletonPose.Get(),
                                              humanoid.description->skeletonPose.Get(), humanoid.description, nullptr,
                                              -1, TrsTransform::Identity(), allocator);
    RigScratch* scratch = RigScratch::Create(*rig, false, allocator);
    HumanSkeletonPoses* poses = HumanSkeletonPoses::Create(*rig, allocator);
    ASSERT_NE(scratch, nullptr);
    ASSERT_NE(poses, nullptr);
    // The goal step works on the rig's own poses, so the starting pose has to be copied there
    // first.
    SkeletonPose::Copy(*humanoid.local, *poses->localPose);
    HumanoidPose::Init(*scratch->targetPose);
    // A copy of the starting position, from which the reach is offset.
    const Float3Slot hand = humanoid.At(LeftHand);
    const Float3Slot reach{hand.x + 0.15f, hand.y - 0.1f, hand.z + 0.1f, 0.0f};
    scratch->targetPose->goals[2].target.position = reach;
    scratch->targetPose->goals[2].positionWeight = 1.0f;

    GoalLimitState state;
    RigEvaluation::SolveGoals(*rig, *scratch, state, *poses, true);
    // The humanoid's global pose was not refreshed after the solve and still describes the start,
    // so it can supply the expected hints for every goal, including those without weight.
    for (int32_t goal = 0; goal < GoalCount; ++goal)
        EXPECT_LT(Distance(scratch->targetPose->goals[goal].hintPosition,
                           HumanoidDescription::GoalPosition(*humanoid.description, *humanoid.global, goal)),
                  1e-5f)
            << goal;
    // The step's result is read from the local pose; the global one is rebuilt here before the
    // hand is measured.
    SkeletonPose::LocalToGlobal(*humanoid.skeleton, *poses->localPose, *poses->globalPose);
    EXPECT_LT(Distance((*poses->globalPose)[humanoid.Node(LeftHand)].position, reach), 1e-3f);
}

}  // namespace
