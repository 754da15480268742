/*
 * Checks skeleton poses by converting them between local and global space along different routes
 * and comparing the results. Small hand-built skeletons pin down exact cases such as zero or
 * negative scales, looping parents and duplicate ids, while random parents-first skeletons compare
 * the whole-pose passes, in place and between poses, with each other and with matrices. Skeletons
 * and poses come from a BumpAllocator local to each test, so nothing is shared between tests. Many
 * cases convert in place, where the order of steps matters because a pose then holds local and
 * global transforms at the same time.
 */
#include "modules/animation/runtime/skeleton_pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <random>
#include <vector>

#include "tests/modules/animation/runtime/rig_fixture.h"
#include "tests/modules/animation/runtime/rotation_test_support.h"
#include "tests/serialize/blob/blob_test_records.h"

namespace {

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using BlobTest::BumpAllocator;

constexpr float Tolerance = 1e-5f;

// Compares two transforms as a run of twelve floats starting at position.x, so it depends on the
// transform's slots lying next to each other in memory. Lanes 3, 7 and 11, the last float of each
// slot, are not compared.
void ExpectNear(const TrsTransform& a, const TrsTransform& b)
{
    const float* x = &a.position.x;
    const float* y = &b.position.x;
    for (int lane = 0; lane < 12; ++lane) {
        if (lane % 4 == 3)
            continue;
        EXPECT_NEAR(x[lane], y[lane], Tolerance) << "lane " << lane;
    }
}

// Unlike RotationTest::AxisAngle, this does not divide by the axis length, so callers must pass a
// unit axis; (0, 0.6, 0.8) is one, as 0.36 + 0.64 = 1.
Float4Slot AxisAngle(float x, float y, float z, float radians)
{
    const float s = std::sin(radians * 0.5f);
    return Float4Slot{x * s, y * s, z * s, std::cos(radians * 0.5f)};
}

TEST(SkeletonPoseTest, CreateGivesDefaultsAndCopiesStopAtTheShorterSide)
{
    BumpAllocator allocator(64 * 1024);
    Skeleton* ten = Skeleton::Create(10, 2, allocator);
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten->nodes[9].parentIndex, -1);
    EXPECT_EQ(ten->nodes[9].axesIndex, -1);
    EXPECT_EQ(ten->NodeId(9), 0u);
    EXPECT_EQ(ten->axes[1].type, 3u);
    EXPECT_EQ(ten->axes[1].preRotation.w, 1.0f);
    // A skeleton without nodes or axes is valid: its arrays stay null, and a pose made for it has
    // a count of zero.
    Skeleton* empty = Skeleton::Create(0, 0, allocator);
    EXPECT_TRUE(empty->nodes.data.IsNull());
    EXPECT_TRUE(empty->nodeIds.IsNull());
    EXPECT_EQ(SkeletonPose::Create(*empty, allocator)->Count(), 0u);

    SkeletonPose* tenPose = SkeletonPose::Create(*ten, allocator);
    ASSERT_EQ(tenPose->Count(), 10u);
    EXPECT_EQ((*tenPose)[3].rotation.w, 1.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tenPose->transforms.Data()) % 16, 0u);
    // Each node gets its index plus one as x, so node 6 holds 7 and the copy into the shorter pose
    // can be checked at its last element.
    for (uint32_t node = 0; node < 10; ++node)
        (*tenPose)[node].position.x = float(node + 1);
    SkeletonPose* seven = SkeletonPose::Create(*Skeleton::Create(7, 0, allocator), allocator);
    SkeletonPose::Copy(*tenPose, *seven);
    EXPECT_EQ(seven->Count(), 7u);
    EXPECT_EQ((*seven)[6].position.x, 7.0f);

    MatrixPose* matrices = MatrixPose::Create(*ten, allocator);
    ASSERT_EQ(matrices->matrices.Size(), 10u);
    // A new matrix pose starts as full identity, with 1 in lane 15. ToMatrices writes 0 to that
    // lane, as a later test shows, so the two are not interchangeable.
    EXPECT_EQ(matrices->matrices[4].m[0], 1.0f);
    EXPECT_EQ(matrices->matrices[4].m[15], 1.0f);
    EXPECT_EQ(matrices->matrices[4].m[1], 0.0f);
}

