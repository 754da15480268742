// The test humanoid through the rig builder, with the animation module's humanoid solver.

#include <gtest/gtest.h>

#include <cmath>

#include "modules/animation/animation_module.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/rig/rig_pose_converter.h"
#include "modules/animation/rig/rig_setup_validation.h"
#include "modules/animation/runtime/joint_axes.h"
#include "tests/modules/animation/test_humanoid.h"
#include "tests/support/engine_test_libraries.h"

namespace {

// Starts the engine anew for each test, up to the message matrix stage, and stops it afterwards.
// The animation library comes from TestHumanoid, so that the builder finds the humanoid solver in
// place.
class HumanoidRigBuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RenderTestLibrary(), TestHumanoid::AnimationLibrary()};
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
    }
    void TearDown() override { startup.Stop(); }

    // Produces the rig through its type record; the static_cast holds because that record is
    // RigAsset's own.
    RigAsset* MakeRig()
    {
        return static_cast<RigAsset*>(ProduceObject(&RigAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }

    EngineTestStartup startup;
};

TEST_F(HumanoidRigBuildTest, TheTestHumanoidStandsAtItsReferencePositionsAndPassesTheBuildersChecks)
{
    struct Case {
        TestHumanoid::Options options;
        int32_t bones;
    };
    // Turned frames change the bones' rotations but must leave their positions alone, so the same
    // reference positions serve all three rows. The last row keeps just the 15 required bones.
    const Case cases[] = {
        {{TestHumanoid::AllBones, false}, 24},
        {{TestHumanoid::AllBones, true}, 24},
        {{TestHumanoid::RequiredBones(), true}, 15},
    };
    for (const Case& c : cases) {
        const TestHumanoid::Hierarchy hierarchy = TestHumanoid::MakeHierarchy(c.options);
        int32_t present = 0;
        for (int32_t bone = 0; bone < TestHumanoid::BoneCount; ++bone) {
            // The array is indexed by body bone, and a bone that the options leave out has a null
            // entry. Counting the others shows that no expected bone was skipped here unnoticed.
            Transform* transform = hierarchy.bones[bone];
            if (transform == nullptr)
                continue;
            ++present;
            const Vector3f p = transform->GetPosition();
            const BlobFields::Float3Slot& expected = TestHumanoid::ReferencePositions[bone];
            EXPECT_NEAR(p.x, expected.x, 1e-5f) << bone;
            EXPECT_NEAR(p.y, expected.y, 1e-5f) << bone;
            EXPECT_NEAR(p.z, expected.z, 1e-5f) << bone;
            const Quaternionf q = transform->GetRotation();
            const Quaternionf frame =
                c.options.turnedFrames ? TestHumanoid::TurnedFrame(bone) : Quaternionf::Identity();
            // A quaternion and its negative are the same rotation, so the size of the dot product
            // is compared with 1: q equal to frame gives 1, q equal to -frame gives -1 before
            // fabs.
            EXPECT_NEAR(std::fabs(q.x * frame.x + q.y * frame.y + q.z * frame.z + q.w * frame.w), 1.0f, 1e-5f)
                << bone;
        }
        EXPECT_EQ(present, c.bones);
        const RigSetup setup = TestHumanoid::MakeSetup(hierarchy);
        CoreString error;
        EXPECT_TRUE(RigBuilder::ValidateMapping(setup, error)) << error;
        RigTransformRecords all, pruned;
        EXPECT_TRUE(RigBuilder::CollectTransforms(*hierarchy.root->GetTransform(), all, pruned, setup, RigKind::Humanoid, false,
                                      error))
            << error;
        // The root transform is collected along with the bones, so 24 bones give 25 records and 15
        // give 16.
        EXPECT_EQ(all.size(), size_t(c.bones + 1));
    }
}

TEST_F(HumanoidRigBuildTest, AHumanoidRigGetsAxesCollidersAndScaleFromTheSolver)
{
    // Both kinds of frame must give the same results below, since the solver has to work out the
    // axes from the pose and not from how the bones' own frames happen to lie.
    for (const bool turned : {false, true}) {
        const TestHumanoid::Hierarchy hierarchy =
            TestHumanoid::MakeHierarchy(TestHumanoid::Options{TestHumanoid::AllBones, turned});
        RigAsset* rig = MakeRig();
        const CoreString error = TestHumanoid::BuildRig(*rig, hierarchy, TestHumanoid::MakeSetup(hierarchy));
        ASSERT_TRUE(error.empty()) << error;
        // Checked before the dereference below; the assertions that follow likewise stop the test
        // before a null or an index of -1 is used.
        ASSERT_NE(rig->GetDefinition(), nullptr);
        ASSERT_TRUE(rig->GetDefinition()->IsHumanoid());
        const HumanoidDescription& description = *rig->GetDefinition()->human;
        const Skeleton& skeleton = *description.skeleton;
        ASSERT_EQ(skeleton.NodeCount(), 25u) << "the character root and the 24 bones";
        // The scale is the height of the centre of mass, which lies about the hips of the
        // standing character.
        EXPECT_GT(description.scale, 0.9f);
        EXPECT_LT(description.scale, 1.3f);
        EXPECT_NEAR(description.rootTransform.position.y, description.scale, 1e-6f);
        for (int32_t bone = 0; bone < TestHumanoid::BoneCount; ++bone) {
            const int32_t node = description.boneIndex[bone];
            // Node 0 is the character root, so a mapped bone has a node of 1 or more, and -1 would
            // mean unmapped.
            ASSERT_GE(node, 1) << bone;
            ASSERT_GE(skeleton.nodes[uint32_t(node)].axesIndex, 0) << bone;
            EXPECT_GT(HumanoidDescription::BoneAxes(description, bone).length, 0.0f) << bone;
            // With all 24 bones present, each body bone's collider has the bone's own index.
            EXPECT_EQ(description.colliderIndex[bone], bone);
            // The reference pose reads as the neutral pose.
            const BlobFields::Float4Slot values = GetNodeDofFromRotation(skeleton, *description.skeletonPose, node);
            EXPECT_NEAR(values.x, 0.0f, 1e-5f) << bone;
            EXPECT_NEAR(values.y, 0.0f, 1e-5f) << bone;
            EXPECT_NEAR(values.z, 0.0f, 1e-5f) << bone;
        }
        EXPECT_NEAR(HumanoidDescription::BoneAxes(description, HumanTables::LeftFoot).length, 0.1f, 1e-5f);
        EXPECT_NEAR(description.colliders[0].transform.scale.y, 0.2f, 1e-5f) << "the hips are as wide as the legs";
    }
}

TEST_F(HumanoidRigBuildTest, ThePoseConverterRoundTripsAPoseThroughTheSolver)
{
    // Turned frames make the converter go through each bone's pre- and post-rotations; with plain
    // frames a mistake there could stay hidden.
    const TestHumanoid::Hierarchy hierarchy =
        TestHumanoid::MakeHierarchy(TestHumanoid::Options{TestHumanoid::AllBones, true});
    RigAsset* rig = MakeRig();
    ASSERT_TRUE(TestHumanoid::BuildRig(*rig, hierarchy, TestHumanoid::MakeSetup(hierarchy)).empty());
    RigPoseConverter* converter = RigPoseConverter::Create(*rig, *hierarchy.root->GetTransform());
    ASSERT_NE(converter, nullptr);
    float values[RigPoseConverter::ValueCount] = {};
    // The step of 1.7 radians spreads the values between -0.5 and 0.5: DoF 0 gets 0, DoF 1 about
    // 0.496 and DoF 2 about -0.128. A value that lands in the wrong DoF therefore shows. Entries
    // after the body's DoFs stay 0.
    for (int32_t dof = 0; dof < HumanTables::BodyDofCount; ++dof)
        values[dof] = 0.5f * std::sin(1.7f * float(dof));
    // The converter hands the limbs' twist down to the next bones and reads it back up again
    // only approximately, so this pose keeps its arms and legs untwisted.
    using namespace HumanTables;
    for (int32_t bone : {LeftUpperLeg, RightUpperLeg, LeftLowerLeg, RightLowerLeg, LeftFoot, RightFoot, LeftUpperArm,
                         RightUpperArm, LeftLowerArm, RightLowerArm})
        values[BodyDofIndex(bone, 0)] = 0.0f;
    const BlobFields::Float3Slot position{0.1f, 1.05f, -0.2f, 0.0f};
    // A quaternion holds the sine and cosine of half the angle, so this is a turn of 0.3 radians
    // about y, and its length is 1 without normalising.
    const float half = 0.15f;
    const BlobFields::Float4Slot rotation{0.0f, std::sin(half), 0.0f, std::cos(half)};
    ASSERT_TRUE(converter->SetHumanoidPose(position, rotation, values));
    BlobFields::Float3Slot readPosition;
    BlobFields::Float4Slot readRotation;
    float read[RigPoseConverter::ValueCount] = {};
    // The results go into fresh variables and a zeroed array, so a call that returned true without
    // writing the values would fail the comparison.
    ASSERT_TRUE(converter->GetHumanoidPose(readPosition, readRotation, read));
    for (int32_t dof = 0; dof < HumanTables::BodyDofCount; ++dof)
        EXPECT_NEAR(read[dof], values[dof], 1e-3f) << HumanTables::BodyDofName(dof);
    EXPECT_NEAR(readPosition.x, position.x, 1e-4f);
    EXPECT_NEAR(readPosition.y, position.y, 1e-4f);
    EXPECT_NEAR(readPosition.z, position.z, 1e-4f);
    // Compared up to sign, since the converter may hand back the negated quaternion for the same
    // rotation.
    EXPECT_NEAR(std::fabs(readRotation.x * rotation.x + readRotation.y * rotation.y + readRotation.z * rotation.z +
                          readRotation.w * rotation.w),
                1.0f, 1e-5f);
    RigPoseConverter::Destroy(converter);
}

}  // namespace
