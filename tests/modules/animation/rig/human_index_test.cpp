/*
 * Checks the combined numbering of bones and DoFs, in which the body comes first and the two hands
 * follow, against the tables in HumanTables. The index functions are called directly, while the
 * names are read through lists that are filled by InitNameLists and emptied by ReleaseNameLists.
 * Indices out of range are passed on purpose: the answers to them are -1, false or 0.
 */
#include "modules/animation/rig/human_index.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/animation/runtime/human_tables.h"

namespace {

using namespace HumanIndex;

TEST(HumanIndexTest, CombinedNumberingMapsBothWays)
{
    struct Case {
        int32_t dof;
        int32_t firstBone;
        int32_t lastBone;  // the bone lies in [first, last]; -1, -1 for none
    };
    // The rows are the ends of the three blocks: DoFs 0-51 belong to the body, 52-71 to the first
    // hand and 72-91 to the second; 92 and -1 lie just outside.
    const Case cases[] = {
        {0, 0, 23}, {51, 0, 23}, {52, 24, 38}, {71, 24, 38}, {72, 39, 53}, {91, 39, 53}, {92, -1, -1}, {-1, -1, -1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.dof);
        const int32_t bone = DofToBone(test.dof);
        EXPECT_GE(bone, test.firstBone);
        EXPECT_LE(bone, test.lastBone);
    }
    for (int32_t dof = 0; dof < DofCount; ++dof) {
        // Exactly one axis of the bone must lead back to the DoF: 0 would mean a lost DoF, 2 that
        // two axes share it.
        int32_t matches = 0;
        for (int32_t axis = 0; axis < AxisCount; ++axis)
            matches += BoneAxisToDof(DofToBone(dof), axis) == dof ? 1 : 0;
        EXPECT_EQ(matches, 1) << "DoF " << dof;
    }
    for (int32_t axis = 0; axis < AxisCount; ++axis) {
        // Bone 24 is bone 0 of the first hand, so its DoFs are the hand's own shifted by 52. An
        // axis without a DoF must stay -1 and not turn into 51.
        const int32_t hand = HumanTables::FingerDofIndex(0, axis);
        EXPECT_EQ(BoneAxisToDof(24, axis), hand < 0 ? -1 : 52 + hand);
    }
    EXPECT_EQ(BoneAxisToDof(54, 0), -1);
    EXPECT_EQ(BoneAxisToDof(1, 3), -1);
    EXPECT_EQ(BoneAxisToDof(-1, 0), -1);
}

TEST(HumanIndexTest, ParentsRequiredBonesAndLimits)
{
    EXPECT_FALSE(IsRequired(30));
    EXPECT_FALSE(IsRequired(-1));
    EXPECT_TRUE(IsRequired(HumanTables::Hips));
    EXPECT_EQ(Parent(54), -1);
    EXPECT_EQ(Parent(HumanTables::Hips), -1);
    EXPECT_EQ(Parent(FirstHandBone), HumanTables::LeftHand);
    EXPECT_EQ(Parent(SecondHandBone + 4), SecondHandBone + 3);
    int32_t required = 0;
    for (int32_t bone = 0; bone < BoneCount; ++bone) {
        required += IsRequired(bone) ? 1 : 0;
        // Every chain of parents reaches the root without a cycle.
        int32_t steps = 0;
        // The bound on steps ends the walk even on a cycle: steps then stops at BoneCount + 1 and
        // the check below fails instead of hanging.
        for (int32_t at = bone; at != -1 && steps <= BoneCount; at = Parent(at))
            ++steps;
        EXPECT_LE(steps, BoneCount) << "bone " << bone;
    }
    EXPECT_EQ(RequiredCount(), required);
    EXPECT_GT(required, 0);

    EXPECT_EQ(DefaultDofMin(-1), 0.0f);
    EXPECT_EQ(DefaultDofMax(92), 0.0f);
    // A DoF's limits are the lanes of its axis in its bone's record.
    const int32_t dof = BoneAxisToDof(HumanTables::LeftUpperLeg, 2);
    ASSERT_GE(dof, 0);
    const DefaultBoneAxes* record = HumanTables::BodyBoneByIndex(HumanTables::LeftUpperLeg);
    EXPECT_EQ(DefaultDofMin(dof), record->limitMin.z);
    EXPECT_EQ(DefaultDofMax(dof), record->limitMax.z);
    const int32_t fingerDof = FirstHandDof + 1;
    const int32_t fingerBone = DofToBone(fingerDof) - FirstHandBone;
    for (int32_t axis = 0; axis < AxisCount; ++axis) {
        if (BoneAxisToDof(fingerBone + FirstHandBone, axis) == fingerDof) {
            const float lanes[3] = {HumanTables::BoneByIndex(fingerBone)->limitMax.x,
                                    HumanTables::BoneByIndex(fingerBone)->limitMax.y,
                                    HumanTables::BoneByIndex(fingerBone)->limitMax.z};
            EXPECT_EQ(DefaultDofMax(fingerDof), lanes[axis]);
        }
    }
}

TEST(HumanIndexTest, NameListsLiveBetweenInitialiseAndRelease)
{
    EXPECT_TRUE(GetBoneNames().empty());
    InitNameLists();
    const NameList bones = GetBoneNames();
    const NameList dofs = GetDofNames();
    // Released before the checks, so the two lists fetched above must stay readable after the
    // release.
    ReleaseNameLists();
    ASSERT_EQ(bones.size(), size_t(BoneCount));
    ASSERT_EQ(dofs.size(), size_t(DofCount));
    EXPECT_EQ(bones[0], HumanTables::BodyBoneName(0));
    EXPECT_EQ(dofs[51], HumanTables::BodyDofName(51));
    // Bones 24 and 39 differ only in the hand's prefix.
    const std::string first(bones[24].c_str()), second(bones[39].c_str());
    const std::string firstPrefix(HandPrefixes[0]), secondPrefix(HandPrefixes[1]);
    ASSERT_EQ(first.rfind(firstPrefix, 0), 0u);
    ASSERT_EQ(second.rfind(secondPrefix, 0), 0u);
    EXPECT_EQ(first.substr(firstPrefix.size()), second.substr(secondPrefix.size()));
    EXPECT_NE(first, second);
    // DoFs 72 and 52 are the first of their hands, so without the prefixes their names must agree.
    EXPECT_EQ(dofs[72].substr(secondPrefix.size()), dofs[52].substr(firstPrefix.size()));
    EXPECT_TRUE(GetBoneNames().empty());
    EXPECT_TRUE(GetDofNames().empty());
}

}  // namespace
