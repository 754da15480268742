/*
 * Derives two references from a global pose: how the body is turned, and the point a limb goal
 * stands for. The body's turn comes from where the upper legs and upper arms lie, not from a
 * node's rotation, and is given relative to the description's root transform. The goal point
 * starts at the limb's middle joint and, for the first two goals, is moved using an axis of the
 * limb's end bone.
 */
#include <cmath>

#include "modules/animation/runtime/joint_axes.h"
#include "modules/animation/runtime/rig_definition.h"
#include "modules/animation/runtime/rotation_lanes.h"

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using namespace RotationLanes;

namespace {

__m128 PositionOf(const HumanoidDescription& description, const SkeletonPose& pose, int32_t bone)
{
    const int32_t node = description.boneIndex[bone];
    return node < 0 ? _mm_setzero_ps() : ClearW(Load(pose[uint32_t(node)].position));
}

}  // namespace

Float4Slot HumanoidDescription::BodyRotation(const HumanoidDescription& description, const SkeletonPose& globalPose)
{
    using namespace HumanTables;
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 legs = _mm_mul_ps(_mm_add_ps(PositionOf(description, globalPose, LeftUpperLeg),
                                              PositionOf(description, globalPose, RightUpperLeg)), half);
    const __m128 arms = _mm_mul_ps(_mm_add_ps(PositionOf(description, globalPose, LeftUpperArm),
                                              PositionOf(description, globalPose, RightUpperArm)), half);
    const __m128 up = NormaliseVector(_mm_sub_ps(arms, legs));
    // The hip and shoulder lines are added at their full lengths, so a twist between them is
    // averaged and the wider line counts for more.
    const __m128 side = NormaliseVector(
        _mm_add_ps(_mm_sub_ps(PositionOf(description, globalPose, RightUpperLeg),
                              PositionOf(description, globalPose, LeftUpperLeg)),
                   _mm_sub_ps(PositionOf(description, globalPose, RightUpperArm),
                              PositionOf(description, globalPose, LeftUpperArm))));
    const __m128 forward = Cross(side, up);
    // side need not be square to up, so a second cross product replaces it while up stays exact:
    // side (1, 0, 0) and up (0, 1, 0) give forward (0, 0, 1) and across (1, 0, 0).
    const __m128 across = Cross(up, forward);
    const Float4Slot q = RotationFromAxisVectors(Store3(across), Store3(up), Store3(forward));
    // A pose whose frame equals the root rotation yields the identity.
    return Store(Normalise(Multiply(Load(q), Conjugate(Load(description.rootTransform.rotation)))));
}

Float3Slot HumanoidDescription::GoalPosition(const HumanoidDescription& description, const SkeletonPose& globalPose,
                                             int32_t goal)
{
    const int32_t middle = description.boneIndex[HumanTables::GoalTableBone(goal, HumanTables::GoalLimbMiddle)];
    if (middle < 0)
        return Float3Slot{};
    const __m128 position = ClearW(Load(globalPose[uint32_t(middle)].position));
    if (goal >= 2)
        return Store3(position);
    const int32_t endBone = HumanTables::GoalTableBone(goal, HumanTables::GoalLimbEnd);
    const int32_t end = description.boneIndex[endBone];
    if (end < 0)
        return Store3(position);
    const __m128 frame =
        Normalise(Multiply(Load(globalPose[uint32_t(end)].rotation), Load(BoneAxes(description, endBone).postRotation)));
    const __m128 y = Rotate(frame, _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f));
    // GoalOffsetK multiplies the already rotated axis lane by lane, so it weighs global x, y and z
    // rather than the bone's own axes.
    const __m128 offset = _mm_mul_ps(_mm_mul_ps(Load(HumanTables::GoalOffsetK), y), _mm_set1_ps(description.scale));
    return Store3(_mm_sub_ps(position, offset));
}
