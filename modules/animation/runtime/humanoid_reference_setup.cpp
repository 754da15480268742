/*
 * Calibrates a description from a global reference pose. The body's centre of mass and rotation
 * become the root transform, and the height of that centre becomes the scale. Each present body
 * bone then gets its joint axes, aimed at a child node picked by ChildOf or, where there is none,
 * sized by a factor alone.
 */
#include <initializer_list>

#include "modules/animation/runtime/humanoid_description.h"
#include "modules/animation/runtime/joint_axes.h"

using BlobFields::Float3Slot;
using namespace HumanTables;

namespace {

// In the lists given to FirstPresent, node is a body bone number; in its result it is a skeleton
// node index, or -1 for no child.
struct ChildChoice {
    int32_t node;
    float factor;
};

// The first present bone of the list, with its factor; no child when none is present.
ChildChoice FirstPresent(const HumanoidDescription& description, std::initializer_list<ChildChoice> bones)
{
    for (const ChildChoice& choice : bones)
        if (description.boneIndex[choice.node] >= 0)
            return ChildChoice{description.boneIndex[choice.node], choice.factor};
    return ChildChoice{-1, 1.0f};
}

// The bone must be present: the foot case indexes the pose with its node unchecked.
ChildChoice ChildOf(const HumanoidDescription& description, const SkeletonPose& referenceGlobalPose, int32_t bone)
{
    using namespace HumanoidDescriptionConstants;
    switch (bone) {
    case Hips:
        return FirstPresent(description, {{Spine, 1.0f}});
    case LeftUpperLeg:
    case RightUpperLeg:
    case LeftLowerLeg:
    case RightLowerLeg:
    case LeftShoulder:
    case RightShoulder:
    case LeftUpperArm:
    case RightUpperArm:
    case LeftLowerArm:
    case RightLowerArm:
        // Relies on the bone numbering, in which the next joint of the same side lies two further
        // on.
        return FirstPresent(description, {{bone + 2, 1.0f}});
    case LeftFoot:
    case RightFoot:
        // The foot's length is the height of its joint: the negated height, so that the
        // factor's size is that height whatever the foot's side of the ground.
        return ChildChoice{-1, -referenceGlobalPose[uint32_t(description.boneIndex[bone])].position.y};
    // The order is the preference: without a chest the spine aims at the neck, and without both at
    // the head.
    case Spine:
        return FirstPresent(description, {{Chest, 1.0f}, {Neck, 1.0f}, {Head, 1.0f}});
    case Chest:
        return FirstPresent(description, {{Neck, 1.0f}, {Head, 1.0f}});
    case Neck:
        return FirstPresent(description, {{Head, 1.0f}});
    case Head:
        // With no bone beyond it, the head takes its axis from one below, with a factor that
        // depends on which was found.
        return FirstPresent(description, {{Neck, FullAway}, {Chest, HalfAway}, {Spine, QuarterAway}});
    case LeftHand:
    case RightHand:
        return FirstPresent(description, {{bone - 2, HalfAway}});
    case LeftToes:
    case RightToes:
        return FirstPresent(description, {{bone - 14, ToesFromFoot}});
    default:
        return ChildChoice{-1, EndBoneLength};
    }
}

}  // namespace

void HumanoidDescription::SetupFromReferencePose(HumanoidDescription& description,
                                                 const SkeletonPose& referenceGlobalPose)
{
    description.rootTransform = TrsTransform::Identity();
    const BlobFields::Float4Slot rotation = BodyRotation(description, referenceGlobalPose);
    const Float3Slot centre = CentreOfMass(description, referenceGlobalPose);
    description.rootTransform.position = centre;
    description.rootTransform.rotation = rotation;
    // HumanPoseToSkeletonPose multiplies positions by this, so a pose height of 1 lands at the
    // reference height of the centre of mass.
    description.scale = centre.y;
    if (!description.skeletonPose.IsNull())
        SkeletonPose::GlobalToLocal(*description.skeleton, referenceGlobalPose, *description.skeletonPose);
    Skeleton& skeleton = *description.skeleton;
    for (int32_t bone = 0; bone < BodyBoneCount; ++bone) {
        const int32_t node = description.boneIndex[bone];
        if (node < 0)
            continue;
        const ChildChoice child = ChildOf(description, referenceGlobalPose, bone);
        Skeleton::SetupNodeAxes(skeleton, referenceGlobalPose, *BodyBoneByIndex(bone), node, child.node, true,
                                child.factor);
    }
}
