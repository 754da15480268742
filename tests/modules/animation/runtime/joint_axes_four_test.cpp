/*
 * Checks that the joint conversions working on several joints at once give bit for bit the results
 * of the single-joint calls. One table of joints and inputs feeds the tests: directly in groups of
 * four, or through a small skeleton whose nodes borrow axes from it. The node tests run a batch
 * call and the same work node by node, then compare the rotations. They also cover nodes without
 * axes, repeated nodes and counts other than four.
 */
#include "modules/animation/runtime/joint_axes.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "modules/animation/binding/blob_arena.h"
#include "tests/modules/animation/runtime/rotation_test_support.h"

namespace {

using RotationTest::AxisAngle;
using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

// One joint with an input for each direction. The rotation and the dof values are independent, not
// a round trip: the half turn, for instance, is paired with zero dof.
struct Case {
    const char* what;
    JointAxes axes;
    Float4Slot rotation;
    Float4Slot dof;
};

// Uses the same tilted pre- and post-rotation for each joint, so that cases differ only in type,
// signs and limits unless a caller replaces the frames.
JointAxes Axes(uint32_t type, Float3Slot sign, Float3Slot low, Float3Slot high)
{
    JointAxes axes;
    axes.preRotation = AxisAngle(0.3f, 1.0f, -0.2f, 0.7f);
    axes.postRotation = AxisAngle(-1.0f, 0.4f, 0.5f, 0.4f);
    axes.sign = sign;
    axes.limit.limitMin = low;
    axes.limit.limitMax = high;
    axes.type = type;
    return axes;
}

// Every type, flipped signs, locked and wrong-signed limits, a half turn whose w falls below
// the epsilon, and values past the limits whose half angles reach the clamp.
std::vector<Case> Cases()
{
    const Float3Slot plain{1, 1, 1, 0}, flipped{-1, 1, -1, 0};
    const Float3Slot low{-1.2f, -0.9f, -1.0f, 0}, high{1.1f, 1.3f, 0.8f, 0};
    // x has a zero minimum and y a zero maximum, which lock those sides; z has both limits of the
    // wrong sign, which leaves it unscaled. The dof input -0.5, 0.7, -0.4 of that case lands on
    // exactly these sides.
    const Float3Slot lockedLow{0.0f, -0.9f, 0.5f, 0}, lockedHigh{1.1f, 0.0f, -0.3f, 0};
    std::vector<Case> cases;
    // Each type adds six cases in the same order, so a case sits at type * 6 + its place in the
    // loop body. MixedSkeleton picks cases by these indices, so adding or reordering cases shifts
    // its choice.
    for (uint32_t type = 0; type < 4; ++type) {
        cases.push_back({"plain", Axes(type, plain, low, high), AxisAngle(0.2f, 1.0f, -0.4f, 0.9f),
                         Float4Slot{0.3f, -0.6f, 0.8f, 0}});
        cases.push_back({"flipped signs", Axes(type, flipped, low, high), AxisAngle(-1.0f, 0.3f, 0.2f, -1.3f),
                         Float4Slot{-0.9f, 0.4f, -0.2f, 0}});
        cases.push_back({"locked and wrong-signed limits", Axes(type, plain, lockedLow, lockedHigh),
                         AxisAngle(0.5f, -0.5f, 1.0f, 0.7f), Float4Slot{-0.5f, 0.7f, -0.4f, 0}});
        // With identity frames the rotation reaches the type's own conversion unchanged, which
        // keeps the w of the half turn at exactly 0.
        const JointAxes identityFrames = [&] {
            JointAxes axes = Axes(type, plain, low, high);
            axes.preRotation = axes.postRotation = Float4Slot{0, 0, 0, 1};
            return axes;
        }();
        cases.push_back({"a half turn", identityFrames, Float4Slot{0, 1, 0, 0}, Float4Slot{0, 0, 0, 0}});
        cases.push_back({"a quarter turn about the middle axis", identityFrames, AxisAngle(0, 1, 0, 1.5707964f),
                         Float4Slot{0, 1.0f, 0, 0}});
        cases.push_back({"past the limits", Axes(type, flipped, low, high), AxisAngle(1.0f, 1.0f, 0.0f, 3.0f),
                         Float4Slot{3.0f, -2.9f, 7.0f, 0}});
    }
    return cases;
}

// Compares bit patterns because float equality would accept 0 for -0 and reject a NaN that both
// sides produce alike.
void ExpectSameBits(const Float4Slot& a, const Float4Slot& b, const char* what)
{
    EXPECT_EQ(std::bit_cast<uint32_t>(a.x), std::bit_cast<uint32_t>(b.x)) << what << " " << a.x << " " << b.x;
    EXPECT_EQ(std::bit_cast<uint32_t>(a.y), std::bit_cast<uint32_t>(b.y)) << what << " " << a.y << " " << b.y;
    EXPECT_EQ(std::bit_cast<uint32_t>(a.z), std::bit_cast<uint32_t>(b.z)) << what << " " << a.z << " " << b.z;
    EXPECT_EQ(std::bit_cast<uint32_t>(a.w), std::bit_cast<uint32_t>(b.w)) << what << " " << a.w << " " << b.w;
}

TEST(JointAxesFourTest, FourJointsGiveTheBitsOfFourSingleCallsInEveryMix)
{
    const std::vector<Case> cases = Cases();
    // Every window of four consecutive cases: each lane meets every type beside every other.
    for (size_t start = 0; start + 4 <= cases.size(); ++start) {
        // The 24 cases give 21 windows, starting at 0 to 20. Moving by one case puts most cases in
        // each of the four lanes in turn.
        const JointAxes* axes[4];
        Float4Slot rotations[4], dof[4];
        for (size_t lane = 0; lane < 4; ++lane) {
            axes[lane] = &cases[start + lane].axes;
            rotations[lane] = cases[start + lane].rotation;
            dof[lane] = cases[start + lane].dof;
        }
        Float4Slot readDof[4], builtRotations[4];
        JointAxes::RotationsToDof(axes, rotations, readDof);
        JointAxes::DofToRotations(axes, dof, builtRotations);
        for (size_t lane = 0; lane < 4; ++lane) {
            const Case& c = cases[start + lane];
            SCOPED_TRACE(testing::Message() << "window " << start << " lane " << lane << " type " << c.axes.type);
            ExpectSameBits(readDof[lane], JointAxes::RotationToDof(c.rotation, c.axes), c.what);
            ExpectSameBits(builtRotations[lane], JointAxes::DofToRotation(c.dof, c.axes), c.what);
        }
    }
}

constexpr uint32_t NodeCount = 9;

// Nodes 2 and 5 have no axes; the others take six of the cases' axes of every type.
Skeleton* MixedSkeleton(BlobArena& arena, const std::vector<Case>& cases)
{
    Skeleton* skeleton = Skeleton::Create(NodeCount, 6, arena);
    if (skeleton == nullptr)
        return nullptr;
    // Nodes 0 and 8 share axes 0, so two nodes may read the same joint; -1 marks a node without
    // axes.
    const int32_t axesOf[NodeCount] = {0, 1, -1, 2, 3, -1, 4, 5, 0};
    // With six cases per type, 0 and 3 are the plain joint and the half turn of type 0, 6 and 9
    // those of type 1, 12 is the plain joint of type 2, and 19 has the flipped signs of type 3.
    const size_t caseOf[6] = {0, 6, 3, 9, 12, 19};
    for (uint32_t node = 0; node < NodeCount; ++node)
        skeleton->nodes[node].axesIndex = axesOf[node];
    for (uint32_t axes = 0; axes < 6; ++axes)
        skeleton->axes[axes] = cases[caseOf[axes]].axes;
    return skeleton;
}

TEST(JointAxesFourTest, NodeBatchesMatchNodeByNodeWithAxisLessNodesARemainderAndARepeat)
{
    BlobArena arena;
    const std::vector<Case> cases = Cases();
    Skeleton* skeleton = MixedSkeleton(arena, cases);
    ASSERT_NE(skeleton, nullptr);
    SkeletonPose* batched = SkeletonPose::Create(*skeleton, arena);
    SkeletonPose* single = SkeletonPose::Create(*skeleton, arena);
    ASSERT_NE(batched, nullptr);
    ASSERT_NE(single, nullptr);

    // Seven entries (one batch and a remainder), node 4 named twice within the first four.
    const int32_t nodes[] = {4, 2, 7, 4, 0, 5, 8};
    // Entry i belongs to nodes[i]. Node 4 gets entries 0 and 3, and the later one, 0.1, 0.4, -0.6,
    // has to win as it does in the one-by-one loop.
    const Float4Slot dof[] = {{0.3f, -0.2f, 0.5f, 0}, {0.5f, 0.1f, 0, 0},   {-0.7f, 0.9f, 0.2f, 0},
                              {0.1f, 0.4f, -0.6f, 0}, {0.8f, -0.8f, 0.3f, 0}, {-0.2f, 0.3f, 0.4f, 0},
                              {0.6f, 0.2f, -0.9f, 0}};
    const int32_t count = int32_t(std::size(nodes));
    SetNodeRotationsFromDof(*skeleton, *batched, nodes, dof, count);
    for (int32_t i = 0; i < count; ++i)
        SetNodeRotationFromDof(*skeleton, *single, dof[i], nodes[i]);
    // Goes over all the nodes, so a stray write to 1, 3 or 6, which the list doesn't name, would
    // show as well.
    for (uint32_t node = 0; node < NodeCount; ++node) {
        SCOPED_TRACE(testing::Message() << "node " << node);
        ExpectSameBits((*batched)[node].rotation, (*single)[node].rotation, "rotation");
    }
}

TEST(JointAxesFourTest, MaskedRotationsGiveTheBitsOfMaskingNodeByNodeAndLeaveThePose)
{
    BlobArena arena;
    const std::vector<Case> cases = Cases();
    Skeleton* skeleton = MixedSkeleton(arena, cases);
    ASSERT_NE(skeleton, nullptr);
    SkeletonPose* pose = SkeletonPose::Create(*skeleton, arena);
    SkeletonPose* single = SkeletonPose::Create(*skeleton, arena);
    ASSERT_NE(pose, nullptr);
    ASSERT_NE(single, nullptr);
    for (uint32_t node = 0; node < NodeCount; ++node)
        (*pose)[node].rotation = cases[(node * 5) % cases.size()].rotation;
    // Drops x, keeps y and halves z, so the three lanes can't be swapped unnoticed.
    const Float4Slot mask{0.0f, 1.0f, 0.5f, 0.0f};

    const struct {
        const char* what;
        std::vector<int32_t> nodes;
    } lists[] = {
        {"none", {}},
        {"one axis-less node", {2}},
        {"one node with axes", {7}},
        {"two with axes around one without", {3, 5, 6}},
        {"four with axes", {0, 1, 4, 8}},
        {"four, two without axes, one repeated", {5, 4, 2, 4}},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.what);
        const int32_t count = int32_t(list.nodes.size());
        // Holds four entries, the length of the longest list; a longer list needs a larger array.
        Float4Slot masked[4];
        MaskedNodeRotations(*skeleton, *pose, list.nodes.data(), count, mask, masked);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t node = list.nodes[size_t(i)];
            SCOPED_TRACE(testing::Message() << "entry " << i << " node " << node);
            // The expected value takes the long way: read the dof from the pose, scale each lane,
            // and write the result into the other pose. That pose is only scratch, so a repeated
            // node simply overwrites its own result.
            const Float4Slot dof = GetNodeDofFromRotation(*skeleton, *pose, node);
            SetNodeRotationFromDof(*skeleton, *single,
                                   Float4Slot{dof.x * mask.x, dof.y * mask.y, dof.z * mask.z, dof.w * mask.w}, node);
            ExpectSameBits(masked[i], (*single)[uint32_t(node)].rotation, "masked rotation");
        }
    }
    // Compares with the rotations the pose was filled from, once all the lists have run, so a
    // write by any of the calls would show here.
    for (uint32_t node = 0; node < NodeCount; ++node)
        ExpectSameBits((*pose)[node].rotation, cases[(node * 5) % cases.size()].rotation, "the pose is left alone");
}

}  // namespace
