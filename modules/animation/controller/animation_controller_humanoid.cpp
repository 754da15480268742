// The animation controller's humanoid accessors: the body transform, the four goals and the
// look-at of the evaluated humanoid pose, the human bones' transforms and rotations, and the
// humanoid settings of the evaluation input. Main-thread script calls, meant for the IK
// callback and the time between frames.

#include "modules/animation/controller/animation_controller.h"

#include "modules/animation/binding/clip_set_bindings.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/runtime/human_tables.h"
#include "modules/animation/runtime/joint_axes.h"
#include "modules/animation/runtime/quaternion_lanes.h"
#include "modules/animation/runtime/rig_definition.h"
#include "modules/animation/runtime/rig_workspaces.h"
#include "modules/animation/runtime/skeleton_pose.h"

namespace {

using QuaternionLanes::ToQuaternion;
using QuaternionLanes::ToSlot;
using QuaternionLanes::ToVector;

Quaternionf Unit(const Quaternionf& q) { return ToQuaternion(QuaternionNormalizeSafe(ToSlot(q))); }

// Guards the index into the pose's goal array, so negative goals and GoalCount itself are refused.
bool IsGoal(int32_t goal) { return goal >= 0 && goal < HumanTables::GoalCount; }

// Each side's foot bone.
constexpr int32_t LeftSide = 1;

}  // namespace

// The gate for the body, goal and look-at accessors: without an initialised humanoid set it gives
// null, on which getters return a default and setters do nothing. The pointer leads to the
// evaluation's own target pose, so setters change it in place. The scratch data is touched only
// after both tests pass.
HumanoidPose* AnimationController::GetHumanPose() const
{
    return mainSet.IsInitialised() && mainSet.IsHumanoid() ? mainSet.rigScratch->targetPose : nullptr;
}

// Joins the pose test and the range test, so callers need a single null check for both.
HumanoidGoal* AnimationController::GetGoal(int32_t goal) const
{
    HumanoidPose* pose = GetHumanPose();
    return pose != nullptr && IsGoal(goal) ? &pose->goals[goal] : nullptr;
}

Vector3f AnimationController::GetBodyPosition() const
{
    const HumanoidPose* pose = GetHumanPose();
    // Zero is also a possible position, so the result does not tell a caller that there is no
    // pose.
    return pose != nullptr ? ToVector(pose->root.position) : Vector3f(0.0f, 0.0f, 0.0f);
}

void AnimationController::SetBodyPosition(const Vector3f& position)
{
    if (HumanoidPose* pose = GetHumanPose())
        pose->root.position = ToSlot(position);
}

// Without a humanoid pose the argument is left untouched, so the caller must give it a value
// beforehand.
void AnimationController::GetBodyRotation(Quaternionf& rotation) const
{
    if (const HumanoidPose* pose = GetHumanPose())
        rotation = Unit(ToQuaternion(pose->root.rotation));
}

void AnimationController::SetBodyRotation(const Quaternionf& rotation)
{
    // Stored as given and brought to unit length only when GetBodyRotation reads it, unlike a goal
    // rotation, which is normalised on both sides.
    if (HumanoidPose* pose = GetHumanPose())
        pose->root.rotation = ToSlot(rotation);
}

Vector3f AnimationController::GetGoalPosition(int32_t goal) const
{
    const HumanoidGoal* entry = GetGoal(goal);
    return entry != nullptr ? ToVector(entry->target.position) : Vector3f(0.0f, 0.0f, 0.0f);
}

void AnimationController::SetGoalPosition(int32_t goal, const Vector3f& position)
{
    if (HumanoidGoal* entry = GetGoal(goal))
        entry->target.position = ToSlot(position);
}

// A goal's rotation is kept with its fixed offset applied, so that what a script writes it
// reads back.
Quaternionf AnimationController::GetGoalRotation(int32_t goal) const
{
    const HumanoidGoal* entry = GetGoal(goal);
    if (entry == nullptr)
        return Quaternionf::Identity();
    const Quaternionf offset = ToQuaternion(HumanTables::GoalRotationOffset(goal));
    // The stored value is r * offset, and multiplying by the conjugate on the right gives r *
    // offset * conjugate = r. This needs a unit offset and the same side as in SetGoalRotation, as
    // quaternion products do not commute.
    return Unit(ToQuaternion(entry->target.rotation) * Conjugate(offset));
}

