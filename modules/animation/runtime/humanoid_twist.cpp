/*
 * Moves part of a limb bone's roll onto the next joint while the bone keeps its direction and the
 * child its orientation. DistributeTwist applies ShareTwist to each arm and leg pair. The local
 * pose carries the result; the global pose is working space whose rotations along the chain are
 * overwritten.
 */
#include "modules/animation/runtime/joint_axes.h"
#include "modules/animation/runtime/rig_definition.h"

using BlobFields::Float4Slot;
using namespace HumanTables;

void HumanoidDescription::ShareTwist(const HumanoidDescription& description, SkeletonPose& localPose,
                                     SkeletonPose& globalPose, int32_t bone, int32_t childBone, float factor)
{
    const int32_t node = description.boneIndex[bone];
    const int32_t child = description.boneIndex[childBone];
    if (node < 0 || child < 0)
        return;
    const Skeleton& skeleton = *description.skeleton;
    const JointAxes& axes = BoneAxes(description, bone);
    // The chain is measured in the frame of the bone's parent.
    const int32_t parent = skeleton.nodes[uint32_t(node)].parentIndex;
    // Identity makes the rotations below relative to the parent; its stored global rotation is
    // lost.
    if (parent >= 0)
        globalPose[uint32_t(parent)].rotation = TrsTransform::Identity().rotation;
    SkeletonPose::NodeLocalToGlobalRotation(skeleton, localPose, globalPose, child, node);
    const Float4Slot start = localPose[uint32_t(node)].rotation;
    // Taken before the bone changes, as this is the orientation the child must keep.
    const Float4Slot childGlobal = globalPose[uint32_t(child)].rotation;
    Float4Slot values = JointAxes::RotationToDof(start, axes);
    // Only x, the twist, shrinks: 0.8 with a factor of 0.25 becomes 0.2, and the child takes up
    // the rest.
    values.x *= factor;
    const Float4Slot twisted = JointAxes::DofToRotation(values, axes);
    localPose[uint32_t(node)].rotation = AlignBoneAxis(skeleton, start, twisted, node);
    // Refreshes the bone's global rotation, which the child's local rotation is solved against. It
    // overwrites the child's too, hence the restore.
    SkeletonPose::NodeLocalToGlobalRotation(skeleton, localPose, globalPose, child, node);
    globalPose[uint32_t(child)].rotation = childGlobal;
    SkeletonPose::NodeGlobalToLocalRotation(skeleton, globalPose, localPose, child, child);
}

void HumanoidDescription::DistributeTwist(const HumanoidDescription& description, SkeletonPose& localPose,
                                          SkeletonPose& globalPose)
{
    struct Pair {
        int32_t bone;
        int32_t child;
        float factor;
    };
    // The outer pair of a limb goes first, so the lower bone's twist is measured before the upper
    // bone passes more down.
    const Pair pairs[] = {
        {LeftLowerArm, LeftHand, description.tuningB},      {LeftUpperArm, LeftLowerArm, description.tuningA},
        {RightLowerArm, RightHand, description.tuningB},    {RightUpperArm, RightLowerArm, description.tuningA},
        {LeftLowerLeg, LeftFoot, description.tuningD},      {LeftUpperLeg, LeftLowerLeg, description.tuningC},
        {RightLowerLeg, RightFoot, description.tuningD},    {RightUpperLeg, RightLowerLeg, description.tuningC},
    };
    for (const Pair& pair : pairs)
        ShareTwist(description, localPose, globalPose, pair.bone, pair.child, pair.factor);
}
