#pragma once
// The mutable records the rig steps work in, one set per evaluated character:
// HumanSkeletonPoses (the humanoid skeleton's local, global and work poses with the root
// transform) and RigScratch (the rig pose, its matrices and the source and target humanoid
// poses). Everything comes from the caller's BlobAllocator and goes back to it through the
// matching Release, which accepts null.
//
// Touched only by the thread that evaluates the character.

#include <cstdint>

#include "modules/animation/runtime/rig_definition.h"

struct alignas(16) HumanSkeletonPoses {
    SkeletonPose* localPose = nullptr;
    SkeletonPose* globalPose = nullptr;
    SkeletonPose* workPose = nullptr;
    TrsTransform rootTransform;
    uint8_t computeHints = 0;
    uint8_t humanoidEnabled = 0;
    uint8_t spare[2] = {};

    // The three poses only for a rig with a humanoid of at least one node and a rig skeleton;
    // null when the allocator refuses the record.
    static HumanSkeletonPoses* Create(const RigDefinition& rig, BlobAllocator& allocator);
    static void Release(HumanSkeletonPoses* poses, BlobAllocator& allocator);
};

struct RigScratch {
    SkeletonPose* rigPose = nullptr;
    MatrixPose* rigMatrices = nullptr;
    HumanoidPose* sourcePose = nullptr;
    HumanoidPose* targetPose = nullptr;

    // humanoidOnly: the rig pose alone, and only for a humanoid rig; otherwise the rig pose and
    // its matrices for any rig with nodes. The two humanoid poses for every rig with a human.
    static RigScratch* Create(const RigDefinition& rig, bool humanoidOnly, BlobAllocator& allocator);
    static void Release(RigScratch* scratch, BlobAllocator& allocator);
};

namespace SkeletonPoses {
// A pose of SkeletonPose::Create and its transforms; null does nothing.
void Release(SkeletonPose* pose, BlobAllocator& allocator);
void Release(MatrixPose* pose, BlobAllocator& allocator);
}  // namespace SkeletonPoses
