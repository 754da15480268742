/*
 * Turns a humanoid pose into local and global poses of the skeleton, beneath a given root
 * transform. The root and goals are first scaled and placed in workPose, then the body values
 * become joint rotations. A global pass over the base pose supplies the body frame in which the
 * hips are stored. Only after that does an optional override pose replace joint rotations, so it
 * supplies the goals but has no say in the hips' frame.
 */
#include "modules/animation/runtime/rig_definition.h"
#include "modules/animation/runtime/rotation_lanes.h"

using namespace RotationLanes;
using namespace HumanTables;

namespace {

// t with its position at the humanoid's scale, placed below root.
Transform Placed(const Transform& root, const TrsTransform& t, float scale)
{
    Transform scaled = Load(t);
    scaled.position = ClearW(_mm_mul_ps(scaled.position, _mm_set1_ps(scale)));
    return Compose(root, scaled);
}

// Folding changes pose itself, which is why callers pass their work copy, and it has to come
// before the values are read as rotations.
void RotationsFromValues(const HumanoidDescription& description, HumanoidPose& pose, SkeletonPose& localPose)
{
    HumanoidPose::FoldMissingBoneDof(description, pose);
    HumanoidDescription::BodyDofToRotations(description, pose, localPose);
}

}  // namespace

void HumanoidDescription::HumanPoseToSkeletonPose(const HumanoidDescription& description, const HumanoidPose& basePose,
                                                  const HumanoidPose* overridePose, const TrsTransform& rootTransform,
                                                  HumanoidPose& workPose, SkeletonPose& localPose,
                                                  SkeletonPose& globalPose)
{
    const Skeleton& skeleton = *description.skeleton;
    const Transform root = Load(rootTransform);
    HumanoidPose::Copy(workPose, basePose, false);
    // Follows the copy, which would otherwise be free to overwrite the placed root.
    workPose.root = Store(Placed(root, basePose.root, description.scale));
    const HumanoidPose& goalSource = overridePose != nullptr ? *overridePose : basePose;
    for (int32_t goal = 0; goal < GoalCount; ++goal) {
        Transform target = Placed(root, goalSource.goals[goal].target, description.scale);
        if (goal < 2) {
            // A foot goal names the sole: the ankle lies the foot's length back along its x axis.
            const float length = BoneAxes(description, goal == 0 ? LeftFoot : RightFoot).length;
            const __m128 back = _mm_mul_ps(target.scale, _mm_setr_ps(-length, 0.0f, 0.0f, 0.0f));
            target.position = _mm_add_ps(target.position, Rotate(target.rotation, back));
        }
        workPose.goals[goal].target = Store(target);
    }

    // Gives localPose a defined start, so that nodes the body values do not drive hold the
    // description's own pose.
    if (!description.skeletonPose.IsNull())
        SkeletonPose::Copy(*description.skeletonPose, localPose);
    RotationsFromValues(description, workPose, localPose);
    // The centre of mass and body rotation below are measured on this global pose.
    SkeletonPose::LocalToGlobal(skeleton, localPose, globalPose);
    const int32_t hips = description.boneIndex[Hips];
    if (hips >= 0) {
        // The hips are held in the body frame: the centre of mass turned by the body rotation.
        Transform body = Identity();
        body.position = ClearW(Load(CentreOfMass(description, globalPose)));
        body.rotation = Load(BodyRotation(description, globalPose));
        localPose[uint32_t(hips)] = Store(InverseCompose(body, Load(globalPose[uint32_t(hips)])));
    }
    if (overridePose != nullptr) {
        HumanoidPose::Copy(workPose, *overridePose, true);
        RotationsFromValues(description, workPose, localPose);
    }
    if (description.flagC != 0)
        ApplyBoneOffsets(description, workPose, localPose, globalPose);
    if (localPose.Count() != 0)
        localPose[0] = workPose.root;
}
