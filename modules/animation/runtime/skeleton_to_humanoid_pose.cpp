/*
 * Turns a skeleton's local pose into a humanoid pose: body values, a root and limb goals.
 * SkeletonPoseToHumanPose reads the body values from a working pose twice, first after retargeting
 * and relaxing the limbs, then again after AimBone and the copied end rotations have brought them
 * back towards the source. sourceGlobalPose is the reference for limbs, hips and goals, while
 * globalPose and localPose are two views of the working pose, so a change to one has to reach the
 * other before it is read. The last rebuild, from the default pose, serves to find the root in
 * whose frame the goals are stored.
 */
#include "modules/animation/runtime/joint_axes.h"
#include "modules/animation/runtime/rig_definition.h"
#include "modules/animation/runtime/rotation_lanes.h"

using BlobFields::Float4Slot;
using namespace RotationLanes;
using namespace HumanTables;

namespace {

// The twist or side swing (degrees) below which a relaxation stops, for both loops.
constexpr float RelaxThreshold = 0.5f;
constexpr int32_t SideSwingIterations = 10;
constexpr int32_t TwistIterations = 5;

}  // namespace

// Turns bone so that childBone lies in the direction it has in targetGlobalPose, seen from the
// bone's present position. Only the direction is matched: with the child 1 unit away along x and
// its target 2 units away along y, the bone turns 90 degrees and the child stays 1 unit away. If
// either bone is absent, both poses stay as they are.
void HumanoidDescription::AimBone(const HumanoidDescription& description, const SkeletonPose& targetGlobalPose,
                                  SkeletonPose& globalPose, SkeletonPose& localPose, int32_t childBone, int32_t bone)
{
    const int32_t child = description.boneIndex[childBone];
    const int32_t node = description.boneIndex[bone];
    if (child < 0 || node < 0)
        return;
    const Skeleton& skeleton = *description.skeleton;
    const __m128 origin = ClearW(Load(globalPose[uint32_t(node)].position));
    const __m128 from = _mm_sub_ps(ClearW(Load(globalPose[uint32_t(child)].position)), origin);
    const __m128 to = _mm_sub_ps(ClearW(Load(targetGlobalPose[uint32_t(child)].position)), origin);
    const __m128 arc = ArcBetween(from, to);
    // A collapsed bone or a target straight behind it names no single turn: the bone stays.
    if (!(_mm_cvtss_f32(QuaternionLanes::Dot(arc, arc)) > JointAxesConstants::SafeNormaliseEpsilon))
        return;
    TrsTransform& transform = globalPose[uint32_t(node)];
    // The arc is measured between global directions, so it multiplies the global rotation from the
    // left, and the product is brought back to unit length.
    _mm_store_ps(&transform.rotation.x, Normalise(Multiply(arc, Load(transform.rotation))));
    // The turned node's local transform has to be taken first, because the next call works from
    // the local pose to bring the globals down to the child up to date.
    SkeletonPose::NodeGlobalToLocal(skeleton, globalPose, localPose, node, node);
    SkeletonPose::NodeLocalToGlobal(skeleton, localPose, globalPose, child, node);
}

