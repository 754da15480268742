/*
 * Checks the body frame and the goal positions that HumanoidDescription derives from a global
 * pose. The expected values are built independently from a few bone positions and rotations. The
 * first test moves hips and shoulders by hand, while the second leaves the pose alone and changes
 * only the description's scale.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/modules/animation/runtime/rotation_test_support.h"
#include "tests/modules/animation/test_humanoid.h"

namespace {

using namespace HumanTables;
using namespace RotationTest;
using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

// A quaternion and its negative are the same rotation, hence the absolute dot product. Both inputs
// must have unit length. The tolerance applies to the cosine of half the angle between them, so
// 1e-5 still accepts about 0.009 radians.
void ExpectSameRotation(const Float4Slot& a, const Float4Slot& b, float tolerance)
{
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance);
}

TEST(HumanoidBodyFrameTest, BodyRotationFollowsTheHipsAndShoulders)
{
    TestHumanoid::BlobHumanoid humanoid(TestHumanoid::Options{}, false);
    HumanoidDescription& description = *humanoid.description;
    SkeletonPose& pose = *humanoid.globalPose;
    const auto place = [&](int32_t bone, Float3Slot p) { pose[TestHumanoid::BlobHumanoid::Node(bone)].position = p; };
    // Left to right runs along +x and hips to shoulders along +y, which is the unrotated body, so
    // the identity is expected.
    place(LeftUpperLeg, {-1, 0, 0, 0});
    place(RightUpperLeg, {1, 0, 0, 0});
    place(LeftUpperArm, {-1, 2, 0, 0});
    place(RightUpperArm, {1, 2, 0, 0});
    ExpectSameRotation(HumanoidDescription::BodyRotation(description, pose), Float4Slot{0, 0, 0, 1}, 1e-6f);
    // The four points turned turn the body; a root rotation is taken off.
    const Float4Slot turn = AxisAngle(0.3f, 1, -0.2f, 0.9f);
    // Each bone's position is read, turned and written back, so a bone listed twice would be
    // turned twice.
    for (int32_t bone : {LeftUpperLeg, RightUpperLeg, LeftUpperArm, RightUpperArm})
        place(bone, Rotate(turn, pose[TestHumanoid::BlobHumanoid::Node(bone)].position));
    ExpectSameRotation(HumanoidDescription::BodyRotation(description, pose), turn, 1e-5f);
    // The root rotation is removed on the right, as turn times its conjugate; quaternion products
    // do not commute, so the order matters.
    description.rootTransform.rotation = AxisAngle(0, 1, 0, 0.4f);
    ExpectSameRotation(HumanoidDescription::BodyRotation(description, pose),
                       Product(turn, Conj(description.rootTransform.rotation)), 1e-5f);
}

TEST(HumanoidBodyFrameTest, GoalPositionsAreTheKneesAndElbows)
{
    TestHumanoid::BlobHumanoid humanoid(TestHumanoid::Options{TestHumanoid::AllBones, true});
    HumanoidDescription& description = *humanoid.description;
    const SkeletonPose& pose = *humanoid.globalPose;
    const auto position = [&](int32_t bone) { return pose[TestHumanoid::BlobHumanoid::Node(bone)].position; };
    // A scale of 1 alone could not show whether the scale is applied. The pose stays the same for
    // both values.
    for (const float scale : {1.0f, 2.5f}) {
        description.scale = scale;
        // The hands' goals ignore the scale and the hands.
        for (int32_t goal : {2, 3}) {
            const Float3Slot expected = position(goal == 2 ? LeftLowerArm : RightLowerArm);
            const Float3Slot p = HumanoidDescription::GoalPosition(description, pose, goal);
            EXPECT_NEAR(p.x, expected.x, 1e-6f);
            EXPECT_NEAR(p.y, expected.y, 1e-6f);
            EXPECT_NEAR(p.z, expected.z, 1e-6f);
        }
        // The feet's goals move from the knee against the foot frame's y axis.
        for (int32_t goal : {0, 1}) {
            const int32_t foot = goal == 0 ? LeftFoot : RightFoot;
            // The foot frame is the foot's global rotation followed on the right by the bone's
            // post rotation, not the node rotation alone.
            const Float4Slot frame =
                Product(pose[TestHumanoid::BlobHumanoid::Node(foot)].rotation,
                        HumanoidDescription::BoneAxes(description, foot).postRotation);
            const Float3Slot y = Rotate(frame, Float3Slot{0, 1, 0, 0});
            const Float3Slot knee = position(goal == 0 ? LeftLowerLeg : RightLowerLeg);
            const Float3Slot p = HumanoidDescription::GoalPosition(description, pose, goal);
            // The offset works per component. If y were (0, 1, 0), x and z would stay at the knee
            // and only the height would drop, by scale * GoalOffsetK.y, which is 2.5 times as far
            // in the second pass.
            EXPECT_NEAR(p.x, knee.x - scale * GoalOffsetK.x * y.x, 1e-5f);
            EXPECT_NEAR(p.y, knee.y - scale * GoalOffsetK.y * y.y, 1e-5f);
            EXPECT_NEAR(p.z, knee.z - scale * GoalOffsetK.z * y.z, 1e-5f);
        }
    }
}

}  // namespace