void AnimationController::SetGoalRotation(int32_t goal, const Quaternionf& rotation)
{
    if (HumanoidGoal* entry = GetGoal(goal))
        entry->target.rotation = ToSlot(Unit(rotation * ToQuaternion(HumanTables::GoalRotationOffset(goal))));
}

float AnimationController::GetGoalPositionWeight(int32_t goal) const
{
    const HumanoidGoal* entry = GetGoal(goal);
    return entry != nullptr ? entry->positionWeight : 0.0f;
}

void AnimationController::SetGoalPositionWeight(int32_t goal, float weight)
{
    // Stored without clamping, as are the rotation and hint weights; keeping them in range is up
    // to the caller.
    if (HumanoidGoal* entry = GetGoal(goal))
        entry->positionWeight = weight;
}

float AnimationController::GetGoalRotationWeight(int32_t goal) const
{
    const HumanoidGoal* entry = GetGoal(goal);
    return entry != nullptr ? entry->rotationWeight : 0.0f;
}

void AnimationController::SetGoalRotationWeight(int32_t goal, float weight)
{
    if (HumanoidGoal* entry = GetGoal(goal))
        entry->rotationWeight = weight;
}

Vector3f AnimationController::GetHintPosition(int32_t goal) const
{
    // A hint lives in its goal's entry, so it takes the goal's index and the same range.
    const HumanoidGoal* entry = GetGoal(goal);
    return entry != nullptr ? ToVector(entry->hintPosition) : Vector3f(0.0f, 0.0f, 0.0f);
}

void AnimationController::SetHintPosition(int32_t goal, const Vector3f& position)
{
    if (HumanoidGoal* entry = GetGoal(goal))
        entry->hintPosition = ToSlot(position);
}

float AnimationController::GetHintWeight(int32_t goal) const
{
    const HumanoidGoal* entry = GetGoal(goal);
    return entry != nullptr ? entry->hintWeight : 0.0f;
}

void AnimationController::SetHintWeight(int32_t goal, float weight)
{
    if (HumanoidGoal* entry = GetGoal(goal))
        entry->hintWeight = weight;
}

void AnimationController::SetLookAtPosition(const Vector3f& position)
{
    if (HumanoidPose* pose = GetHumanPose())
        pose->lookAtPosition = ToSlot(position);
}

// The overall weight is multiplied into the three part weights and not kept by itself, while the
// clamp is stored unscaled in x. For weight 0.5, body 0.4, head 1, eyes 0 and clamp 0.7 the lanes
// become 0.7, 0.2, 0.5, 0.
void AnimationController::SetLookAtWeights(float weight, float body, float head, float eyes, float clamp)
{
    HumanoidPose* pose = GetHumanPose();
    if (pose == nullptr)
        return;
    pose->lookAtWeights.x = clamp;
    pose->lookAtWeights.y = weight * body;
    pose->lookAtWeights.z = weight * head;
    pose->lookAtWeights.w = weight * eyes;
}

// Gives an index into the human skeleton, not the rig's. A missing rig, an uninitialised set and
// an unmapped bone all end as -1, so callers test only for a negative value.
int32_t AnimationController::HumanBoneToHumanNode(int32_t humanBone) const
{
    const RigAsset* rig = GetHumanoidRig();
    if (!mainSet.IsInitialised() || rig == nullptr)
        return -1;
    const int32_t node = rig->BoneToNode(humanBone);
    return node >= 0 ? node : -1;
}

// Goes through two mappings, from human bone to human node and from there to rig node, before it
// looks for the transform. Null means that one of the steps had no entry.
Transform* AnimationController::GetHumanBoneTransform(int32_t humanBone) const
{
    const int32_t humanNode = HumanBoneToHumanNode(humanBone);
    if (humanNode < 0)
        return nullptr;
    // A node that is not negative proves that the rig asset exists, so it is not tested again.
    const RigDefinition& rig = *GetHumanoidRig()->GetDefinition();
    if (uint32_t(humanNode) >= rig.humanToRig.Size())
        return nullptr;
    const int32_t node = rig.humanToRig[uint32_t(humanNode)];
    if (node < 0)
        return nullptr;
    // With a transform hierarchy the rig node indexes the binding directly. Without one only
    // exposed nodes have a transform, so the records are searched and an unexposed bone gives
    // null.
    if (transformHierarchy != 0) {
        const SkeletonTransformBinding* binding = mainSet.skeletonBinding;
        return binding != nullptr && uint32_t(node) < binding->nodeCount ? binding->nodeTransforms[node] : nullptr;
    }
    for (uint32_t index = 0; index < mainSet.exposedCount; ++index)
        if (mainSet.exposedRecords[index].node == node)
            return mainSet.exposedRecords[index].transform;
    return nullptr;
}