void HumanoidDescription::SkeletonPoseToHumanPose(const HumanoidDescription& description,
                                                  const SkeletonPose& sourceLocalPose, HumanoidPose& humanPose,
                                                  SkeletonPose& sourceGlobalPose, SkeletonPose& globalPose,
                                                  SkeletonPose& localPose, SkeletonPose& scratchPose,
                                                  const BlobFields::Float3Slot* referenceOffsets)
{
    const Skeleton& skeleton = *description.skeleton;
    const SkeletonPose& defaultPose = *description.skeletonPose;
    SkeletonPose::LocalToGlobal(skeleton, sourceLocalPose, sourceGlobalPose);
    SkeletonPose::Copy(sourceGlobalPose, globalPose);
    SkeletonPose::Copy(sourceLocalPose, localPose);

    // Nodes outside the humanoid model keep their default rotations under their parents.
    for (uint32_t node = 1; node < skeleton.NodeCount(); ++node) {
        // The parent's global rotation is read in the same pass that rewrites it, so a parent must
        // have a lower index than its children for the new rotation to reach them.
        const SkeletonNode& record = skeleton.nodes[node];
        if (record.axesIndex != -1 || record.parentIndex < 0)
            continue;
        _mm_store_ps(&globalPose[node].rotation.x,
                     Multiply(Load(globalPose[uint32_t(record.parentIndex)].rotation), Load(defaultPose[node].rotation)));
    }
    // Only global rotations changed above, so the local rotations are derived from them again
    // before later steps read localPose.
    SkeletonPose::GlobalToLocalRotations(skeleton, globalPose, localPose);

    const int32_t hips = description.boneIndex[Hips];
    if (description.flagC != 0 && referenceOffsets != nullptr && hips >= 0) {
        // The hips' global transform goes in as their local one on the next line, so node 0 is
        // reset to keep its own transform from being applied on top.
        localPose[0] = TrsTransform::Identity();
        localPose[uint32_t(hips)] = sourceGlobalPose[uint32_t(hips)];
        MeasureBoneOffsets(description, sourceGlobalPose, referenceOffsets, humanPose, localPose, globalPose);
    }

    // Shoulders, arms and legs re-expressed through their DoF, each turned back onto the
    // source's bone axis; an absent shoulder leaves its upper arm to stop at itself.
    const auto present = [&](int32_t bone) { return description.boneIndex[bone] >= 0; };
    const int32_t retargets[][2] = {
        {LeftShoulder, LeftShoulder},
        {RightShoulder, RightShoulder},
        {LeftUpperArm, present(LeftShoulder) ? LeftShoulder : LeftUpperArm},
        {RightUpperArm, present(RightShoulder) ? RightShoulder : RightUpperArm},
        {LeftUpperLeg, LeftUpperLeg},
        {RightUpperLeg, RightUpperLeg},
        {LeftLowerArm, LeftUpperArm},
        {RightLowerArm, RightUpperArm},
        {LeftLowerLeg, LeftUpperLeg},
        {RightLowerLeg, RightUpperLeg},
    };
    // The table runs from the trunk outwards, so a lower arm or leg is handled after the upper
    // bone that carries it.
    for (const auto& pair : retargets)
        RetargetBone(description, sourceGlobalPose, humanPose, globalPose, localPose, pair[0], pair[1]);
    const int32_t limbs[4][2] = {
        {LeftUpperArm, LeftLowerArm}, {RightUpperArm, RightLowerArm}, {LeftUpperLeg, LeftLowerLeg},
        {RightUpperLeg, RightLowerLeg}};
    for (const auto& pair : limbs)
        RelaxSideSwing(description, localPose, scratchPose, pair[0], pair[1], RelaxThreshold, SideSwingIterations);

    // Reading the values out and writing them straight back leaves the limbs as the body values
    // can express them. The aiming below then works on the error this round trip leaves.
    BodyValuesFromPose(description, localPose, humanPose);
    BodyDofToRotations(description, humanPose, localPose);
    SkeletonPose::LocalToGlobal(skeleton, localPose, globalPose);
    const int32_t aims[4][2] = {{LeftFoot, LeftUpperLeg}, {RightFoot, RightUpperLeg}, {LeftHand, LeftUpperArm},
                                {RightHand, RightUpperArm}};
    // The upper bone is turned to bring the hand or foot into line, so the elbow or knee keeps its
    // local angle.
    for (const auto& pair : aims)
        AimBone(description, sourceGlobalPose, globalPose, localPose, pair[0], pair[1]);
    for (int32_t bone : {LeftHand, RightHand, LeftFoot, RightFoot, Head}) {
        const int32_t node = description.boneIndex[bone];
        if (node < 0)
            continue;
        // This has to follow the aiming, since turning an upper bone afterwards would carry the
        // hand or foot away from the source rotation copied here.
        globalPose[uint32_t(node)].rotation = sourceGlobalPose[uint32_t(node)].rotation;
        SkeletonPose::NodeGlobalToLocalRotation(skeleton, globalPose, localPose, node, node);
    }
    const int32_t twists[4][2] = {
        {LeftLowerArm, LeftHand}, {RightLowerArm, RightHand}, {LeftLowerLeg, LeftFoot}, {RightLowerLeg, RightFoot}};
    for (const auto& pair : twists)
        RelaxTwist(description, localPose, scratchPose, pair[0], pair[1], RelaxThreshold, TwistIterations);

    // This second reading replaces the first and takes in the aimed limbs, the copied end
    // rotations and the relaxed twists.
    BodyValuesFromPose(description, localPose, humanPose);
    // Starting from the default pose keeps leftovers of the working pose out of the rebuild
    // wherever BodyDofToRotations writes nothing.
    SkeletonPose::Copy(defaultPose, localPose);
    BodyDofToRotations(description, humanPose, localPose);
    SkeletonPose::LocalToGlobal(skeleton, localPose, globalPose);

    // The root: the rebuilt pose's body frame, carried from its hips onto the source's.
    Transform root = Identity();
    if (hips >= 0) {
        Transform body = Identity();
        body.position = ClearW(Load(CentreOfMass(description, globalPose)));
        body.rotation = Load(BodyRotation(description, globalPose));
        // With no rotation, rebuilt hips at height 1.0 and a body frame at 1.1 give an offset of
        // 0.1; source hips at (2, 1, 0) then put the root at (2, 1.1, 0).
        const Transform relative = InverseCompose(Load(globalPose[uint32_t(hips)]), body);
        root = Compose(Load(sourceGlobalPose[uint32_t(hips)]), relative);
        root.scale = _mm_set1_ps(1.0f);
    }
    const __m128 inverseScale = SafeReciprocal(_mm_set1_ps(description.scale));
    for (int32_t goal = 0; goal < GoalCount; ++goal) {
        const int32_t bone = GoalTableBone(goal, GoalDrivenBone);
        const int32_t node = description.boneIndex[bone];
        // A goal whose bone is absent keeps whatever humanPose already held for it.
        if (node < 0)
            continue;
        Transform target = Identity();
        target.position = ClearW(Load(sourceGlobalPose[uint32_t(node)].position));
        target.rotation = Normalise(Multiply(Load(sourceGlobalPose[uint32_t(node)].rotation),
                                             Load(BoneAxes(description, bone).postRotation)));
        if (goal < 2) {
            // A foot goal names the sole, the foot's length ahead of the ankle.
            const float length = BoneAxes(description, bone).length;
            target.position = _mm_add_ps(target.position, Rotate(target.rotation, _mm_setr_ps(length, 0, 0, 0)));
        }
        // Root and target are both still in skeleton units here. The root's own position is
        // divided by the scale only after the loop, because scaling it earlier would mix two units
        // in this composition.
        Transform relative = InverseCompose(root, target);
        relative.position = ClearW(_mm_mul_ps(relative.position, inverseScale));
        relative.scale = _mm_set1_ps(1.0f);
        humanPose.goals[goal].target = Store(relative);
    }
    root.position = ClearW(_mm_mul_ps(root.position, inverseScale));
    humanPose.root = Store(root);
}
