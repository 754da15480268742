/*
 * Checks how humanoid poses are masked, copied, reset and finished after a weighted sum, and
 * whether the bone and DoF tables agree with each other. The pose tests start from Source, whose
 * parts are filled with non-neutral values, so a part that should have been cleared or kept is
 * easy to tell. Comparisons are exact where values are merely copied and use a tolerance where
 * rotations are normalised. The table tests walk the maps in both directions and count the
 * entries.
 */
#include "modules/animation/runtime/humanoid_pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "modules/animation/runtime/human_tables.h"

namespace {

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

// Exact comparison without tolerance, meant for values that were copied and not computed. The
// fourth lane of position and scale is ignored, and q and -q count as different.
bool SameTransform(const TrsTransform& a, const TrsTransform& b)
{
    // One lambda serves both slot types, so it reads only x, y and z; the w of the rotation is
    // compared separately.
    auto same = [](const auto& x, const auto& y) {
        return x.x == y.x && x.y == y.y && x.z == y.z;
    };
    return same(a.position, b.position) && same(a.rotation, b.rotation) && a.rotation.w == b.rotation.w &&
           same(a.scale, b.scale);
}

bool IsIdentity(const TrsTransform& transform) { return SameTransform(transform, TrsTransform::Identity()); }

// The rotation has unit length (0.36 + 0.64 = 1) and the scale is 2, so the result is never the
// identity whatever the seed. The seed moves only the position and tells which part a transform
// came from.
TrsTransform Moved(float seed)
{
    TrsTransform transform;
    transform.position = {seed, seed + 1, seed + 2, 0};
    transform.rotation = {0.0f, 0.6f, 0.0f, 0.8f};
    transform.scale = {2, 2, 2, 0};
    return transform;
}

// A pose whose every part differs from the neutral values.
HumanoidPose Source()
{
    HumanoidPose pose;
    HumanoidPose::Init(pose);
    pose.root = Moved(1);
    for (int goal = 0; goal < 4; ++goal) {
        // Seeds 10 to 13 for the goals, 1 for the root and 30 and 40 for the hands keep the
        // transforms distinguishable.
        pose.goals[goal].target = Moved(10.0f + goal);
        pose.goals[goal].positionWeight = 0.5f;
    }
    pose.hands[0].handRoot = Moved(30);
    pose.hands[1].handRoot = Moved(40);
    for (int i = 0; i < 20; ++i) {
        pose.hands[0].fingerValues[i] = float(i + 1);
        pose.hands[1].fingerValues[i] = float(-i - 1);
    }
    for (int i = 0; i < 52; ++i)
        pose.bodyValues[i] = 0.01f * float(i + 1);
    for (int k = 0; k < 7; ++k)
        pose.boneOffsets[k] = {float(k), 1, 2, 0};
    return pose;
}

TEST(HumanoidPartMaskTest, TheFullMaskHoldsBitsZeroToSixtyFive)
{
    HumanoidPartMask mask;
    HumanoidPartMask::SetAll(mask);
    EXPECT_EQ(mask.words[0], 0xFFFFFFFFu);
    EXPECT_EQ(mask.words[1], 0xFFFFFFFFu);
    // 66 bits fill two words of 32 and the lowest two bits of the third, hence 3.
    EXPECT_EQ(mask.words[2], 0x00000003u);
    EXPECT_TRUE(HumanoidPartMask::TestBit(mask, 65));
    // Sets the spare bits 66 to 95 by hand. TestBit must still deny them, and also bit 200, whose
    // word index 6 lies beyond the words checked here.
    mask.words[2] = 0xFFFFFFFFu;
    for (const uint32_t bit : {66u, 95u, 200u})
        EXPECT_FALSE(HumanoidPartMask::TestBit(mask, bit)) << bit;
    EXPECT_TRUE(HumanoidPartMask::HasGoal0(mask));
}

TEST(HumanoidPoseTest, MaskedCopies)
{
    const HumanoidPose source = Source();
    HumanoidPartMask full;
    HumanoidPartMask::SetAll(full);
    HumanoidPose masked = Source();
    HumanoidPose::Init(masked);
    // Both destinations start from the same initialised pose, so differences afterwards can come
    // only from the two copy routines.
    HumanoidPose copied = masked;
    HumanoidPose::CopyMasked(masked, source, full);
    HumanoidPose::Copy(copied, source, false);
    EXPECT_TRUE(SameTransform(masked.root, copied.root));
    for (int goal = 0; goal < 4; ++goal)
        EXPECT_TRUE(SameTransform(masked.goals[goal].target, copied.goals[goal].target));
    EXPECT_EQ(std::memcmp(masked.bodyValues, copied.bodyValues, sizeof(masked.bodyValues)), 0);
    EXPECT_EQ(std::memcmp(masked.hands[0].fingerValues, copied.hands[0].fingerValues, sizeof(masked.hands[0].fingerValues)), 0);
    EXPECT_EQ(std::memcmp(masked.boneOffsets, copied.boneOffsets, sizeof(masked.boneOffsets)), 0);
    // Ties the result to the source; without it, two copies that did nothing would agree as well.
    EXPECT_TRUE(SameTransform(masked.goals[2].target, source.goals[2].target));

    // Only bit 0: the source root, identity goals, every DoF zero.
    HumanoidPartMask rootOnly;
    HumanoidPartMask::SetBit(rootOnly, HumanoidPartMask::RootBit);
    // Starts from a filled pose on purpose: parts outside the mask are reset to neutral, not left
    // as they were.
    HumanoidPose rootPose = Source();
    HumanoidPose::CopyMasked(rootPose, source, rootOnly);
    EXPECT_TRUE(SameTransform(rootPose.root, source.root));
    for (const HumanoidGoal& goal : rootPose.goals)
        EXPECT_TRUE(IsIdentity(goal.target));
    for (const float dof : rootPose.bodyValues)
        EXPECT_EQ(dof, 0.0f);
    for (const float dof : rootPose.hands[1].fingerValues)
        EXPECT_EQ(dof, 0.0f);
    for (const Float3Slot& dof : rootPose.boneOffsets)
        EXPECT_EQ(dof.x, 0.0f);

    // Single parts: body DoF 5 (bit 6), hand 1 (bit 58), goal 3 (bit 56), translation 2 (61).
    HumanoidPartMask parts;
    // The layout is the root at 0, body DoFs at 1 to 52, goals at 53 to 56, hands at 57 and 58 and
    // translations at 59 to 65. Body DoF 5 is therefore bit 6, and translation 2 is 59 + 2 = 61.
    for (const uint32_t bit : {6u, 58u, 56u, 61u})
        HumanoidPartMask::SetBit(parts, bit);
    HumanoidPose partial = Source();
    // Works in place: selected parts keep their own values and the rest turns neutral.
    HumanoidPose::ApplyMask(partial, parts);
    EXPECT_EQ(partial.bodyValues[5], source.bodyValues[5]);
    EXPECT_EQ(partial.bodyValues[4], 0.0f);
    EXPECT_EQ(partial.hands[1].fingerValues[7], source.hands[1].fingerValues[7]);
    EXPECT_EQ(partial.hands[0].fingerValues[7], 0.0f);
    EXPECT_TRUE(SameTransform(partial.goals[3].target, source.goals[3].target));
    EXPECT_TRUE(IsIdentity(partial.goals[0].target));
    EXPECT_TRUE(IsIdentity(partial.root));
    EXPECT_EQ(partial.boneOffsets[2].x, 2.0f);
    EXPECT_EQ(partial.boneOffsets[3].x, 0.0f);
}

TEST(HumanoidPoseTest, CopyNeverTouchesHandTransformsGoalFloatsOrAuxiliaries)
{
    const HumanoidPose source = Source();
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        HumanoidPose destination;
        HumanoidPose::Init(destination);
        // Marks one hand root with a transform that the source does not hold, so both overwriting
        // and resetting it would be noticed.
        destination.hands[0].handRoot = Moved(-5);
        HumanoidPose::Copy(destination, source, keep);
        EXPECT_TRUE(SameTransform(destination.hands[0].handRoot, Moved(-5)));
        EXPECT_TRUE(IsIdentity(destination.hands[1].handRoot));
        EXPECT_EQ(destination.goals[1].positionWeight, 0.0f);
        EXPECT_EQ(destination.bodyValues[51], source.bodyValues[51]);
        EXPECT_EQ(destination.hands[0].fingerValues[19], 20.0f);
        // With keep true the destination retains its own root, which Init made the identity; with
        // false it receives the source's moved root.
        EXPECT_EQ(IsIdentity(destination.root), keep);
    }
}

