/*
 * Checks how a local skeleton pose is read into a humanoid pose's body values. A turned humanoid
 * without a chest gets its default pose plus a small rotation per bone. Each bone is then read
 * alone into a pose prefilled with a marker, and a last read takes the whole body at once.
 */
#include <gtest/gtest.h>

#include "modules/animation/runtime/joint_axes.h"
#include "tests/modules/animation/runtime/rotation_test_support.h"
#include "tests/modules/animation/test_humanoid.h"

namespace {

using namespace HumanTables;
using namespace RotationTest;
using BlobFields::Float4Slot;
using TestHumanoid::BlobHumanoid;

constexpr float Untouched = 99.0f;

TEST(HumanoidRetargetTest, EachBoneWritesExactlyItsOwnDofFromItsAxes)
{
    BlobHumanoid humanoid(TestHumanoid::Options{TestHumanoid::AllBones & ~(1u << Chest), true});
    const HumanoidDescription& description = *humanoid.description;
    SkeletonPose& local = humanoid.MakePose();
    SkeletonPose::Copy(*description.skeletonPose, local);
    for (int32_t bone = 0; bone < BodyBoneCount; ++bone) {
        TrsTransform& transform = local[BlobHumanoid::Node(bone)];
        // The axis x component cycles through -0.2, 0 and 0.2 with the bone number, so
        // neighbouring bones turn about different axes.
        transform.rotation = Product(transform.rotation, AxisAngle(0.2f * float(bone % 3) - 0.2f, 1.0f, 0.3f, 0.35f));
    }
    for (int32_t bone = 0; bone < BodyBoneCount; ++bone) {
        HumanoidPose pose;
        HumanoidPose::Init(pose);
        // Refilled for each bone, so a write into another bone's slot shows up as a value other
        // than 99.
        for (float& value : pose.bodyValues)
            value = Untouched;
        HumanoidDescription::BoneValuesFromPose(description, local, pose, bone);
        const Float4Slot values = GetNodeDofFromRotation(*humanoid.skeleton, local, int32_t(BlobHumanoid::Node(bone)));
        const float lanes[3] = {values.x, values.y, values.z};
        for (int32_t dof = 0; dof < BodyDofCount; ++dof) {
            const int32_t owner = BoneIndexFor52(dof);
            if (owner != bone || bone == Chest) {
                EXPECT_EQ(pose.bodyValues[dof], Untouched) << "bone " << bone << " dof " << dof;
                continue;
            }
            int32_t axis = 0;
            // Searches for the axis that maps to this slot; it ends only because the owner check
            // above has tied the slot to this bone.
            while (BodyDofIndex(bone, axis) != dof)
                ++axis;
            EXPECT_EQ(pose.bodyValues[dof], lanes[axis]) << "bone " << bone << " dof " << dof;
        }
    }
    // The body form reads bones 1-23; the hips are the root's.
    HumanoidPose pose;
    HumanoidPose::Init(pose);
    HumanoidDescription::BodyValuesFromPose(description, local, pose);
    EXPECT_NE(pose.bodyValues[BodyDofIndex(Spine, 0)], 0.0f);
    EXPECT_EQ(pose.bodyValues[BodyDofIndex(Chest, 0)], 0.0f) << "the absent chest";
}

}  // namespace
