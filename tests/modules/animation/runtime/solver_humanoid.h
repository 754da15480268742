#pragma once
// The test humanoid (tests/modules/animation/test_humanoid.h) at its reference posture as a
// bare description, without the rig builder: node 0 the character root, node b + 1 body bone b
// (id 100 + b), every bone's joint axes set up from the reference pose, a local pose at the
// default pose with its global pose, a scratch pose and an empty human pose. For the solver's
// own tests, its benchmark and its fuzz seeds.

#include <cstdint>

#include "modules/animation/rig/human_index.h"
#include "modules/animation/runtime/joint_axes.h"
#include "modules/animation/runtime/rig_definition.h"
#include "serialize/blob/blob_allocation.h"
#include "tests/modules/animation/runtime/rotation_test_support.h"
#include "tests/modules/animation/test_humanoid.h"

namespace SolverHumanoid {

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using namespace HumanTables;

// With hands, each hand bone carries five fingers of three phalanges (nodes 25-39 the left
// hand's, 40-54 the right's), 55 nodes in all, spread ahead of the hand and outward.
struct Humanoid {
    static constexpr uint32_t BodyNodeCount = BodyBoneCount + 1;
    static constexpr uint32_t HandNodeCount = 2 * FingerBoneCount;

    BlobAllocator& allocator;
    Skeleton* skeleton = nullptr;
    HumanoidDescription* description = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    SkeletonPose* scratch = nullptr;
    HumanoidPose pose;

    explicit Humanoid(BlobAllocator& blocks, bool withHands = false) : allocator(blocks)
    {
        const uint32_t count = BodyNodeCount + (withHands ? HandNodeCount : 0);
        skeleton = Skeleton::Create(count, count - 1, allocator);
        SkeletonPose* reference = SkeletonPose::Create(*skeleton, allocator);
        for (int32_t bone = 0; bone < BodyBoneCount; ++bone) {
            SkeletonNode& node = skeleton->nodes[uint32_t(bone + 1)];
            node.parentIndex = HumanIndex::Parent(bone) + 1;
            node.axesIndex = bone;
            skeleton->nodeIds.Get()[bone + 1] = uint32_t(100 + bone);
            (*reference)[uint32_t(bone + 1)].position = TestHumanoid::ReferencePositions[bone];
        }
        description = HumanoidDescription::Create(skeleton, SkeletonPose::Create(*skeleton, allocator), 0, 0, allocator);
        for (int32_t bone = 0; bone < BodyBoneCount; ++bone)
            description->boneIndex[bone] = bone + 1;
        if (withHands)
            AddHands(*reference);
        HumanoidDescription::SetupFromReferencePose(*description, *reference);
        if (withHands) {
            HandDescription::SetupAxes(*description->firstHand, *skeleton, *reference, false);
            HandDescription::SetupAxes(*description->secondHand, *skeleton, *reference, true);
        }
        local = SkeletonPose::Create(*skeleton, allocator);
        global = SkeletonPose::Create(*skeleton, allocator);
        scratch = SkeletonPose::Create(*skeleton, allocator);
        SkeletonPose::Copy(*description->skeletonPose, *local);
        Refresh();
        HumanoidPose::Init(pose);
    }

    void AddHands(SkeletonPose& reference)
    {
        HandDescription* hands[2] = {HandDescription::Create(allocator), HandDescription::Create(allocator)};
        const int32_t handBones[2] = {LeftHand, RightHand};
        for (int32_t side = 0; side < 2; ++side) {
            const float outward = side == 0 ? -1.0f : 1.0f;
            const Float3Slot& palm = TestHumanoid::ReferencePositions[handBones[side]];
            for (int32_t bone = 0; bone < FingerBoneCount; ++bone) {
                const int32_t finger = bone / PhalanxCount, phalanx = bone % PhalanxCount;
                const int32_t node = int32_t(BodyNodeCount) + side * FingerBoneCount + bone;
                SkeletonNode& record = skeleton->nodes[uint32_t(node)];
                record.parentIndex = phalanx == 0 ? handBones[side] + 1 : node - 1;
                record.axesIndex = node - 1;
                skeleton->nodeIds.Get()[node] = uint32_t(200 + node);
                reference[uint32_t(node)].position = {palm.x + outward * (0.05f + 0.03f * float(phalanx)), palm.y,
                                                      palm.z - 0.04f + 0.02f * float(finger), 0.0f};
                hands[side]->boneIndex[bone] = node;
            }
        }
        description->firstHand.Set(hands[0]);
        description->secondHand.Set(hands[1]);
        description->flagA = 1;
        description->flagB = 1;
    }

    void Refresh() { SkeletonPose::LocalToGlobal(*skeleton, *local, *global); }
    void Solve() { HumanoidDescription::SolveGoalsAndLookAt(*description, pose, *local, *global, *scratch); }
    uint32_t Node(int32_t bone) const { return uint32_t(description->boneIndex[bone]); }
    const Float3Slot& At(int32_t bone) const { return (*global)[Node(bone)].position; }
    // The bone frame's rotation in the global pose.
    Float4Slot Frame(int32_t bone) const
    {
        return SkeletonAxes::ApplyPostRotation(*skeleton, int32_t(Node(bone)), (*global)[Node(bone)].rotation);
    }
    // Where the bone frame looks: its +z axis (the character's forward at the reference).
    Float3Slot View(int32_t bone) const { return RotationTest::Rotate(Frame(bone), Float3Slot{0.0f, 0.0f, 1.0f, 0.0f}); }
};

}  // namespace SolverHumanoid