TEST(HumanoidPoseTest, FinishingARotationSum)
{
    // Total weight 1 or more only renormalises.
    for (const float total : {1.0f, 2.5f}) {
        HumanoidPose pose = Source();
        // This quaternion has length 2 and normalises to (0, 0.6, 0, 0.8). Both totals must give
        // that same result, so the total does not scale it.
        pose.root.rotation = {0.0f, 1.2f, 0.0f, 1.6f};
        HumanoidPose::FinishRotationSum(pose, total);
        EXPECT_NEAR(pose.root.rotation.y, 0.6f, 1e-6f);
        EXPECT_NEAR(pose.root.rotation.w, 0.8f, 1e-6f);
    }
    // Total weight 0 on a cleared pose: identity rotations, finite.
    HumanoidPose cleared = Source();
    HumanoidPose::ClearForSum(cleared);
    // The source scale was 2. Clearing sets scales to 1 and rotations to all zeros, since scales
    // take no part in the sum.
    EXPECT_EQ(cleared.goals[0].target.scale.x, 1.0f);
    EXPECT_EQ(cleared.root.rotation.w, 0.0f);
    HumanoidPose::FinishRotationSum(cleared, 0.0f);
    for (const Float4Slot* rotation : {&cleared.root.rotation, &cleared.goals[3].target.rotation}) {
        EXPECT_NEAR(rotation->w, 1.0f, 1e-6f);
        EXPECT_EQ(rotation->x, 0.0f);
    }
    // A zero quaternion stays finite.
    const Float4Slot zero = NormalizeQuaternion(Float4Slot{0, 0, 0, 0});
    // Dividing by a zero length would give NaN, which equals nothing, so this check catches that
    // too.
    EXPECT_EQ(zero.w, 0.0f);
}

