#include "modules/animation/runtime/chain_refresh.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/modules/animation/runtime/rig_fixture.h"
#include "tests/modules/animation/runtime/rotation_test_support.h"
#include "tests/serialize/blob/blob_test_records.h"

namespace {

using BlobTest::BumpAllocator;

// A skeleton of the given parents with one local pose and two global poses: one refreshed
// through ChainRefresh, one through whole-chain SkeletonPose::NodeLocalToGlobal.
struct Poses {
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* tracked = nullptr;
    SkeletonPose* whole = nullptr;

    Poses(BlobAllocator& allocator, const std::vector<int32_t>& parents)
    {
        const auto count = uint32_t(parents.size());
        std::vector<uint32_t> ids(count);
        for (uint32_t node = 0; node < count; ++node)
            ids[node] = node + 1;
        skeleton = RigFixture::MakeSkeleton(allocator, parents.data(), ids.data(), count, 0);
        local = SkeletonPose::Create(*skeleton, allocator);
        tracked = SkeletonPose::Create(*skeleton, allocator);
        whole = SkeletonPose::Create(*skeleton, allocator);
    }

    // A new local transform for node, different for each angle.
    void Move(int32_t node, float angle)
    {
        TrsTransform& t = (*local)[uint32_t(node)];
        t.rotation = RotationTest::AxisAngle(0.3f, 1.0f, -0.5f, angle);
        t.position = {angle, 1.0f - angle, 0.5f, 0.0f};
    }

    void Refresh(ChainRefresh& refresh, int32_t node, int32_t stop)
    {
        refresh.Refresh(node, stop);
        SkeletonPose::NodeLocalToGlobal(*skeleton, *local, *whole, node, stop);
    }

    // The two globals agree bit for bit on every node.
    void ExpectSame(const char* step) const
    {
        for (uint32_t node = 0; node < skeleton->NodeCount(); ++node)
            EXPECT_EQ(std::memcmp(&(*tracked)[node], &(*whole)[node], sizeof(TrsTransform)), 0)
                << step << ": node " << node;
    }
};

TEST(ChainRefreshTest, AnUpperJointMovedAfterItsLowerOnesWereRefreshedRefreshesEverythingBelowIt)
{
    BumpAllocator allocator(64 * 1024);
    // 0 - 1 - 2 - 3, with 4 a second child of 1.
    Poses poses(allocator, {-1, 0, 1, 2, 1});
    for (int32_t node = 0; node < 5; ++node)
        poses.Move(node, 0.2f * float(node + 1));
    ChainRefresh refresh(*poses.skeleton, *poses.local, *poses.tracked);
    poses.Refresh(refresh, 3, 0);
    poses.Refresh(refresh, 4, 0);
    poses.ExpectSame("both chains");
    EXPECT_TRUE(refresh.IsFresh(3) && refresh.IsFresh(4));

    // Node 1 moves; a partial refresh above 3 must leave 3 and 4 stale, not fresh.
    poses.Move(1, -0.7f);
    refresh.Changed(1);
    EXPECT_FALSE(refresh.IsFresh(1) || refresh.IsFresh(2) || refresh.IsFresh(3) || refresh.IsFresh(4));
    EXPECT_TRUE(refresh.IsFresh(0));
    poses.Refresh(refresh, 2, 0);
    EXPECT_TRUE(refresh.IsFresh(2));
    EXPECT_FALSE(refresh.IsFresh(3) || refresh.IsFresh(4));
    poses.Refresh(refresh, 3, 0);
    poses.Refresh(refresh, 4, 1);
    poses.ExpectSame("after the upper joint moved");

    // A refresh that stops below a stale node takes that node's global as it stands.
    poses.Move(0, 1.1f);
    refresh.Changed(0);
    poses.Refresh(refresh, 3, 2);
    poses.ExpectSame("stopped below the moved root");
    EXPECT_FALSE(refresh.IsFresh(0) || refresh.IsFresh(1));
}

// Random chains, moves and direct global writes on skeletons below and past the tracked node
// count: after every step the refreshed pose equals whole-chain refreshes bit for bit.
TEST(ChainRefreshTest, RandomStepsGiveTheBitsOfWholeChainRefreshes)
{
    BumpAllocator allocator(1024 * 1024);
    std::mt19937 random(20261231);
    for (const uint32_t count : {1u, 9u, 55u, ChainRefresh::TrackedNodeCount + 30u}) {
        SCOPED_TRACE(count);
        std::vector<int32_t> parents(count, -1);
        for (uint32_t node = 1; node < count; ++node)
            if (random() % 8 != 0)
                parents[node] = int32_t(random() % node);
        Poses poses(allocator, parents);
        for (uint32_t node = 0; node < count; ++node)
            poses.Move(int32_t(node), 0.01f * float(node));
        ChainRefresh refresh(*poses.skeleton, *poses.local, *poses.tracked);
        std::uniform_int_distribution<int32_t> anyNode(0, int32_t(count) - 1);
        for (int32_t step = 0; step < 400; ++step) {
            const int32_t node = anyNode(random);
            switch (random() % 4) {
            case 0:
            case 1: {
                // Up to some ancestor, the root, or a node off the chain (the walk then ends at
                // the root).
                int32_t stop = node;
                for (uint32_t up = random() % 4; up > 0 && parents[uint32_t(stop)] >= 0; --up)
                    stop = parents[uint32_t(stop)];
                poses.Refresh(refresh, node, random() % 5 == 0 ? anyNode(random) : stop);
                break;
            }
            case 2:
                poses.Move(node, 0.001f * float(step));
                refresh.Changed(node);
                break;
            default: {
                const TrsTransform written{{0.1f, 0.2f, float(step), 0.0f}, RotationTest::AxisAngle(1, 0, 0, 0.5f)};
                (*poses.tracked)[uint32_t(node)] = written;
                (*poses.whole)[uint32_t(node)] = written;
                refresh.Changed(node);
                break;
            }
            }
            poses.ExpectSame("step");
            if (HasFailure())
                return;
        }
    }
}

}  // namespace
