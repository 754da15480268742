/*
 * Checks how the twist of a lower arm or lower leg is shared with the bone below it. A fixture
 * bends the left arm and records its global rotations before any sharing. The tests then change
 * the local pose, rebuild the globals and compare them with that record, or read the remaining
 * twist back as the x value of the node.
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

// The dot product of two unit quaternions is the cosine of half the angle between them, and its
// absolute value makes q and -q equal. The tolerance is on that cosine: 1e-5 still admits about
// 0.009 radians.
void ExpectSameRotation(const Float4Slot& a, const Float4Slot& b, float tolerance, const char* what)
{
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance) << what;
}

// The arm with a twisted and swung lower arm and a turned hand.
struct TwistedArm {
    // Must stay the first member: the pose references below are initialised from it in declaration
    // order.
    BlobHumanoid humanoid{TestHumanoid::Options{TestHumanoid::AllBones, true}};
    SkeletonPose& local = humanoid.MakePose();
    SkeletonPose& global = humanoid.MakePose();
    SkeletonPose& before = humanoid.MakePose();
    const uint32_t lowerArm = BlobHumanoid::Node(LeftLowerArm);
    const uint32_t hand = BlobHumanoid::Node(LeftHand);

    TwistedArm()
    {
        SkeletonPose::Copy(*humanoid.description->skeletonPose, local);
        SetNodeRotationFromDof(*humanoid.skeleton, local, Float4Slot{0.6f, 0.0f, 0.4f, 0}, int32_t(lowerArm));
        SetNodeRotationFromDof(*humanoid.skeleton, local, Float4Slot{0.0f, 0.3f, -0.2f, 0}, int32_t(hand));
        // Taken before any sharing, so it holds the rotations that a share is measured against.
        SkeletonPose::LocalToGlobal(*humanoid.skeleton, local, before);
    }
    void Share(float factor)
    {
        HumanoidDescription::ShareTwist(*humanoid.description, local, global, LeftLowerArm, LeftHand, factor);
    }
    // Builds a new pose from the current local one on each call, so it has to be called after the
    // share it is meant to show.
    SkeletonPose& Globals()
    {
        SkeletonPose& after = humanoid.MakePose();
        SkeletonPose::LocalToGlobal(*humanoid.skeleton, local, after);
        return after;
    }
    // Gives the x axis of the bone's frame in global space. A pure twist turns about this axis and
    // leaves it in place, so comparing it tests direction alone.
    Float3Slot BoneAxis(const SkeletonPose& pose, int32_t bone) const
    {
        const Float4Slot frame = Product(pose[BlobHumanoid::Node(bone)].rotation,
                                         HumanoidDescription::BoneAxes(*humanoid.description, bone).postRotation);
        return Rotate(frame, Float3Slot{1, 0, 0, 0});
    }
};

TEST(HumanoidTwistTest, AFullShareLeavesBothGlobalRotations)
{
    TwistedArm arm;
    arm.Share(1.0f);
    const SkeletonPose& after = arm.Globals();
    ExpectSameRotation(after[arm.lowerArm].rotation, arm.before[arm.lowerArm].rotation, 1e-5f, "lower arm");
    ExpectSameRotation(after[arm.hand].rotation, arm.before[arm.hand].rotation, 1e-5f, "hand");
}

TEST(HumanoidTwistTest, NoShareDropsTheTwistKeepsTheDirectionAndTheChild)
{
    TwistedArm arm;
    arm.Share(0.0f);
    const SkeletonPose& after = arm.Globals();
    const Float4Slot values = GetNodeDofFromRotation(*arm.humanoid.skeleton, arm.local, int32_t(arm.lowerArm));
    EXPECT_NEAR(values.x, 0.0f, 1e-4f) << "the twist is gone";
    const Float3Slot axis = arm.BoneAxis(after, LeftLowerArm), start = arm.BoneAxis(arm.before, LeftLowerArm);
    EXPECT_NEAR(axis.x, start.x, 1e-5f);
    EXPECT_NEAR(axis.y, start.y, 1e-5f);
    EXPECT_NEAR(axis.z, start.z, 1e-5f);
    // With the lower arm untwisted, the hand can only keep its global rotation if its local
    // rotation has taken up the twist.
    ExpectSameRotation(after[arm.hand].rotation, arm.before[arm.hand].rotation, 1e-5f, "hand");
    // A half share leaves half the twist's angle.
    TwistedArm half;
    half.Share(0.5f);
    // The fixture starts with a twist of 0.6, so a factor of 0.5 leaves 0.3.
    EXPECT_NEAR(GetNodeDofFromRotation(*half.humanoid.skeleton, half.local, int32_t(half.lowerArm)).x, 0.3f, 1e-3f);
}

TEST(HumanoidTwistTest, DistributionWalksArmsAndLegsByTheirFactors)
{
    TwistedArm arm;
    HumanoidDescription& description = *arm.humanoid.description;
    description.tuningB = 0.0f;  // lower arm to hand
    SetNodeRotationFromDof(*arm.humanoid.skeleton, arm.local, Float4Slot{0.5f, 0.1f, 0.0f, 0},
                           int32_t(BlobHumanoid::Node(RightLowerLeg)));
    description.tuningD = 1.0f;  // lower leg to foot keeps its twist
    SkeletonPose& scratch = arm.humanoid.MakePose();
    HumanoidDescription::DistributeTwist(description, arm.local, scratch);
    // The arm's factor of 0 removes its 0.6, while the leg's factor of 1 keeps its 0.5, so one
    // pass shows that each limb follows its own factor.
    EXPECT_NEAR(GetNodeDofFromRotation(*arm.humanoid.skeleton, arm.local, int32_t(arm.lowerArm)).x, 0.0f, 1e-4f);
    EXPECT_NEAR(GetNodeDofFromRotation(*arm.humanoid.skeleton, arm.local, int32_t(BlobHumanoid::Node(RightLowerLeg))).x,
                0.5f, 1e-4f);
    // Without its hand the lower arm is skipped.
    TwistedArm handless;
    handless.humanoid.description->boneIndex[LeftHand] = -1;
    const Float4Slot start = handless.local[handless.lowerArm].rotation;
    handless.Share(0.0f);
    // Compared exactly, since a skipped bone is not rewritten; a share of 0 would otherwise have
    // removed its twist.
    EXPECT_EQ(handless.local[handless.lowerArm].rotation.x, start.x);
}

}  // namespace
