#include "modules/animation/runtime/skeleton_pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "tests/modules/animation/runtime/rig_fixture.h"
#include "tests/serialize/blob/blob_test_records.h"

namespace {

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using BlobTest::BumpAllocator;

constexpr float Tolerance = 1e-5f;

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
    Skeleton* empty = Skeleton::Create(0, 0, allocator);
    EXPECT_TRUE(empty->nodes.data.IsNull());
    EXPECT_TRUE(empty->nodeIds.IsNull());
    EXPECT_EQ(SkeletonPose::Create(*empty, allocator)->Count(), 0u);

    SkeletonPose* tenPose = SkeletonPose::Create(*ten, allocator);
    ASSERT_EQ(tenPose->Count(), 10u);
    EXPECT_EQ((*tenPose)[3].rotation.w, 1.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tenPose->transforms.Data()) % 16, 0u);
    for (uint32_t node = 0; node < 10; ++node)
        (*tenPose)[node].position.x = float(node + 1);
    SkeletonPose* seven = SkeletonPose::Create(*Skeleton::Create(7, 0, allocator), allocator);
    SkeletonPose::Copy(*tenPose, *seven);
    EXPECT_EQ(seven->Count(), 7u);
    EXPECT_EQ((*seven)[6].position.x, 7.0f);

    MatrixPose* matrices = MatrixPose::Create(*ten, allocator);
    ASSERT_EQ(matrices->matrices.Size(), 10u);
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
    SkeletonPose::Copy(*local, *single);
    SkeletonPose::NodeLocalToGlobal(*skeleton, *single, *single, 3, -1);
    ExpectNear((*single)[3], (*global)[3]);
    ExpectNear((*single)[2], (*global)[2]);

    // A stop node takes its parent's destination transform as global already.
    SkeletonPose* partial = SkeletonPose::Create(*skeleton, allocator);
    SkeletonPose::Copy(*global, *partial);
    (*partial)[3] = (*local)[3];
    (*partial)[2] = (*local)[2];
    SkeletonPose::NodeLocalToGlobal(*skeleton, *partial, *partial, 3, 2);
    ExpectNear((*partial)[3], (*global)[3]);

    SkeletonPose* back = SkeletonPose::Create(*skeleton, allocator);
    for (int32_t node = 4; node >= 0; --node)
        SkeletonPose::NodeGlobalToLocal(*skeleton, *global, *back, node, node);
    for (uint32_t node = 0; node < 5; ++node) {
        SCOPED_TRACE(node);
        ExpectNear((*back)[node], (*local)[node]);
    }

    SkeletonPose* loop = SkeletonPose::Create(*skeleton, allocator);
    SkeletonPose::Copy(*global, *loop);
    SkeletonPose::NodeTransformLoop(*skeleton, *loop, *loop, 3, -1);
    ExpectNear((*loop)[3], (*local)[3]);
    ExpectNear((*loop)[1], (*local)[1]);
}

TEST(SkeletonPoseTest, DamagedParentsStopTheWalksInsideThePose)
{
    BumpAllocator allocator(16 * 1024);
    const int32_t parents[3] = {-1, 2, 1};
    const uint32_t ids[3] = {1, 2, 3};
    Skeleton* skeleton = RigFixture::MakeSkeleton(allocator, parents, ids, 3, 0);
    SkeletonPose* pose = SkeletonPose::Create(*skeleton, allocator);
    (*pose)[1].position.x = 3.0f;
    SkeletonPose::NodeLocalToGlobal(*skeleton, *pose, *pose, 2, -1);
    SkeletonPose::NodeGlobalToLocal(*skeleton, *pose, *pose, 2, -1);
    SkeletonPose::LocalToGlobal(*skeleton, *pose, *pose);
    SkeletonPose::NodeLocalToGlobal(*skeleton, *pose, *pose, 7, -1);
    EXPECT_EQ((*pose)[1].position.x, 3.0f);
}

TEST(SkeletonPoseTest, IdMapsAndScatters)
{
    BumpAllocator allocator(16 * 1024);
    const int32_t parents[4] = {-1, 0, 0, 0};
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
    const int32_t outside[4] = {5, -7, 0, 2};
    InvertIndexMap(bToA, outside, *a, *b);
    EXPECT_EQ(std::vector<int32_t>(bToA, bToA + 3), (std::vector<int32_t>{2, -1, 3}));

    SkeletonPose* poseA = SkeletonPose::Create(*a, allocator);
    SkeletonPose* poseB = SkeletonPose::Create(*b, allocator);
    for (uint32_t node = 0; node < 4; ++node)
        (*poseA)[node].position.x = float(node + 1);
    (*poseB)[2].position.x = -1.0f;
    SkeletonPose::CopyById(*a, *poseA, *b, *poseB);
    EXPECT_EQ((*poseB)[0].position.x, 3.0f);
    EXPECT_EQ((*poseB)[1].position.x, 4.0f);
    EXPECT_EQ((*poseB)[2].position.x, -1.0f);

    const int32_t scatter[4] = {2, 0, 9, -1};
    SkeletonPose::ScatterByIndex(*poseA, *poseB, 4, scatter);
    EXPECT_EQ((*poseB)[2].position.x, 1.0f);
    EXPECT_EQ((*poseB)[0].position.x, 2.0f);
}

}  // namespace
