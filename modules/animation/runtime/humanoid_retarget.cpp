/*
 * Reads joint rotations back into humanoid values, the reverse of applying a pose. One bone at a
 * time, a node's rotation is split into three axis values and stored under the matching body DoF;
 * hands go through their own description. RetargetBone also sends the values back through the
 * joint, then corrects the outcome against the reference pose.
 */
#include "modules/animation/runtime/joint_axes.h"
#include "modules/animation/runtime/rig_definition.h"

using BlobFields::Float4Slot;
using namespace HumanTables;

void HumanoidDescription::BoneValuesFromPose(const HumanoidDescription& description, const SkeletonPose& localPose,
                                             HumanoidPose& humanPose, int32_t bone)
{
    const int32_t node = description.boneIndex[bone];
    if (node < 0)
        return;
    const Float4Slot values = GetNodeDofFromRotation(*description.skeleton, localPose, node);
    const float lanes[3] = {values.x, values.y, values.z};
    for (int32_t axis = 0; axis < 3; ++axis) {
        const int32_t dof = BodyDofIndex(bone, axis);
        // An axis without a DoF is dropped, and nothing is written for it.
        if (dof >= 0)
            humanPose.bodyValues[dof] = lanes[axis];
    }
}

void HumanoidDescription::BodyValuesFromPose(const HumanoidDescription& description, const SkeletonPose& localPose,
                                             HumanoidPose& humanPose)
{
    // Bone 0 is left out, so its values are not written here.
    for (int32_t bone = 1; bone < BodyBoneCount; ++bone)
        BoneValuesFromPose(description, localPose, humanPose, bone);
    // A hand whose flag is 0 stays null, and its finger values keep their earlier contents.
    const HandDescription* hands[2] = {description.flagA != 0 ? description.firstHand.Get() : nullptr,
                                       description.flagB != 0 ? description.secondHand.Get() : nullptr};
    for (int32_t hand = 0; hand < 2; ++hand)
        if (hands[hand] != nullptr)
            HandDescription::RotationsToDof(*hands[hand], *description.skeleton, localPose,
                                            humanPose.hands[hand].fingerValues, 0);
}

// Works in a fixed order: values from the local rotation, rotation from the values, global
// rotation up to stopBone, axis alignment, and back to local. The alignment needs the global
// rotation, and localPose would miss it without the last step. Nothing changes if either bone is
// absent.
void HumanoidDescription::RetargetBone(const HumanoidDescription& description, const SkeletonPose& referenceGlobalPose,
                                       HumanoidPose& humanPose, SkeletonPose& globalPose, SkeletonPose& localPose,
                                       int32_t bone, int32_t stopBone)
{
    const int32_t node = description.boneIndex[bone];
    const int32_t stop = description.boneIndex[stopBone];
    if (node < 0 || stop < 0)
        return;
    const Skeleton& skeleton = *description.skeleton;
    BoneValuesFromPose(description, localPose, humanPose, bone);
    BoneDofToRotation(description, humanPose, localPose, bone);
    SkeletonPose::NodeLocalToGlobalRotation(skeleton, localPose, globalPose, node, stop);
    SkeletonPose::AlignNodeAxis(skeleton, referenceGlobalPose, globalPose, node);
    SkeletonPose::NodeGlobalToLocalRotation(skeleton, globalPose, localPose, node, stop);
}