TEST(SkeletonPoseTest, GlobalToLocalDividesByTheParentScaleWithoutInfinity)
{
    BumpAllocator allocator(16 * 1024);
    const int32_t parents[2] = {-1, 0};
    const uint32_t ids[2] = {1, 2};
    Skeleton* skeleton = RigFixture::MakeSkeleton(allocator, parents, ids, 2, 0);
    SkeletonPose* global = SkeletonPose::Create(*skeleton, allocator);
    (*global)[0].scale = {2.0f, 0.0f, 4.0f, 0.0f};
    (*global)[1].position = {8.0f, 8.0f, 8.0f, 0.0f};
    (*global)[1].scale = {1.0f, 1.0f, 1.0f, 0.0f};
    SkeletonPose* local = SkeletonPose::Create(*skeleton, allocator);
    // The parent has scale (2, 0, 4) and the child sits at (8, 8, 8), so x becomes 8 / 2 = 4 and z
    // becomes 8 / 4 = 2. The zero on y divides as if it were 1, leaving 8. The child's unit scale
    // follows the same rule and becomes (0.5, 1, 0.25). With -1 as the stop, the walk goes on to
    // the root.
    SkeletonPose::NodeGlobalToLocal(*skeleton, *global, *local, 1, -1);
    EXPECT_FLOAT_EQ((*local)[1].position.x, 4.0f);
    EXPECT_FLOAT_EQ((*local)[1].position.y, 8.0f);
    EXPECT_FLOAT_EQ((*local)[1].position.z, 2.0f);
    EXPECT_FLOAT_EQ((*local)[1].scale.x, 0.5f);
    EXPECT_FLOAT_EQ((*local)[1].scale.y, 1.0f);
    EXPECT_FLOAT_EQ((*local)[1].scale.z, 0.25f);
    // The root is copied.
    EXPECT_EQ((*local)[0].scale.z, 4.0f);
}

TEST(SkeletonPoseTest, LocalToGlobalAndBackRoundTrips)
{
    BumpAllocator allocator(64 * 1024);
    // Nodes 0, 1, 2 and 3 form a chain and node 4 branches off node 1, so a walk from node 3
    // passes through 2, 1 and 0 but not through 4.
    const int32_t parents[5] = {-1, 0, 1, 2, 1};
    const uint32_t ids[5] = {1, 2, 3, 4, 5};
    Skeleton* skeleton = RigFixture::MakeSkeleton(allocator, parents, ids, 5, 0);
    SkeletonPose* local = SkeletonPose::Create(*skeleton, allocator);
    for (uint32_t node = 0; node < 5; ++node) {
        (*local)[node].position = {float(node) + 0.5f, -1.0f, 2.0f * float(node), 0.0f};
        (*local)[node].rotation = AxisAngle(0.0f, 0.6f, 0.8f, 0.3f * float(node + 1));
        (*local)[node].scale = {1.0f + 0.1f * float(node), 1.0f, 0.5f + 0.25f * float(node), 0.0f};
    }
    SkeletonPose* global = SkeletonPose::Create(*skeleton, allocator);
    SkeletonPose::LocalToGlobal(*skeleton, *local, *global);

    // One node made global on its own agrees with the whole pass.
    SkeletonPose* single = SkeletonPose::Create(*skeleton, allocator);
    // The walk runs in place, so the local transforms are copied in first. Node 2 is checked as
    // well as node 3 because the walk must also leave the ancestors it passes in global form.
    SkeletonPose::Copy(*local, *single);
    SkeletonPose::NodeLocalToGlobal(*skeleton, *single, *single, 3, -1);
    ExpectNear((*single)[3], (*global)[3]);
    ExpectNear((*single)[2], (*global)[2]);

    // A stop node takes its parent's destination transform as global already.
    SkeletonPose* partial = SkeletonPose::Create(*skeleton, allocator);
    // Nodes 2 and 3 are put back to local while their ancestors stay global. The stop node is
    // itself converted: the walk from 3 to 2 must turn node 2 global using node 1 as it stands, or
    // node 3 would come out wrong.
    SkeletonPose::Copy(*global, *partial);
    (*partial)[3] = (*local)[3];
    (*partial)[2] = (*local)[2];
    SkeletonPose::NodeLocalToGlobal(*skeleton, *partial, *partial, 3, 2);
    ExpectNear((*partial)[3], (*global)[3]);

    SkeletonPose* back = SkeletonPose::Create(*skeleton, allocator);
    // Passing the same node as start and stop limits each call to that one node. The source pose
    // stays global throughout, so every parent read from it is still in global form.
    for (int32_t node = 4; node >= 0; --node)
        SkeletonPose::NodeGlobalToLocal(*skeleton, *global, *back, node, node);
    for (uint32_t node = 0; node < 5; ++node) {
        SCOPED_TRACE(node);
        ExpectNear((*back)[node], (*local)[node]);
    }

    // NodeTransformLoop is expected to act as a global to local walk here. In place, a node has to
    // be converted while its parent is still global, so the walk must work from node 3 up towards
    // the root.
    SkeletonPose* loop = SkeletonPose::Create(*skeleton, allocator);
    SkeletonPose::Copy(*global, *loop);
    SkeletonPose::NodeTransformLoop(*skeleton, *loop, *loop, 3, -1);
    ExpectNear((*loop)[3], (*local)[3]);
    ExpectNear((*loop)[1], (*local)[1]);
}

