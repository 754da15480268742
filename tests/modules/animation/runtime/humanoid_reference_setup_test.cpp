#include <gtest/gtest.h>

#include <cmath>

#include "modules/animation/runtime/humanoid_description.h"
#include "modules/animation/runtime/joint_axes.h"
#include "tests/modules/animation/runtime/rotation_test_support.h"
#include "tests/modules/animation/test_humanoid.h"

namespace {

using namespace HumanTables;
using namespace RotationTest;
using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using TestHumanoid::BlobHumanoid;

TEST(HumanoidReferenceSetupTest, TheReferencePoseReadsZeroForEveryTypeAndEveryFrame)
{
    for (const bool turned : {false, true}) {
        BlobHumanoid humanoid(TestHumanoid::Options{TestHumanoid::AllBones, turned});
        const HumanoidDescription& description = *humanoid.description;
        const SkeletonPose& local = *description.skeletonPose;
        for (uint32_t type : {0u, 1u, 2u, 3u}) {
            for (int32_t bone = 0; bone < BodyBoneCount; ++bone) {
                const uint32_t node = BlobHumanoid::Node(bone);
                humanoid.skeleton->axes[uint32_t(bone)].type = type;
                const Float4Slot values = GetNodeDofFromRotation(*humanoid.skeleton, local, int32_t(node));
                EXPECT_NEAR(values.x, 0.0f, 1e-5f) << bone << " type " << type << " turned " << turned;
                EXPECT_NEAR(values.y, 0.0f, 1e-5f) << bone << " type " << type << " turned " << turned;
                EXPECT_NEAR(values.z, 0.0f, 1e-5f) << bone << " type " << type << " turned " << turned;
            }
        }
        // The default pose is the reference pose in local form.
        const TrsTransform& hips = local[BlobHumanoid::Node(Hips)];
        EXPECT_NEAR(hips.position.y, 1.0f, 1e-6f);
        const TrsTransform& knee = local[BlobHumanoid::Node(LeftLowerLeg)];
        const float kneeLength =
            std::sqrt(knee.position.x * knee.position.x + knee.position.y * knee.position.y +
                      knee.position.z * knee.position.z);
        EXPECT_NEAR(kneeLength, std::sqrt(0.43f * 0.43f + 0.03f * 0.03f), 1e-5f);
    }
}

TEST(HumanoidReferenceSetupTest, TheRootScaleAndBoneLengthsComeFromTheReference)
{
    BlobHumanoid humanoid;
    const HumanoidDescription& description = *humanoid.description;
    const Float3Slot centre = HumanoidDescription::CentreOfMass(description, *humanoid.globalPose);
    EXPECT_NEAR(description.rootTransform.position.x, centre.x, 1e-6f);
    EXPECT_NEAR(description.rootTransform.position.y, centre.y, 1e-6f);
    EXPECT_NEAR(description.rootTransform.position.z, centre.z, 1e-6f);
    EXPECT_NEAR(description.scale, centre.y, 1e-6f);
    EXPECT_NEAR(std::fabs(description.rootTransform.rotation.w), 1.0f, 1e-6f) << "the standing body is unturned";
    // A foot's length is its height: the factor -0.1 of a foot at y = 0.1.
    EXPECT_NEAR(HumanoidDescription::BoneAxes(description, LeftFoot).length,
                0.1f * JointAxesConstants::DefaultLength, 1e-6f);
    struct Case {
        int32_t bone;
        float length;
    };
    const Case cases[] = {
        {Hips, 0.1f},             // to the spine
        {Chest, 0.2f},            // to the neck
        {Head, 0.1f},             // away from the neck, the whole distance
        {LeftHand, 0.25f * 0.2518f}, // away from the lower arm: the factor on the offset and the length
        {LeftEye, HumanoidDescriptionConstants::EndBoneLength * JointAxesConstants::DefaultLength},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(HumanoidDescription::BoneAxes(description, c.bone).length, c.length, 2e-3f) << c.bone;
    // Without a neck the head measures from the chest, its factor taken on the offset and again
    // on the length.
    BlobHumanoid noNeck(TestHumanoid::Options{TestHumanoid::AllBones & ~(1u << Neck), false});
    EXPECT_NEAR(HumanoidDescription::BoneAxes(*noNeck.description, Head).length, 0.25f * 0.3f, 1e-5f);
    // Each bone frame's x axis points down its bone, away from the neighbour for the ends.
    const SkeletonPose& global = *humanoid.globalPose;
    const auto axisOf = [&](int32_t bone) {
        const Float4Slot frame = Product(global[BlobHumanoid::Node(bone)].rotation,
                                         HumanoidDescription::BoneAxes(description, bone).postRotation);
        return Rotate(frame, Float3Slot{1, 0, 0, 0});
    };
    EXPECT_NEAR(axisOf(LeftUpperArm).x, -1.0f, 1e-2f);
    EXPECT_NEAR(axisOf(RightHand).x, 1.0f, 1e-2f);
    EXPECT_NEAR(axisOf(Head).y, 1.0f, 1e-5f);
    EXPECT_NEAR(axisOf(LeftUpperLeg).y, -1.0f, 1e-2f);
}

}  // namespace
