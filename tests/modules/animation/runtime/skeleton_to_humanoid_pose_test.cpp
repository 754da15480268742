/*
 * Converts skeleton poses into humanoid poses and back, checking body values, the root frame,
 * goals and bone offsets. The Conversion fixture owns one humanoid and the scratch poses: Read
 * turns a local skeleton pose into a humanoid pose, and Write goes the other way. The tests cover
 * the description's own pose, whose expected result is worked out by hand, a round trip over
 * pseudo-random poses, and a description with zero scale. Tests that change the description do so
 * on their own Conversion, so the change does not reach the others.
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
using TestHumanoid::BlobHumanoid;

// The angle between two rotations (radians), from the turn between them, which stays exact
// for small angles.
float AngleBetween(const Float4Slot& a, const Float4Slot& b)
{
    // The absolute value of w makes q and -q count as the same rotation: for b = -a, r is (0, 0,
    // 0, -1) and the angle is 0, not a full turn. Results lie between 0 and pi.
    const Float4Slot r = Product(Conj(a), b);
    return 2.0f * std::atan2(std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z), std::fabs(r.w));
}

// The order of the members matters: work is filled from humanoid, so humanoid must be declared,
// and therefore built, first.
struct Conversion {
    BlobHumanoid humanoid{TestHumanoid::Options{TestHumanoid::AllBones, true}};
    SkeletonPose* work[4] = {&humanoid.MakePose(), &humanoid.MakePose(), &humanoid.MakePose(), &humanoid.MakePose()};

    HumanoidPose Read(const SkeletonPose& local, const Float3Slot* references = nullptr)
    {
        HumanoidPose pose;
        HumanoidPose::Init(pose);
        // Fills the offsets with 9 as a marker, so a test can tell whether the conversion wrote
        // them or left them alone.
        for (Float3Slot& offset : pose.boneOffsets)
            offset = Float3Slot{9, 9, 9, 0};
        HumanoidDescription::SkeletonPoseToHumanPose(*humanoid.description, local, pose, *work[0], *work[1], *work[2],
                                                     *work[3], references);
        return pose;
    }
    SkeletonPose& Write(const HumanoidPose& pose)
    {
        // Takes new poses on each call rather than using work, because the round-trip test holds
        // the results of two calls at once and compares them. The returned reference must not be
        // used after the Conversion is gone.
        SkeletonPose& local = humanoid.MakePose();
        SkeletonPose& global = humanoid.MakePose();
        HumanoidPose target;
        HumanoidDescription::HumanPoseToSkeletonPose(*humanoid.description, pose, nullptr, TrsTransform::Identity(),
                                                     target, local, global);
        return local;
    }
};

TEST(SkeletonToHumanoidPoseTest, TheDefaultPoseReadsAsTheNeutralPoseAtItsBodyFrame)
{
    Conversion conversion;
    const HumanoidDescription& description = *conversion.humanoid.description;
    const SkeletonPose& source = *description.skeletonPose;
    const HumanoidPose pose = conversion.Read(source);
    for (int32_t dof = 0; dof < BodyDofCount; ++dof)
        EXPECT_NEAR(pose.bodyValues[dof], 0.0f, 1e-4f) << dof;
    const SkeletonPose& global = *conversion.humanoid.globalPose;
    const Float3Slot centre = HumanoidDescription::CentreOfMass(description, global);
    const float scale = description.scale;
    EXPECT_NEAR(pose.root.position.x, centre.x / scale, 1e-5f);
    EXPECT_NEAR(pose.root.position.y, centre.y / scale, 1e-5f);
    EXPECT_NEAR(pose.root.position.z, centre.z / scale, 1e-5f);
    // Either sign of w stands for the same unturned rotation, so only its size is compared.
    EXPECT_NEAR(std::fabs(pose.root.rotation.w), 1.0f, 1e-5f) << "the reference body is unturned";
    for (int32_t goal = 0; goal < GoalCount; ++goal) {
        const int32_t bone = GoalBone(goal);
        Float3Slot expected = global[BlobHumanoid::Node(bone)].position;
        // The first two goals are measured at the far end of their bone, not at its node. The
        // bone's length along x is turned into global space by the node's rotation times the axes'
        // post rotation, then added to the node's position.
        if (goal < 2) {
            const Float4Slot frame = Product(global[BlobHumanoid::Node(bone)].rotation,
                                             HumanoidDescription::BoneAxes(description, bone).postRotation);
            const Float3Slot ahead =
                Rotate(frame, Float3Slot{HumanoidDescription::BoneAxes(description, bone).length, 0, 0, 0});
            expected = Float3Slot{expected.x + ahead.x, expected.y + ahead.y, expected.z + ahead.z, 0};
        }
        const Float3Slot& p = pose.goals[goal].target.position;
        // Goals are stored relative to the centre of mass and divided by the scale. No rotation
        // has to be undone here because the body frame was just found to be unturned.
        EXPECT_NEAR(p.x, (expected.x - centre.x) / scale, 1e-5f) << goal;
        EXPECT_NEAR(p.y, (expected.y - centre.y) / scale, 1e-5f) << goal;
        EXPECT_NEAR(p.z, (expected.z - centre.z) / scale, 1e-5f) << goal;
    }
    // Bone offsets are measured only with flagC and references.
    EXPECT_EQ(pose.boneOffsets[0].x, 9.0f);
    conversion.humanoid.description->flagC = 1;
    EXPECT_EQ(conversion.Read(source).boneOffsets[3].y, 9.0f);
    const Float3Slot references[TranslationDofCount] = {};
    EXPECT_NE(conversion.Read(source, references).boneOffsets[3].y, 9.0f);
}

TEST(SkeletonToHumanoidPoseTest, ConvertingBackReproducesTheBodyRotations)
{
    Conversion conversion;
    uint32_t state = 99;
    const auto random = [&state]() {
        // The unsigned product wraps modulo 2^32, giving the same sequence on every platform. The
        // top 24 bits fit a float exactly and map to the range from -1 up to but not including 1:
        // 12582912 / 2^24 = 0.75, which becomes 0.5.
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1 << 24) * 2.0f - 1.0f;
    };
    for (int32_t trial = 0; trial < 8; ++trial) {
        HumanoidPose pose;
        HumanoidPose::Init(pose);
        pose.root.position = Float3Slot{0.2f * random(), 1.0f, 0.2f * random(), 0};
        pose.root.rotation = AxisAngle(0, 1, 0, random());
        for (float& value : pose.bodyValues)
            value = 0.6f * random();
        // A foot's twist is carried by its lower leg in the human model: the conversion moves it
        // there, so a pose that round-trips bone by bone has none.
        for (int32_t foot : {LeftFoot, RightFoot})
            pose.bodyValues[BodyDofIndex(foot, 0)] = 0.0f;
        // The pose is written to a skeleton, read back and written again, so the bones are
        // compared as skeleton rotations rather than as body values. The loop starts at bone 1;
        // the body's own frame is checked through the root below.
        const SkeletonPose& source = conversion.Write(pose);
        const HumanoidPose read = conversion.Read(source);
        const SkeletonPose& back = conversion.Write(read);
        for (int32_t bone = 1; bone < BodyBoneCount; ++bone) {
            const uint32_t node = BlobHumanoid::Node(bone);
            EXPECT_LT(AngleBetween(back[node].rotation, source[node].rotation), 1e-3f) << "trial " << trial << " bone "
                                                                                      << bone;
        }
        EXPECT_NEAR(read.root.position.x, pose.root.position.x, 1e-4f) << trial;
        EXPECT_NEAR(read.root.position.y, pose.root.position.y, 1e-4f) << trial;
        EXPECT_LT(AngleBetween(read.root.rotation, pose.root.rotation), 1e-3f) << trial;
    }
}

// A humanoid whose centre of mass sits at height 0 has scale 0: lengths divided by it would be
// infinite, so the conversion divides as by 1 there.
TEST(SkeletonToHumanoidPoseTest, AZeroScaleStillGivesAFinitePose)
{
    Conversion conversion;
    HumanoidDescription& description = *conversion.humanoid.description;
    description.scale = 0.0f;
    // Offsets are measured only when flagC is set and references are passed. Without both, they
    // would keep the marker 9 and pass the finite check without being computed.
    description.flagC = 1;
    const Float3Slot references[TranslationDofCount] = {};
    const HumanoidPose pose = conversion.Read(*description.skeletonPose, references);
    const auto finite = [](const Float3Slot& v) {
        // Dividing by zero would give infinity, or NaN for 0 / 0; std::isfinite rejects both.
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    EXPECT_TRUE(finite(pose.root.position));
    for (const HumanoidGoal& goal : pose.goals)
        EXPECT_TRUE(finite(goal.target.position));
    for (const Float3Slot& offset : pose.boneOffsets)
        EXPECT_TRUE(finite(offset));
}

}  // namespace