// The local pose is indexed by human node, so the step through humanToRig that
// GetHumanBoneTransform takes must not be added here. The rotation is stored without normalising.
void AnimationController::SetHumanBoneRotation(int32_t humanBone, const Quaternionf& rotation)
{
    const int32_t humanNode = HumanBoneToHumanNode(humanBone);
    SkeletonPose* pose = mainSet.humanPoses != nullptr ? mainSet.humanPoses->localPose : nullptr;
    if (humanNode < 0 || pose == nullptr || uint32_t(humanNode) >= pose->transforms.Size())
        return;
    pose->transforms[uint32_t(humanNode)].rotation = ToSlot(rotation);
}

bool AnimationController::IsTransformControlled(const Transform* transform) const
{
    if (!mainSet.IsBound() || transform == nullptr)
        return false;
    if (transformHierarchy != 0) {
        const SkeletonTransformBinding* binding = mainSet.skeletonBinding;
        // A null binding ends the loop at once, and the answer is then false.
        for (uint32_t node = 0; binding != nullptr && node < binding->nodeCount; ++node)
            if (binding->nodeTransforms[node] == transform)
                return true;
        return false;
    }
    // A record with node -1 belongs to no rig node, so its transform does not count as controlled
    // even when it matches.
    for (uint32_t index = 0; index < mainSet.exposedCount; ++index)
        if (mainSet.exposedRecords[index].transform == transform && mainSet.exposedRecords[index].node != -1)
            return true;
    return false;
}

bool AnimationController::GetNoBasePose() const
{
    // Needs only an initialised set, so it also works for a rig that is not humanoid, unlike the
    // option and weight below.
    return mainSet.IsInitialised() && mainSet.frame->noBasePose != 0;
}

void AnimationController::SetNoBasePose(bool value)
{
    if (mainSet.IsInitialised())
        mainSet.frame->noBasePose = value ? 1 : 0;
}

bool AnimationController::GetHumanoidOption() const
{
    // The flag lies in the frame input, yet it is reached only through the humanoid test, so other
    // sets read false and ignore writes.
    return GetHumanPose() != nullptr && mainSet.frame->humanoidOption != 0;
}

void AnimationController::SetHumanoidOption(bool value)
{
    if (GetHumanPose() != nullptr)
        mainSet.frame->humanoidOption = value ? 1 : 0;
}

float AnimationController::GetHumanoidWeight() const
{
    return GetHumanPose() != nullptr ? mainSet.rigInput->value : 0.0f;
}

void AnimationController::SetHumanoidWeight(float weight)
{
    if (GetHumanPose() != nullptr)
        mainSet.rigInput->value = weight;
}

bool AnimationController::HasValidRig() const
{
    const RigAsset* rig = GetHumanoidRig();
    // An asset can be present without a definition, so both are tested before RigHasRootNode reads
    // the root index.
    return rig != nullptr && rig->GetDefinition() != nullptr;
}

bool AnimationController::IsHumanoidRig() const
{
    const RigAsset* rig = GetHumanoidRig();
    return rig != nullptr && rig->IsHuman();
}

bool AnimationController::RigHasRootNode() const
{
    return HasValidRig() && GetHumanoidRig()->GetDefinition()->rootIndex != -1;
}

float AnimationController::GetHumanScale() const
{
    const RigAsset* rig = GetHumanoidRig();
    const RigDefinition* definition = rig != nullptr ? rig->GetDefinition() : nullptr;
    // Falls back to 1, which leaves a length multiplied by it unchanged, when there is no rig,
    // definition or human part.
    return definition != nullptr && !definition->human.IsNull() ? definition->human->scale : 1.0f;
}

float AnimationController::GetSideBoneLength(int32_t side) const
{
    if (!IsHumanoidRig())
        return 0.0f;
    // Only side 1 selects the left foot; every other value, such as 0 or 2, selects the right one.
    return HumanoidDescription::FootAxesLength(*GetHumanoidRig()->GetDefinition()->human, side == LeftSide);
}
