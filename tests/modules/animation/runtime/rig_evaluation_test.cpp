/*
 * Exercises the rig evaluation steps on a small humanoid rig while the solver itself is replaced
 * by counting fakes. The fixture swaps the global solver slots, builds rig, scratch and skeleton
 * poses, and puts the slots back afterwards. Each test sets poses, goals or motion by hand, runs
 * one or more steps, and then checks the poses, the limit state that carries goals and pivot
 * between calls, and how often the fakes ran. The expected numbers rest on the values of the rig
 * fixture, such as its scale and its node maps.
 */
#include "modules/animation/runtime/rig_evaluation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>

#include "modules/animation/runtime/humanoid_solver_slots.h"
#include "tests/modules/animation/recording_blob_allocator.h"
#include "tests/modules/animation/runtime/rig_fixture.h"
#include "tests/serialize/blob/blob_test_records.h"

namespace {

using BlobTest::BumpAllocator;

// What the fakes saw.
struct SolverCalls {
    // The counters live at namespace scope because the fakes are lambdas without captures and can
    // reach no fixture member. SetUp resets them, so a count covers one test only.
    int ikSolves = 0;
    int hints = 0;
    int poseToSkeleton = 0;
    // Holds the reference of the latest poseToSkeleton call. The tests only compare it with null
    // and do not read through it.
    const HumanoidPose* reference = nullptr;
    int twists = 0;
};
SolverCalls calls;

class RigEvaluationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The slots are global, so the old set is copied before any is replaced; otherwise the
        // fakes would stay installed for later tests.
        saved = GetHumanoidSolverSlots();
        calls = SolverCalls{};
        HumanoidSolverSlots& slots = GetHumanoidSolverSlots();
        slots.ikSolve = [](const HumanoidDescription&, HumanoidPose&, SkeletonPose&, SkeletonPose&, SkeletonPose&) {
            ++calls.ikSolves;
        };
        // Returns the goal index as the x position, so a test can tell which goal a hint was
        // stored for.
        slots.goalHint = [](const HumanoidDescription&, const SkeletonPose&, int32_t goal) {
            ++calls.hints;
            return BlobFields::Float3Slot{float(goal), 0.0f, 0.0f, 0.0f};
        };
        slots.poseToSkeleton = [](const HumanoidDescription&, const HumanoidPose&, const HumanoidPose* reference,
                                  const TrsTransform&, HumanoidPose&, SkeletonPose&, SkeletonPose&) {
            ++calls.poseToSkeleton;
            calls.reference = reference;
        };
        slots.distributeTwists = [](const HumanoidDescription&, SkeletonPose&, SkeletonPose&) { ++calls.twists; };
        rig = RigFixture::Build(parts);
        // With false the scratch also gets its rig matrices; the human poses are there because the
        // fixture rig has a humanoid.
        scratch = RigScratch::Create(*rig, false, allocator);
        poses = HumanSkeletonPoses::Create(*rig, allocator);
    }
    void TearDown() override
    {
        // Scratch and poses go back to the allocator that made them. The rig is not released here,
        // since it was built in the separate parts allocator.
        RigScratch::Release(scratch, allocator);
        HumanSkeletonPoses::Release(poses, allocator);
        GetHumanoidSolverSlots() = saved;
    }

    HumanoidSolverSlots saved;
    BumpAllocator parts{1 << 16};
    RecordingAllocator allocator;
    RigDefinition* rig = nullptr;
    RigScratch* scratch = nullptr;
    HumanSkeletonPoses* poses = nullptr;
    GoalLimitState state;
};

// Compares position, rotation and scale as twelve consecutive floats, so the fourth lanes of
// position and scale count too.
bool SameTransform(const TrsTransform& a, const TrsTransform& b)
{
    const float* x = &a.position.x;
    const float* y = &b.position.x;
    for (int lane = 0; lane < 12; ++lane)
        if (std::fabs(x[lane] - y[lane]) > 1e-5f)
            return false;
    return true;
}

