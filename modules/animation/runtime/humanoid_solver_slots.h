#pragma once
// The humanoid solver's operations as one record of function slots: the rig steps, the rig
// builder and the pose converter reach the solver only through it, and the solver fills it at
// the module's initialise. An empty slot means the solver is not there:
// - the goal solve copies the goals and runs no inverse-kinematics pass;
// - a humanoid rig build refuses with one report (generic rigs build fully);
// - the pose converter refuses to be created.
//
// Main thread writes the slots (start-up, shut-down, tests); evaluation threads only read them.

#include <cstdint>

#include "modules/animation/runtime/rig_definition.h"

// The four work poses SkeletonToPose may use.
inline constexpr uint32_t SkeletonToPoseWorkPoseCount = 4;

struct HumanoidSolverSlots {
    // The inverse-kinematics pass for the pose's goals over the humanoid skeleton's local,
    // global and work poses.
    void (*ikSolve)(const HumanoidDescription& description, HumanoidPose& pose, SkeletonPose& localPose,
                    SkeletonPose& globalPose, SkeletonPose& workPose) = nullptr;
    // The hint position of goal 0-3 over a global pose of the humanoid skeleton.
    BlobFields::Float3Slot (*goalHint)(const HumanoidDescription& description, const SkeletonPose& globalPose,
                                       int32_t goal) = nullptr;
    // A new description for the humanoid skeleton and its reference pose, with its handle and
    // collider arrays; null when the allocator refuses.
    HumanoidDescription* (*createDescription)(const Skeleton& skeleton, const SkeletonPose& pose,
                                              uint32_t handleCount, uint32_t colliderCount,
                                              BlobAllocator& allocator) = nullptr;
    // The root transform, scale and body joint axes from a global pose of the humanoid skeleton.
    void (*setupBodyAxes)(HumanoidDescription& description, const SkeletonPose& globalPose) = nullptr;
    // The colliders and every present body bone's collider index.
    void (*setupColliders)(HumanoidDescription& description, const SkeletonPose& globalPose) = nullptr;
    // The humanoid pose of a local pose of the humanoid skeleton whose node 0 holds its root's
    // global transform.
    void (*skeletonToPose)(const HumanoidDescription& description, const SkeletonPose& localPose, HumanoidPose& out,
                           SkeletonPose* const (&workPoses)[SkeletonToPoseWorkPoseCount]) = nullptr;
    // The target pose and the humanoid skeleton's local and global poses from a source pose
    // (and a reference pose or null) relative to the root transform.
    void (*poseToSkeleton)(const HumanoidDescription& description, const HumanoidPose& source,
                           const HumanoidPose* reference, const TrsTransform& root, HumanoidPose& target,
                           SkeletonPose& localPose, SkeletonPose& globalPose) = nullptr;
    // Twist redistribution along the body's bone pairs.
    void (*distributeTwists)(const HumanoidDescription& description, SkeletonPose& pose, SkeletonPose& workPose) = nullptr;
};

// The module's one record; empty until the solver fills it.
HumanoidSolverSlots& GetHumanoidSolverSlots();
// Fills slots with the solver's operations (humanoid_solver_install.cpp): the animation
// module's initialise installs them into its record and its shut-down empties it.
void InstallHumanoidSolver(HumanoidSolverSlots& slots);