TEST(SkeletonPoseTest, DamagedParentsStopTheWalksInsideThePose)
{
    BumpAllocator allocator(16 * 1024);
    // Nodes 1 and 2 name each other as parent, so following parents from node 2 never reaches -1.
    // The walks have to end by themselves and leave node 1's position at 3. Node 7 lies past the
    // three nodes of the pose and must be turned away without touching it.
    const int32_t parents[3] = {-1, 2, 1};
    const uint32_t ids[3] = {1, 2, 3};
    Skeleton* skeleton = RigFixture::MakeSkeleton(allocator, parents, ids, 3, 0);
    SkeletonPose* pose = SkeletonPose::Create(*skeleton, allocator);
    (*pose)[1].position.x = 3.0f;
    SkeletonPose::NodeLocalToGlobal(*skeleton, *pose, *pose, 2, -1);
    SkeletonPose::NodeGlobalToLocal(*skeleton, *pose, *pose, 2, -1);
    SkeletonPose::NodeLocalToGlobal(*skeleton, *pose, *pose, 7, -1);
    EXPECT_EQ((*pose)[1].position.x, 3.0f);
    // The whole-pose loops trust the order the rig reader checks; debug builds say so.
    EXPECT_DEBUG_DEATH(SkeletonPose::LocalToGlobal(*skeleton, *pose, *pose), "parents first");
}

