/*
 * Connects the solver's functions to the slot record through which other code calls it. Operations
 * whose signature fits are stored directly; the others are wrapped in lambdas without captures,
 * since only those convert to plain function pointers. Every slot is assigned, so earlier contents
 * do not survive.
 */
#include "modules/animation/runtime/humanoid_solver_slots.h"

void InstallHumanoidSolver(HumanoidSolverSlots& slots)
{
    slots.createDescription = [](const Skeleton& skeleton, const SkeletonPose& pose, uint32_t handleCount,
                                 uint32_t colliderCount, BlobAllocator& allocator) {
        return HumanoidDescription::Create(&skeleton, &pose, handleCount, colliderCount, allocator);
    };
    slots.setupBodyAxes = &HumanoidDescription::SetupFromReferencePose;
    slots.setupColliders = &HumanoidDescription::BuildColliders;
    // All four work poses are dereferenced, so none of the pointers may be null.
    slots.skeletonToPose = [](const HumanoidDescription& description, const SkeletonPose& localPose,
                              HumanoidPose& out, SkeletonPose* const (&workPoses)[SkeletonToPoseWorkPoseCount]) {
        HumanoidDescription::SkeletonPoseToHumanPose(description, localPose, out, *workPoses[0], *workPoses[1],
                                                     *workPoses[2], *workPoses[3], nullptr);
    };
    slots.poseToSkeleton = &HumanoidDescription::HumanPoseToSkeletonPose;
    slots.distributeTwists = &HumanoidDescription::DistributeTwist;
    // The wrapper gives the slot a void result and exactly the slot's parameters.
    slots.ikSolve = [](const HumanoidDescription& description, HumanoidPose& pose, SkeletonPose& localPose,
                       SkeletonPose& globalPose, SkeletonPose& workPose) {
        HumanoidDescription::SolveGoalsAndLookAt(description, pose, localPose, globalPose, workPose);
    };
    slots.goalHint = &HumanoidDescription::GoalPosition;
}
