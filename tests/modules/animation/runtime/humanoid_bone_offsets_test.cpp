/*
 * Checks that bone offsets, the translation DoF of a humanoid pose, can be measured from a global
 * pose and applied to a local one as inverse steps. A shared posed humanoid supplies the local and
 * global poses. Measuring without references gives raw offsets; multiplied by the scale, these
 * become the references against which later measurements are made.
 */
#include <gtest/gtest.h>

#include "tests/modules/animation/runtime/rotation_test_support.h"
#include "tests/modules/animation/test_humanoid.h"

namespace {

using namespace HumanTables;
using namespace RotationTest;
using BlobFields::Float3Slot;
using TestHumanoid::BlobHumanoid;

// humanoid has to stay the first member: members are initialized in declaration order, and both
// pose references come from it.
struct Posed {
    BlobHumanoid humanoid{TestHumanoid::Options{TestHumanoid::AllBones, true}};
    SkeletonPose& local = humanoid.MakePose();
    SkeletonPose& global = humanoid.MakePose();

    Posed()
    {
        // A scale other than 1 makes a forgotten multiplication or division by it visible.
        humanoid.description->scale = 1.25f;
        SkeletonPose::Copy(*humanoid.description->skeletonPose, local);
        for (int32_t bone : {Hips, Spine, Chest, LeftUpperLeg})
            local[BlobHumanoid::Node(bone)].rotation = AxisAngle(1, 0.5f, -0.3f, 0.2f + 0.1f * float(bone));
        // The scaled spine makes the bones below it depend on a parent's scale as well as its
        // rotation.
        local[BlobHumanoid::Node(Spine)].scale = Float3Slot{1.5f, 1.5f, 1.5f, 0};
        // Must come after every change to local, because global is computed from it.
        SkeletonPose::LocalToGlobal(*humanoid.skeleton, local, global);
    }

    // The offsets of the current pose measured against references (null: none).
    HumanoidPose Measure(const Float3Slot* references, const SkeletonPose& target)
    {
        HumanoidPose pose;
        HumanoidPose::Init(pose);
        SkeletonPose& work = humanoid.MakePose();
        SkeletonPose& workGlobal = humanoid.MakePose();
        // Measuring works on a copy, so local stays as it was for the next call.
        SkeletonPose::Copy(local, work);
        HumanoidDescription::MeasureBoneOffsets(*humanoid.description, target, references, pose, work, workGlobal);
        return pose;
    }
};

TEST(HumanoidBoneOffsetsTest, OffsetsAgainstTheCurrentPoseAndEqualReferencesAreZero)
{
    Posed posed;
    const HumanoidPose plain = posed.Measure(nullptr, posed.global);
    Float3Slot references[TranslationDofCount];
    for (int32_t k = 0; k < TranslationDofCount; ++k) {
        const Float3Slot& o = plain.boneOffsets[k];
        // Offsets are stored divided by the scale, references are not: an offset of 0.4 gives a
        // reference of 0.5.
        references[k] = Float3Slot{o.x * 1.25f, o.y * 1.25f, o.z * 1.25f, 0};
        // Each offset must be longer than 0.01, otherwise the zeros expected below would prove
        // nothing.
        EXPECT_GT(o.x * o.x + o.y * o.y + o.z * o.z, 1e-4f) << k << ": a bone sits away from its parent";
    }
    const HumanoidPose zero = posed.Measure(references, posed.global);
    for (int32_t k = 0; k < TranslationDofCount; ++k) {
        EXPECT_NEAR(zero.boneOffsets[k].x, 0.0f, 1e-5f) << k;
        EXPECT_NEAR(zero.boneOffsets[k].y, 0.0f, 1e-5f) << k;
        EXPECT_NEAR(zero.boneOffsets[k].z, 0.0f, 1e-5f) << k;
    }
}

TEST(HumanoidBoneOffsetsTest, AppliedOffsetsMeasureBackAndAbsentBonesGiveNone)
{
    Posed posed;
    const HumanoidPose plain = posed.Measure(nullptr, posed.global);
    Float3Slot references[TranslationDofCount];
    HumanoidPose moved;
    HumanoidPose::Init(moved);
    for (int32_t k = 0; k < TranslationDofCount; ++k) {
        const Float3Slot& o = plain.boneOffsets[k];
        references[k] = Float3Slot{o.x * 1.25f, o.y * 1.25f, o.z * 1.25f, 0};
        // x differs per slot, from 0.01 to 0.07, so offsets landing in the wrong slot are noticed.
        moved.boneOffsets[k] = Float3Slot{0.01f * float(k + 1), -0.02f, 0.03f, 0};
    }
    SkeletonPose& applied = posed.humanoid.MakePose();
    SkeletonPose& scratch = posed.humanoid.MakePose();
    SkeletonPose::Copy(posed.local, applied);
    HumanoidDescription::ApplyBoneOffsets(*posed.humanoid.description, moved, applied, scratch);
    SkeletonPose& appliedGlobal = posed.humanoid.MakePose();
    // Measure expects a global target, so the changed local pose is converted first.
    SkeletonPose::LocalToGlobal(*posed.humanoid.skeleton, applied, appliedGlobal);
    const HumanoidPose back = posed.Measure(references, appliedGlobal);
    for (int32_t k = 0; k < TranslationDofCount; ++k) {
        EXPECT_NEAR(back.boneOffsets[k].x, moved.boneOffsets[k].x, 1e-5f) << k;
        EXPECT_NEAR(back.boneOffsets[k].y, moved.boneOffsets[k].y, 1e-5f) << k;
        EXPECT_NEAR(back.boneOffsets[k].z, moved.boneOffsets[k].z, 1e-5f) << k;
    }
    // Without a chest, the chest's and the neck's offsets are not there.
    posed.humanoid.description->boneIndex[Chest] = -1;
    // This runs last because removing the chest changes the description used by the steps above.
    HumanoidPose absent = posed.Measure(nullptr, posed.global);
    for (int32_t k = 0; k < TranslationDofCount; ++k) {
        // A slot depends on its own bone and on the parent it is measured from, so either one
        // being the chest empties it.
        const bool chestSlot = TranslationDofBone(k) == Chest || TranslationDofParent(k) == Chest;
        const Float3Slot& o = absent.boneOffsets[k];
        // Tests both directions: chest slots must be exactly zero, and every other slot must have
        // some nonzero component.
        EXPECT_EQ(o.x == 0.0f && o.y == 0.0f && o.z == 0.0f, chestSlot) << k;
    }
}

}  // namespace