TEST_F(RigEvaluationTest, StepsLeaveARigWithoutHumanoidUntouched)
{
    // Shares skeleton and default pose with the fixture rig but has no human description. The
    // scratch still comes from the humanoid rig, so there are poses in which an unwanted write
    // would show.
    RigDefinition& generic = *new (parts.Allocate(sizeof(RigDefinition), 16)) RigDefinition();
    generic.skeleton.Set(rig->skeleton.Get());
    generic.defaultPose.Set(rig->defaultPose.Get());
    // A solve would consume this weight, so finding it unchanged proves that the goals were left
    // alone.
    scratch->targetPose->goals[0].positionWeight = 1.0f;
    const HumanoidPose before = *scratch->targetPose;
    const TrsTransform rigNode = (*scratch->rigPose)[2];
    RigEvaluationSettings settings;
    settings.goalPass = 1;
    RootOutputRecord output;
    output.transform.position.x = 3.0f;
    RootMotionRecord motion;
    RootMotionRecord::Init(motion);

    RigEvaluation::SolveGoals(generic, *scratch, state, *poses, true);
    RigEvaluation::HumanSkeletonToRig(generic, *scratch, state, *poses);
    RigEvaluation::HumanoidPoseToSkeleton(generic, settings, *scratch, state, *poses, true);
    RigEvaluation::ApplyRootMotionWithPivot(generic, 1.0f, state, output, motion, *scratch->targetPose);
    EXPECT_EQ(scratch->targetPose->goals[0].positionWeight, before.goals[0].positionWeight);
    EXPECT_TRUE(SameTransform((*scratch->rigPose)[2], rigNode));
    EXPECT_EQ(output.transform.position.x, 3.0f);
    // The counts cannot be negative, so a sum of zero means that no fake ran.
    EXPECT_EQ(calls.ikSolves + calls.hints + calls.poseToSkeleton + calls.twists, 0);

    // The delta is composed as it is: a humanoid's scale would stretch its position.
    motion.timeStep = 0.5f;
    // Half a second at 2 per second is a step of 1. The generic rig moves from 1 to 2, while the
    // humanoid starts at 0 and reaches 1 * 1.25 = 1.25.
    motion.linearVelocity = {2.0f, 0.0f, 0.0f, 0.0f};
    TrsTransform moved;
    moved.position = {1.0f, 0.0f, 0.0f, 0.0f};
    RigEvaluation::AccumulateRootMotion(generic, motion, moved);
    EXPECT_NEAR(moved.position.x, 2.0f, 1e-6f);
    TrsTransform scaled;
    RigEvaluation::AccumulateRootMotion(*rig, motion, scaled);
    EXPECT_NEAR(scaled.position.x, rig->human->scale, 1e-6f);
}

TEST_F(RigEvaluationTest, UnweightedGoalsOnlyPlaceTheRootAndKeepTheLimbGoals)
{
    HumanoidPose& pose = *scratch->targetPose;
    pose.root.position = {4.0f, 5.0f, 6.0f, 0.0f};
    pose.goals[0].target.position = {1.0f, 0.0f, 0.0f, 0.0f};
    pose.goals[1].target.position = {0.0f, 2.0f, 0.0f, 0.0f};
    (*poses->globalPose)[1].position.x = 42.0f;

    RigEvaluation::SolveGoals(*rig, *scratch, state, *poses, false);
    EXPECT_EQ((*poses->localPose)[0].position.y, 5.0f);
    // The 42 is a marker: computing the global pose would overwrite it.
    EXPECT_EQ((*poses->globalPose)[1].position.x, 42.0f) << "no global pose without hints or weights";
    EXPECT_EQ(state.goal0Transform.position.x, 1.0f);
    EXPECT_EQ(state.goal1Transform.position.y, 2.0f);
    EXPECT_EQ(calls.ikSolves + calls.hints, 0);

    // A single hint weight is enough to start the solve, and the hint is then asked for every
    // goal, not just for goal 2.
    pose.goals[2].hintWeight = 0.5f;
    pose.lookAtWeights = {0.0f, 0.0f, 0.0f, 0.0f};
    RigEvaluation::SolveGoals(*rig, *scratch, state, *poses, true);
    EXPECT_EQ(calls.ikSolves, 1);
    EXPECT_EQ(calls.hints, HumanTables::GoalCount);
    // The fake returned the goal's own index, so 3 shows that hint 3 was stored in goal 3.
    EXPECT_EQ(pose.goals[3].hintPosition.x, 3.0f);
    EXPECT_EQ(pose.goals[2].hintWeight, 0.0f) << "the solve consumes the weights";

    // Without a solver the goals are still copied and consumed.
    GetHumanoidSolverSlots() = HumanoidSolverSlots{};
    pose.goals[1].positionWeight = 1.0f;
    pose.goals[1].target.position.y = 7.0f;
    RigEvaluation::SolveGoals(*rig, *scratch, state, *poses, true);
    EXPECT_EQ(state.goal1Transform.position.y, 7.0f);
    EXPECT_EQ(pose.goals[1].positionWeight, 0.0f);
}

