/*
 * Checks the conversion of a humanoid pose into a skeleton pose on a small test humanoid. Retarget
 * holds the humanoid, a placement and the output poses; its Run does the conversion and its Placed
 * computes by hand where a transform should land. The tests compare root and goals with Placed,
 * then read the DoF values back from the bone rotations to confirm that they survived. They also
 * cover the optional second pose, which replaces goals and values but not the root.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "modules/animation/runtime/joint_axes.h"
#include "tests/modules/animation/runtime/rotation_test_support.h"
#include "tests/modules/animation/test_humanoid.h"

namespace {

using namespace HumanTables;
using namespace RotationTest;
using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using TestHumanoid::BlobHumanoid;

void ExpectNear(const Float3Slot& a, const Float3Slot& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Accepts q and -q as equal through the absolute value. The dot product is the cosine of half the
// angle between the two, so a tolerance of 1e-5 corresponds to roughly 0.009 radians.
void ExpectSameRotation(const Float4Slot& a, const Float4Slot& b, float tolerance, const char* what)
{
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance) << what;
}

// The seed scales and signs the contents, so poses with seeds 1 and -2 differ in root, goals and
// values. Body values stay within 0.1 times the seed's magnitude.
HumanoidPose PoseWith(float seed)
{
    HumanoidPose pose;
    HumanoidPose::Init(pose);
    pose.root.position = Float3Slot{0.1f * seed, 0.9f, -0.2f * seed, 0};
    pose.root.rotation = AxisAngle(0, 1, 0, 0.3f * seed);
    for (int32_t goal = 0; goal < GoalCount; ++goal) {
        pose.goals[goal].target.position = Float3Slot{seed + float(goal), 0.5f, -seed, 0};
        pose.goals[goal].target.rotation = AxisAngle(1, float(goal), seed, 0.4f);
    }
    for (int32_t dof = 0; dof < BodyDofCount; ++dof)
        pose.bodyValues[dof] = 0.1f * seed * std::sin(float(dof));
    return pose;
}

struct Retarget {
    // Must stay the first member: the initialisers of local and global below call it, and members
    // are initialised in the order of declaration.
    BlobHumanoid humanoid{TestHumanoid::Options{TestHumanoid::AllBones, true}};
    SkeletonPose& local = humanoid.MakePose();
    SkeletonPose& global = humanoid.MakePose();
    HumanoidPose work;
    TrsTransform placement;

    Retarget()
    {
        placement.position = Float3Slot{2, 0, 1, 0};
        placement.rotation = AxisAngle(0, 1, 0, -0.7f);
    }
    // A null override means that the base supplies the goals and values as well as the root.
    void Run(const HumanoidPose& base, const HumanoidPose* override)
    {
        HumanoidDescription::HumanPoseToSkeletonPose(*humanoid.description, base, override, placement, work, local,
                                                     global);
    }
    // t placed by the placement at the humanoid's scale.
    TrsTransform Placed(TrsTransform t) const
    {
        // Only the position is scaled, and before composing, so the placement's own offset (2, 0,
        // 1) stays as it is.
        const float s = humanoid.description->scale;
        t.position = Float3Slot{t.position.x * s, t.position.y * s, t.position.z * s, 0};
        return Compose(placement, t);
    }
};

TEST(HumanoidPoseToSkeletonTest, GoalsAndRootArePlacedFromTheBasePose)
{
    Retarget retarget;
    const HumanoidPose base = PoseWith(1.0f);
    retarget.Run(base, nullptr);
    const TrsTransform root = retarget.Placed(base.root);
    ExpectNear(retarget.work.root.position, root.position, 1e-5f, "root");
    ExpectNear(retarget.local[0].position, root.position, 1e-5f, "node 0 holds the root");
    ExpectSameRotation(retarget.local[0].rotation, root.rotation, 1e-5f, "node 0 holds the root");
    for (int32_t goal = 0; goal < GoalCount; ++goal) {
        TrsTransform expected = retarget.Placed(base.goals[goal].target);
        // The first two goals are shifted back along their own x axis by the length of their goal
        // bone. The shift comes after placing and uses the length as stored, so an unturned goal
        // with length 0.1 would lose 0.1 in x.
        if (goal < 2) {
            const float length = HumanoidDescription::BoneAxes(*retarget.humanoid.description, GoalBone(goal)).length;
            const Float3Slot back = Rotate(expected.rotation, Float3Slot{-length, 0, 0, 0});
            expected.position = Float3Slot{expected.position.x + back.x, expected.position.y + back.y,
                                           expected.position.z + back.z, 0};
        }
        ExpectNear(retarget.work.goals[goal].target.position, expected.position, 1e-5f, "goal");
        ExpectSameRotation(retarget.work.goals[goal].target.rotation, expected.rotation, 1e-5f, "goal");
    }
    // The bones turn by the values; the hips sit in the body frame of the centre of mass.
    const Skeleton& skeleton = *retarget.humanoid.skeleton;
    for (int32_t bone = 1; bone < BodyBoneCount; ++bone) {
        // Goes the opposite way to the conversion, from local rotation to DoF values, so input and
        // output can be compared directly. The trigonometric round trip explains the looser
        // tolerance.
        const Float4Slot values = GetNodeDofFromRotation(skeleton, retarget.local, int32_t(BlobHumanoid::Node(bone)));
        const float lanes[3] = {values.x, values.y, values.z};
        for (int32_t axis = 0; axis < 3; ++axis) {
            if (BodyDofIndex(bone, axis) < 0)
                continue;
            EXPECT_NEAR(lanes[axis], base.bodyValues[BodyDofIndex(bone, axis)], 1e-4f) << bone;
        }
    }
    SkeletonPose& check = retarget.humanoid.MakePose();
    SkeletonPose& checkLocal = retarget.humanoid.MakePose();
    // Here the source comes first and the destination second, the reverse of HumanoidPose::Copy.
    SkeletonPose::Copy(retarget.local, checkLocal);
    // Node 0 carries the placed root. Replacing it with the identity leaves the pose in the body's
    // own frame, where the centre of mass has to be at the origin and the body rotation neutral.
    checkLocal[0] = TrsTransform::Identity();
    SkeletonPose::LocalToGlobal(skeleton, checkLocal, check);
    const Float3Slot centre = HumanoidDescription::CentreOfMass(*retarget.humanoid.description, check);
    ExpectNear(centre, Float3Slot{}, 1e-5f, "the centre of mass at the body frame's origin");
    ExpectSameRotation(HumanoidDescription::BodyRotation(*retarget.humanoid.description, check), Float4Slot{0, 0, 0, 1},
                       1e-5f, "the body unturned in its frame");
}

TEST(HumanoidPoseToSkeletonTest, AnOverrideGivesGoalsAndValuesAndTheBaseGivesTheRoot)
{
    Retarget retarget;
    const HumanoidPose base = PoseWith(1.0f);
    const HumanoidPose override = PoseWith(-2.0f);
    retarget.Run(base, &override);
    const TrsTransform root = retarget.Placed(base.root);
    ExpectNear(retarget.local[0].position, root.position, 1e-5f, "the base's root");
    // Starts at 2 because the first two goals also receive the bone-length shift, which the plain
    // placement does not include.
    for (int32_t goal = 2; goal < GoalCount; ++goal)
        ExpectNear(retarget.work.goals[goal].target.position, retarget.Placed(override.goals[goal].target).position,
                   1e-5f, "the override's goal");
    for (int32_t dof = 0; dof < BodyDofCount; ++dof)
        EXPECT_EQ(retarget.work.bodyValues[dof], override.bodyValues[dof]) << dof;
    // The work pose alone would not prove that the skeleton used the override, so one spine value
    // is read back from the finished rotations.
    const Float4Slot spine = GetNodeDofFromRotation(*retarget.humanoid.skeleton, retarget.local,
                                                    int32_t(BlobHumanoid::Node(Spine)));
    EXPECT_NEAR(spine.y, override.bodyValues[BodyDofIndex(Spine, 1)], 1e-4f);
}

}  // namespace
