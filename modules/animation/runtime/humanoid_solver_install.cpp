#include "modules/animation/runtime/humanoid_solver_slots.h"

void InstallHumanoidSolver(HumanoidSolverSlots& slots)
{
    slots.createDescription = [](const Skeleton& skeleton, const SkeletonPose& pose, uint32_t handleCount,
                                 uint32_t colliderCount, BlobAllocator& allocator) {
        return HumanoidDescription::Create(&skeleton, &pose, handleCount, colliderCount, allocator);
    };
    slots.setupBodyAxes = &HumanoidDescription::SetupFromReferencePose;
    slots.setupColliders = &HumanoidDescription::BuildColliders;
    slots.poseToSkeleton = &HumanoidDescription::HumanPoseToSkeletonPose;
    slots.distributeTwists = &HumanoidDescription::DistributeTwist;
}