TEST_F(RigEvaluationTest, AResetGoalOnlyTakesItsWeightsAndTheSideOffset)
{
    HumanoidGoal& goal = scratch->targetPose->goals[0];
    goal.target.position = {1.0f, 0.0f, 0.0f, 0.0f};
    state.goal0Transform.position = {-5.0f, 0.0f, 0.0f, 0.0f};
    // The body scale multiplies the humanoid's scale. With the fixture's values the expected z is
    // 0.125 * 1.25 * 2 = 0.3125, positive because the side offset itself is negative.
    state.bodyTransform.scale = {2.0f, 2.0f, 2.0f, 1.0f};
    state.reset = 1;
    RigEvaluationSettings settings;
    settings.timeStep = 0.1f;
    settings.limitGoalMotion = 1;

    RigEvaluation::LimitGoalMotion(0, *rig, settings, state, *poses, *scratch);
    EXPECT_EQ(goal.positionWeight, 1.0f);
    EXPECT_EQ(goal.rotationWeight, 1.0f);
    // Goal 0 takes minus the side offset along z, by the humanoid's and the body's scales.
    EXPECT_NEAR(goal.target.position.z, -rig->human->sideOffset * rig->human->scale * 2.0f, 1e-6f);
    // The goal is not drawn toward the stored -5, because a reset skips the speed limit against
    // the last goal.
    EXPECT_EQ(goal.target.position.x, 1.0f);
    EXPECT_EQ(state.goal0Transform.position.x, -5.0f) << "a reset keeps the last emitted goal";
}

TEST_F(RigEvaluationTest, AGoalMovesNoFasterThanItsAllowedSpeed)
{
    // Without the side offset the goal moves along x only, which keeps the distance to the limit
    // easy to compute.
    rig->human->sideOffset = 0.0f;
    HumanoidGoal& goal = scratch->targetPose->goals[1];
    goal.target.position = {1.0f, 0.0f, 0.0f, 0.0f};
    RootMotionRecord motion;
    RootMotionRecord::Init(motion);
    motion.goal1LimitA = 0.5f;
    RigEvaluationSettings settings;
    settings.timeStep = 0.1f;
    settings.limitGoalMotion = 1;
    settings.motion = &motion;

    RigEvaluation::LimitGoalMotion(1, *rig, settings, state, *poses, *scratch);
    EXPECT_NEAR(goal.target.position.x, 0.05f, 1e-5f) << "0.5 per second over a tenth of a second";
    // The limited position is stored as well, since the next call measures its step from there.
    EXPECT_NEAR(state.goal1Transform.position.x, 0.05f, 1e-5f);

    // A slow goal is left where the animation put it.
    goal.target.position.x = 0.06f;
    // The step from the stored 0.05 to 0.06 is 0.01, below the allowed 0.05, so the goal passes
    // unchanged.
    RigEvaluation::LimitGoalMotion(1, *rig, settings, state, *poses, *scratch);
    EXPECT_NEAR(goal.target.position.x, 0.06f, 1e-5f);
}