TEST(SkeletonPoseTest, IdMapsAndScatters)
{
    BumpAllocator allocator(16 * 1024);
    const int32_t parents[4] = {-1, 0, 0, 0};
    // Id 8 appears twice in idsA, at nodes 1 and 3, and the functions below resolve it
    // differently: FindIdInOffsetArray returns the first match, while InvertIndexMap and CopyById
    // end with the last. Id 7 exists only in the first skeleton and id 5 only in the second, which
    // covers the unmatched cases on both sides.
    const uint32_t idsA[4] = {7, 8, 9, 8};
    const uint32_t idsB[3] = {9, 8, 5};
    Skeleton* a = RigFixture::MakeSkeleton(allocator, parents, idsA, 4, 0);
    Skeleton* b = RigFixture::MakeSkeleton(allocator, parents, idsB, 3, 0);

    EXPECT_EQ(FindIdInOffsetArray(idsA, 4, 8), 1);
    EXPECT_EQ(FindIdInOffsetArray(idsA, 4, 6), -1);
    EXPECT_EQ(FindIdInOffsetArray(nullptr, 0, 6), -1);

    int32_t aToB[4];
    MapNodesById(aToB, *a, *b);
    EXPECT_EQ(std::vector<int32_t>(aToB, aToB + 4), (std::vector<int32_t>{-1, 1, 0, 1}));
    int32_t bToA[3];
    InvertIndexMap(bToA, aToB, *a, *b);
    // Node 3 maps onto 1 after node 1; nothing maps onto 2.
    EXPECT_EQ(std::vector<int32_t>(bToA, bToA + 3), (std::vector<int32_t>{2, 3, -1}));
    // Entries outside the destination are ignored: 5 is past its three nodes and -7 is negative.
    // Entry 2 holds 0 and entry 3 holds 2, so the inverse is {2, -1, 3}, with -1 for node 1, which
    // nothing reaches.
    const int32_t outside[4] = {5, -7, 0, 2};
    InvertIndexMap(bToA, outside, *a, *b);
    EXPECT_EQ(std::vector<int32_t>(bToA, bToA + 3), (std::vector<int32_t>{2, -1, 3}));

    SkeletonPose* poseA = SkeletonPose::Create(*a, allocator);
    SkeletonPose* poseB = SkeletonPose::Create(*b, allocator);
    for (uint32_t node = 0; node < 4; ++node)
        (*poseA)[node].position.x = float(node + 1);
    (*poseB)[2].position.x = -1.0f;
    // Ids 9 and 8 take x from source nodes 2 and 3, giving 3 and 4. Id 5 has no match, so
    // destination node 2 keeps its -1.
    SkeletonPose::CopyById(*a, *poseA, *b, *poseB);
    EXPECT_EQ((*poseB)[0].position.x, 3.0f);
    EXPECT_EQ((*poseB)[1].position.x, 4.0f);
    EXPECT_EQ((*poseB)[2].position.x, -1.0f);

    // Source node i goes to destination node scatter[i]: node 0 (x = 1) lands on 2 and node 1 (x =
    // 2) lands on 0. Index 9 is out of range and -1 means no target, so both are skipped.
    const int32_t scatter[4] = {2, 0, 9, -1};
    SkeletonPose::ScatterByIndex(*poseA, *poseB, 4, scatter);
    EXPECT_EQ((*poseB)[2].position.x, 1.0f);
    EXPECT_EQ((*poseB)[0].position.x, 2.0f);
}

// A random parents-first skeleton and a local pose of moderate scales (none near zero).
struct RandomRig {
    Skeleton* skeleton;
    SkeletonPose* local;
};

// Draws each node's parent from the nodes before it, which gives the parents-first order that the
// whole-pose passes require. Node 0 keeps -1 and is the only root. Ids start at 1 and are unique.
RandomRig MakeRandomRig(BlobAllocator& allocator, std::mt19937& random, uint32_t count)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> scale(0.5f, 1.5f);
    std::vector<int32_t> parents(count, -1);
    std::vector<uint32_t> ids(count);
    for (uint32_t node = 0; node < count; ++node) {
        ids[node] = node + 1;
        if (node > 0)
            parents[node] = int32_t(std::uniform_int_distribution<uint32_t>(0, node - 1)(random));
    }
    Skeleton* skeleton = RigFixture::MakeSkeleton(allocator, parents.data(), ids.data(), count, 0);
    SkeletonPose* local = SkeletonPose::Create(*skeleton, allocator);
    for (uint32_t node = 0; node < count; ++node) {
        TrsTransform& t = (*local)[node];
        t.position = {unit(random), unit(random), unit(random), 0.0f};
        // The fixed z of 2 keeps the axis length at 2 or more, so AxisAngle never divides by zero.
        // Angles stay within 3 radians, below a half turn, so w stays positive: cos(1.5) is about
        // 0.07.
        t.rotation = RotationTest::AxisAngle(unit(random), unit(random), 2.0f, 3.0f * unit(random));
        t.scale = {scale(random), scale(random), scale(random), 0.0f};
    }
    return {skeleton, local};
}

