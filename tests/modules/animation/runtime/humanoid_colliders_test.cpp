/*
 * Checks how BuildColliders turns a bone table and a global pose into colliders: which index each
 * bone receives, which kind it has and how large it is. One test unmaps most bones and rebuilds,
 * so that the compact numbering and the sizes without limbs show. The other takes a full humanoid
 * as its fixture built it and compares the colliders with bone lengths and body widths.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/modules/animation/test_humanoid.h"

namespace {

using namespace HumanTables;

TEST(HumanoidCollidersTest, OnlyMappedBonesGetCollidersInBoneOrder)
{
    TestHumanoid::BlobHumanoid humanoid(TestHumanoid::Options{}, false);
    HumanoidDescription& description = *humanoid.description;
    for (int32_t bone = 0; bone < BodyBoneCount; ++bone)
        if (bone != Hips && bone != Spine && bone != Head)
            description.boneIndex[bone] = -1;
    // Must follow the edits to boneIndex, because the numbering comes from the bones mapped at the
    // time of the call. Three remain, so indices 0, 1 and 2 are handed out.
    HumanoidDescription::BuildColliders(description, *humanoid.globalPose);
    for (int32_t bone = 0; bone < BodyBoneCount; ++bone) {
        const int32_t expected = bone == Hips ? 0 : bone == Spine ? 1 : bone == Head ? 2 : -1;
        EXPECT_EQ(description.colliderIndex[bone], expected) << bone;
    }
    // Without legs or arms there are no widths to size the hips and spine from.
    EXPECT_EQ(description.colliders[0].type, 1u);
    EXPECT_EQ(description.colliders[0].transform.scale.y, 0.0f);
    EXPECT_EQ(description.colliders[1].type, 2u);
    EXPECT_EQ(description.colliders[2].type, 2u);
    EXPECT_EQ(description.colliders[3].type, 1u) << "an unused collider keeps its created kind";
}

TEST(HumanoidCollidersTest, CollidersAreSizedFromTheLengthsAndTheWidths)
{
    TestHumanoid::BlobHumanoid humanoid;
    const HumanoidDescription& description = *humanoid.description;
    const float hipWidth = 0.2f, shoulderWidth = 0.36f;
    for (int32_t bone = 0; bone < BodyBoneCount; ++bone) {
        // Fatal on a mismatch, since the checks below use the bone number itself as the collider
        // index.
        ASSERT_EQ(description.colliderIndex[bone], bone);
        const HumanCollider& collider = description.colliders[uint32_t(bone)];
        const float length = HumanoidDescription::BoneAxes(description, bone).length;
        EXPECT_NEAR(collider.transform.scale.x, length, 1e-6f) << bone;
        // A centre at half the length makes the box start at the bone's origin and end at its tip.
        EXPECT_NEAR(collider.transform.position.x, 0.5f * length, 1e-6f) << bone;
    }
    struct Case {
        int32_t bone;
        uint32_t kind, modeB;
        float parameterB;
        float sizeY;
    };
    const float upperLeg = HumanoidDescription::BoneAxes(description, LeftUpperLeg).length;
    // The widths give 0.9 * 0.2 = 0.18 for the spine and 0.25 * 0.36 = 0.09 for the foot.
    const Case cases[] = {
        {Hips, 1, 0, 0.0f, hipWidth},
        {LeftUpperLeg, 4, 2, 30.0f, 0.25f * upperLeg},
        {RightLowerLeg, 4, 1, 130.0f, 0.2f * HumanoidDescription::BoneAxes(description, RightLowerLeg).length},
        {LeftFoot, 1, 2, 30.0f, 0.25f * shoulderWidth},
        {Spine, 2, 2, 20.0f, 0.9f * hipWidth},
        {LeftShoulder, 0, 0, 0.0f, 0.2f * shoulderWidth},
        {RightLowerArm, 4, 1, 90.0f, 0.2f * HumanoidDescription::BoneAxes(description, RightLowerArm).length},
        {Jaw, 0, 0, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const HumanCollider& collider = description.colliders[uint32_t(c.bone)];
        EXPECT_EQ(collider.type, c.kind) << c.bone;
        EXPECT_EQ(collider.settingB, c.modeB) << c.bone;
        EXPECT_EQ(collider.valueB, c.parameterB) << c.bone;
        EXPECT_NEAR(collider.transform.scale.y, c.sizeY, 1e-5f) << c.bone;
    }
    // The legs' length is the distance to the knee.
    EXPECT_NEAR(upperLeg, std::sqrt(0.43f * 0.43f + 0.03f * 0.03f), 1e-5f);
}

}  // namespace