TEST_F(RigEvaluationTest, StillGoalsTakeTheDefaultPivotWeight)
{
    RootMotionRecord motion;
    RootMotionRecord::Init(motion);
    motion.timeStep = 0.1f;
    motion.pivotBlend = 1.0f;
    // Differs from the default, so the check below shows that the old weight was replaced.
    state.pivotWeight = 0.9f;
    state.reset = 1;
    HumanoidPose& pose = *scratch->targetPose;
    pose.goals[0].target.position = {0.0f, 0.0f, 0.0f, 0.0f};
    // With goal 0 at the origin, the expected pivot (1, 2) in x and z is the midpoint of the two
    // goals.
    pose.goals[1].target.position = {2.0f, 0.0f, 4.0f, 0.0f};
    RootOutputRecord output;

    RigEvaluation::ApplyRootMotionWithPivot(*rig, 1.0f, state, output, motion, pose);
    EXPECT_EQ(state.pivotWeight, RigEvaluationConstants::DefaultPivotWeight);
    EXPECT_NEAR(state.pivot.x, 1.0f, 1e-6f);
    EXPECT_NEAR(state.pivot.z, 2.0f, 1e-6f);

    // A moving first goal draws the pivot toward itself.
    motion.goal0Transform.position = {0.3f, 0.0f, 0.0f, 0.0f};
    RigEvaluation::ApplyRootMotionWithPivot(*rig, 1.0f, state, output, motion, pose);
    // Only goal 0 has motion now, so the whole weight goes to it.
    EXPECT_EQ(state.pivotWeight, 1.0f);
}

TEST_F(RigEvaluationTest, TheHumanoidSkeletonIsPlacedIntoTheRigPose)
{
    state.bodyTransform.position = {0.0f, 3.0f, 0.0f, 0.0f};
    (*poses->localPose)[2].position = {0.0f, 0.0f, 9.0f, 0.0f};
    RigEvaluation::HumanSkeletonToRig(*rig, *scratch, state, *poses);
    EXPECT_EQ(calls.twists, 1);
    const SkeletonPose& out = *scratch->rigPose;
    EXPECT_EQ(out[4].position.z, 9.0f) << "humanoid node 2 is rig node 4";
    EXPECT_TRUE(SameTransform(out[3], (*rig->defaultPose)[3])) << "a node without humanoid keeps its default";

    // Cuts the link from humanoid node 2 to rig node 4. The second call must bring back the
    // default, z = -4, and not keep the 9 written by the first, so the rig pose is refilled on
    // each call.
    rig->humanToRig[2] = -1;
    (*poses->localPose)[2].position.z = 1.0f;
    RigEvaluation::HumanSkeletonToRig(*rig, *scratch, state, *poses);
    EXPECT_TRUE(SameTransform(out[4], (*rig->defaultPose)[4])) << "a humanoid node without rig node is skipped";
}

TEST_F(RigEvaluationTest, PoseToSkeletonTakesItsReferenceFromTheTarget)
{
    RigEvaluationSettings settings;
    scratch->targetPose->goals[2].positionWeight = 1.0f;
    RigEvaluation::HumanoidPoseToSkeleton(*rig, settings, *scratch, state, *poses, true);
    EXPECT_EQ(calls.poseToSkeleton, 1);
    EXPECT_EQ(calls.reference, nullptr) << "the source is the target itself";
    // The goal weight ends up in the source pose and is gone from the target, so later readers
    // find it only in the source.
    EXPECT_EQ(scratch->sourcePose->goals[2].positionWeight, 1.0f);
    EXPECT_EQ(scratch->targetPose->goals[2].positionWeight, 0.0f);
    RigEvaluation::HumanoidPoseToSkeleton(*rig, settings, *scratch, state, *poses, false);
    // With the last argument false the source is no longer the target itself, so a reference pose
    // is handed to the solver.
    EXPECT_NE(calls.reference, nullptr);
    EXPECT_EQ(scratch->targetPose->goals[0].positionWeight, 0.0f) << "no goal pass, no weights set";
}

}  // namespace