TEST(SkeletonPoseTest, WholePoseConversionsAgreeWithEachOtherOnRandomSkeletons)
{
    BumpAllocator allocator(4 * 1024 * 1024);
    // A fixed seed repeats the same skeletons on every run with the same standard library. The
    // generator carries on across the counts, so each size draws fresh values.
    std::mt19937 random(20261228);
    for (uint32_t count : {1u, 2u, 17u, 60u}) {
        SCOPED_TRACE(count);
        const RandomRig rig = MakeRandomRig(allocator, random, count);
        SkeletonPose* global = SkeletonPose::Create(*rig.skeleton, allocator);
        SkeletonPose::LocalToGlobal(*rig.skeleton, *rig.local, *global);

        // In place gives the two-pose result.
        SkeletonPose* inPlace = SkeletonPose::Create(*rig.skeleton, allocator);
        SkeletonPose::Copy(*rig.local, *inPlace);
        SkeletonPose::LocalToGlobal(*rig.skeleton, *inPlace, *inPlace);
        for (uint32_t node = 0; node < count; ++node)
            ExpectNear((*inPlace)[node], (*global)[node]);

        // Back to local to float precision.
        SkeletonPose* back = SkeletonPose::Create(*rig.skeleton, allocator);
        SkeletonPose::GlobalToLocal(*rig.skeleton, *global, *back);
        for (uint32_t node = 0; node < count; ++node)
            ExpectNear((*back)[node], (*rig.local)[node]);

        // Rotations alone, in place, from the last node down.
        SkeletonPose* rotations = SkeletonPose::Create(*rig.skeleton, allocator);
        // The global pose is copied first because this conversion runs in place. Only rotations
        // may change: the positions are expected to remain exactly the global ones.
        SkeletonPose::Copy(*global, *rotations);
        SkeletonPose::GlobalToLocalRotations(*rig.skeleton, *rotations, *rotations);
        for (uint32_t node = 0; node < count; ++node) {
            EXPECT_NEAR((*rotations)[node].rotation.x, (*rig.local)[node].rotation.x, Tolerance);
            EXPECT_NEAR((*rotations)[node].rotation.w, (*rig.local)[node].rotation.w, Tolerance);
            EXPECT_EQ((*rotations)[node].position.x, (*global)[node].position.x);
        }

        // Matrices of the global pose are the product of the local matrices. Transforms
        // never shear, so this holds for uniform scales.
        for (uint32_t node = 0; node < count; ++node) {
            // This overwrites the rig's local scales, so it has to come after the checks above
            // that compare against them, and the global pose is recomputed straight afterwards.
            // With unequal scales, a rotated child's matrix product can contain shear, which a
            // position, rotation and scale cannot express.
            Float3Slot& scale = (*rig.local)[node].scale;
            scale = {scale.x, scale.x, scale.x, 0.0f};
        }
        SkeletonPose::LocalToGlobal(*rig.skeleton, *rig.local, *global);
        MatrixPose* localMatrices = MatrixPose::Create(*rig.skeleton, allocator);
        MatrixPose* fromLocal = MatrixPose::Create(*rig.skeleton, allocator);
        MatrixPose* fromGlobal = MatrixPose::Create(*rig.skeleton, allocator);
        SkeletonPose::ToMatrices(*rig.local, *localMatrices);
        MatrixPose::LocalToGlobal(*rig.skeleton, *localMatrices, *fromLocal);
        SkeletonPose::ToMatrices(*global, *fromGlobal);
        // This call overwrites the local matrices with global ones, so it must follow the pass
        // that fills fromLocal from them. The in-place result is then compared for exact equality,
        // whereas the route through transforms rounds differently and is allowed 1e-4.
        MatrixPose::LocalToGlobal(*rig.skeleton, *localMatrices, *localMatrices);
        for (uint32_t node = 0; node < count; ++node) {
            for (int lane = 0; lane < 16; ++lane) {
                EXPECT_NEAR(fromLocal->matrices[node].m[lane], fromGlobal->matrices[node].m[lane], 1e-4f)
                    << node << " " << lane;
                EXPECT_EQ(localMatrices->matrices[node].m[lane], fromLocal->matrices[node].m[lane]);
            }
        }
    }
}