TEST(HumanoidPoseTest, ResetAndInit)
{
    HumanoidPose pose = Source();
    pose.lookAtWeights = {1, 2, 3, 4};
    // Reset clears the root, the goal targets and the finger values but keeps goal weights,
    // look-at weights and hand roots. Init, called further down, clears those as well.
    EXPECT_EQ(HumanoidPose::Reset(pose), 0);
    EXPECT_TRUE(IsIdentity(pose.root));
    EXPECT_TRUE(IsIdentity(pose.goals[2].target));
    EXPECT_EQ(pose.goals[2].positionWeight, 0.5f);
    EXPECT_EQ(pose.lookAtWeights.w, 4.0f);
    EXPECT_EQ(pose.hands[0].fingerValues[3], 0.0f);
    EXPECT_TRUE(SameTransform(pose.hands[0].handRoot, Moved(30)));
    HumanoidPose::Init(pose);
    EXPECT_EQ(pose.lookAtWeights.w, 0.0f);
    EXPECT_EQ(pose.goals[1].hintPosition.w, HumanoidPose::DefaultGoalAuxPosition.w);
    EXPECT_TRUE(IsIdentity(pose.hands[0].handRoot));
}

TEST(HumanTablesTest, AccessorsAnswerMinusOneOutsideTheirRange)
{
    // The first index past the end is asked for: bones end at 23, axes at 2, translations at 6,
    // body DoFs at 51 and finger DoFs at 19.
    EXPECT_EQ(HumanTables::BodyDofIndex(24, 0), -1);
    EXPECT_EQ(HumanTables::BodyDofIndex(3, 3), -1);
    EXPECT_EQ(HumanTables::BodyDofIndex(-1, 0), -1);
    EXPECT_EQ(HumanTables::TranslationDofBone(7), -1);
    EXPECT_EQ(HumanTables::BoneIndexFor52(52), -1);
    EXPECT_EQ(HumanTables::BoneIndexFor52(-1), -1);
    EXPECT_EQ(HumanTables::FingerDofBone(20), -1);
    EXPECT_FALSE(HumanTables::BoneRequired(24));
}

TEST(HumanTablesTest, TheMapsAreInverse)
{
    int present = 0;
    for (int bone = 0; bone < HumanTables::BodyBoneCount; ++bone) {
        for (int axis = 0; axis < 3; ++axis) {
            const int dof = HumanTables::BodyDofIndex(bone, axis);
            if (dof == -1)
                continue;
            ++present;
            EXPECT_EQ(HumanTables::BoneIndexFor52(dof), bone) << dof;
        }
    }
    // The count together with the loop below makes the map one to one: each DoF is found on
    // exactly one axis of its bone, and no further entries exist.
    EXPECT_EQ(present, 52);
    for (int dof = 0; dof < 52; ++dof) {
        const int bone = HumanTables::BoneIndexFor52(dof);
        int axes = 0;
        for (int axis = 0; axis < 3; ++axis)
            axes += HumanTables::BodyDofIndex(bone, axis) == dof ? 1 : 0;
        EXPECT_EQ(axes, 1) << dof;
    }

    int fingerPresent = 0;
    for (int bone = 0; bone < HumanTables::FingerBoneCount; ++bone) {
        for (int axis = 0; axis < 3; ++axis) {
            const int dof = HumanTables::FingerDofIndex(bone, axis);
            if (dof == -1)
                continue;
            ++fingerPresent;
            EXPECT_EQ(HumanTables::FingerDofBone(dof), bone);
            // e + 4 x finger, e the finger's own DoF.
            EXPECT_EQ(dof / 4, bone / 3);
            EXPECT_EQ(dof % 4, HumanTables::FingerDofIndex(bone % 3, axis));
        }
    }
    EXPECT_EQ(fingerPresent, 20);

    // The default masses add up to one; the root bone has no DoF.
    float mass = 0.0f;
    for (int bone = 0; bone < HumanTables::BodyBoneCount; ++bone)
        mass += HumanTables::DefaultBoneMass(bone);
    EXPECT_NEAR(mass, 1.0f, 1e-5f);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(HumanTables::BodyDofIndex(HumanTables::Hips, axis), -1);
    // The default limits lie on the axes that carry a DoF.
    const DefaultBoneAxes* lowerLeg = HumanTables::BodyBoneByIndex(HumanTables::LeftLowerLeg);
    EXPECT_EQ(lowerLeg->limitMin.y, 0.0f);
    EXPECT_LT(lowerLeg->limitMin.z, 0.0f);
}

}  // namespace
