/*
 * Converts between the position of a bone's node and an offset in the human pose, counted in the
 * axes frame of its parent bone and free of the parent's and the description's scale. One method
 * measures the offsets from a target pose, the other adds them to the children of a local pose.
 * Both write each child back to the local pose, so a later pair whose chain runs through an
 * earlier child sees it moved.
 */
#include "modules/animation/runtime/rig_definition.h"
#include "modules/animation/runtime/rotation_lanes.h"

using BlobFields::Float3Slot;
using namespace RotationLanes;

namespace {

struct OffsetNodes {
    int32_t child;
    int32_t parent;
    __m128 parentPostRotation;
};

OffsetNodes NodesOf(const HumanoidDescription& description, int32_t k)
{
    const int32_t parentBone = HumanTables::TranslationDofParent(k);
    return OffsetNodes{description.boneIndex[HumanTables::TranslationDofBone(k)], description.boneIndex[parentBone],
                       Load(HumanoidDescription::BoneAxes(description, parentBone).postRotation)};
}

}  // namespace

void HumanoidDescription::MeasureBoneOffsets(const HumanoidDescription& description,
                                             const SkeletonPose& targetGlobalPose, const Float3Slot* referenceOffsets,
                                             HumanoidPose& humanPose, SkeletonPose& localPose, SkeletonPose& globalPose)
{
    const Skeleton& skeleton = *description.skeleton;
    const __m128 inverseScale = SafeReciprocal(_mm_set1_ps(description.scale));
    for (int32_t k = 0; k < HumanTables::TranslationDofCount; ++k) {
        // Cleared ahead of the test so that a pair with an absent bone leaves a zero offset, not
        // an old value.
        humanPose.boneOffsets[k] = Float3Slot{};
        const OffsetNodes nodes = NodesOf(description, k);
        if (nodes.child < 0 || nodes.parent < 0)
            continue;
        // The chain is rebuilt from the local pose, then the child alone takes the target's
        // transform; turning it back to local lets later chains pass through the target position.
        SkeletonPose::NodeLocalToGlobal(skeleton, localPose, globalPose, nodes.child, -1);
        globalPose[uint32_t(nodes.child)] = targetGlobalPose[uint32_t(nodes.child)];
        SkeletonPose::NodeGlobalToLocal(skeleton, globalPose, localPose, nodes.child, -1);
        const TrsTransform& parent = globalPose[uint32_t(nodes.parent)];
        const __m128 frame = Normalise(Multiply(Load(parent.rotation), nodes.parentPostRotation));
        const __m128 offset = _mm_sub_ps(Load(globalPose[uint32_t(nodes.child)].position), Load(parent.position));
        // Undoes ApplyBoneOffsets in reverse order, the rotation before the parent's scale.
        // Without reference offsets, a distance of 0.8 under a parent scale of 2 and a description
        // scale of 4 is stored as 0.1, and applying it gives 0.1 * 4 * 2 = 0.8.
        __m128 o = _mm_mul_ps(Rotate(Conjugate(frame), offset), SafeReciprocal(Load(parent.scale)));
        if (referenceOffsets != nullptr)
            o = _mm_sub_ps(o, Load(referenceOffsets[k]));
        _mm_store_ps(&humanPose.boneOffsets[k].x, WithW(_mm_mul_ps(o, inverseScale), o));
    }
}

void HumanoidDescription::ApplyBoneOffsets(const HumanoidDescription& description, const HumanoidPose& humanPose,
                                           SkeletonPose& localPose, SkeletonPose& globalPose)
{
    const Skeleton& skeleton = *description.skeleton;
    for (int32_t k = 0; k < HumanTables::TranslationDofCount; ++k) {
        const OffsetNodes nodes = NodesOf(description, k);
        if (nodes.child < 0 || nodes.parent < 0)
            continue;
        // The chain from the parent bone down to the child, in the parent bone's parent frame.
        const int32_t above = skeleton.nodes[uint32_t(nodes.parent)].parentIndex;
        // An identity above the parent makes the chain relative to that node. The real global
        // transform there is lost, so globalPose serves as working space.
        if (above >= 0)
            globalPose[uint32_t(above)] = TrsTransform::Identity();
        SkeletonPose::NodeLocalToGlobal(skeleton, localPose, globalPose, nodes.child, nodes.parent);
        const TrsTransform& parent = globalPose[uint32_t(nodes.parent)];
        const __m128 frame = Normalise(Multiply(Load(parent.rotation), nodes.parentPostRotation));
        const __m128 offset = _mm_mul_ps(Load(humanPose.boneOffsets[k]), _mm_set1_ps(description.scale));
        TrsTransform& child = globalPose[uint32_t(nodes.child)];
        const __m128 moved = _mm_add_ps(Load(child.position), Rotate(frame, _mm_mul_ps(Load(parent.scale), offset)));
        _mm_store_ps(&child.position.x, ClearW(moved));
        SkeletonPose::NodeGlobalToLocal(skeleton, globalPose, localPose, nodes.child, nodes.child);
    }
}