TEST(SkeletonPoseTest, RotationWalksAndMatricesOfSmallPoses)
{
    BumpAllocator allocator(64 * 1024);
    const int32_t parents[3] = {-1, 0, 1};
    const uint32_t ids[3] = {1, 2, 3};
    Skeleton* skeleton = RigFixture::MakeSkeleton(allocator, parents, ids, 3, 0);

    // The identity pose's matrices: identity 3 x 3, translation (0, 0, 0, 0).
    SkeletonPose* identity = SkeletonPose::Create(*skeleton, allocator);
    MatrixPose* matrices = MatrixPose::Create(*skeleton, allocator);
    // The 7 proves that ToMatrices really writes lane 15 and does not leave old contents there.
    matrices->matrices[2].m[15] = 7.0f;
    SkeletonPose::ToMatrices(*identity, *matrices);
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    for (int lane = 0; lane < 16; ++lane)
        EXPECT_EQ(matrices->matrices[2].m[lane], expected[lane]) << lane;

    SkeletonPose* local = SkeletonPose::Create(*skeleton, allocator);
    (*local)[0].rotation = AxisAngle(0.0f, 0.0f, 1.0f, 0.5f);
    (*local)[1].rotation = AxisAngle(1.0f, 0.0f, 0.0f, 0.7f);
    (*local)[2].rotation = AxisAngle(0.0f, 1.0f, 0.0f, -0.4f);
    (*local)[2].position = {5.0f, 5.0f, 5.0f, 0.0f};
    SkeletonPose* global = SkeletonPose::Create(*skeleton, allocator);
    SkeletonPose::LocalToGlobal(*skeleton, *local, *global);

    // Rotation-only walks leave positions alone and agree with the full walk.
    SkeletonPose* rotations = SkeletonPose::Create(*skeleton, allocator);
    // Only rotations are written: node 2 has a local position of (5, 5, 5), yet its destination
    // keeps the default 0. The ancestors the walk passes are converted too, which the check on
    // node 1 confirms.
    SkeletonPose::NodeLocalToGlobalRotation(*skeleton, *local, *rotations, 2, -1);
    EXPECT_NEAR((*rotations)[2].rotation.y, (*global)[2].rotation.y, Tolerance);
    EXPECT_NEAR((*rotations)[1].rotation.x, (*global)[1].rotation.x, Tolerance);
    EXPECT_EQ((*rotations)[2].position.x, 0.0f);
    SkeletonPose* back = SkeletonPose::Create(*skeleton, allocator);
    SkeletonPose::NodeGlobalToLocalRotation(*skeleton, *global, *back, 2, -1);
    for (uint32_t node = 0; node < 3; ++node) {
        EXPECT_NEAR((*back)[node].rotation.x, (*local)[node].rotation.x, Tolerance) << node;
        EXPECT_NEAR((*back)[node].rotation.w, (*local)[node].rotation.w, Tolerance) << node;
    }
    EXPECT_EQ((*back)[2].position.x, 0.0f);

    // Positive scales: the plain product of rotations from the root down.
    Float4Slot q = SkeletonPose::NodeGlobalRotation(*skeleton, *local, 2);
    EXPECT_NEAR(q.x, (*global)[2].rotation.x, Tolerance);
    EXPECT_NEAR(q.w, (*global)[2].rotation.w, Tolerance);
    // A parent scaled (-1, 1, 1) flips y and z of what lies below before its own rotation.
    (*local)[1].scale = {-1.0f, 1.0f, 1.0f, 0.0f};
    q = SkeletonPose::NodeGlobalRotation(*skeleton, *local, 2);
    // Mirroring x keeps the x part of a rotation axis and negates y and z. The child turns by -0.4
    // about y, so under the mirrored parent it counts as a turn of +0.4. The expected result is
    // the root's rotation, then node 1's, then this flipped one.
    const Float4Slot& child = (*local)[2].rotation;
    const Float4Slot flipped{child.x, -child.y, -child.z, child.w};
    const Float4Slot expectedRotation =
        RotationTest::Product((*local)[0].rotation, RotationTest::Product((*local)[1].rotation, flipped));
    EXPECT_NEAR(q.x, expectedRotation.x, Tolerance);
    EXPECT_NEAR(q.y, expectedRotation.y, Tolerance);
    EXPECT_NEAR(q.z, expectedRotation.z, Tolerance);
    EXPECT_NEAR(q.w, expectedRotation.w, Tolerance);

    // Copy from a shorter pose leaves the longer destination's rest alone.
    Skeleton* ten = Skeleton::Create(10, 0, allocator);
    SkeletonPose* tenPose = SkeletonPose::Create(*ten, allocator);
    (*tenPose)[8].position.x = 9.0f;
    SkeletonPose::Copy(*global, *tenPose);
    // A tolerance of zero asks for exact equality, since Copy should not alter values. Only nodes
    // 0 to 2 are overwritten, so node 8 keeps its 9.
    EXPECT_NEAR((*tenPose)[2].position.x, (*global)[2].position.x, 0.0f);
    EXPECT_EQ((*tenPose)[8].position.x, 9.0f);
}

}  // namespace
