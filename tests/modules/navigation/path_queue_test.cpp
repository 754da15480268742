// The path queue over one tile of 10 x 10 unit quads: the single slot, its handles, the
// iteration budget, the keep-alive expiry, stale stamps and the growing path buffer.

#include "modules/navigation/path_queue.h"
#include "tests/modules/navigation/nav_test_support.h"

namespace {

class PathQueueTest : public NavMeshTest {
protected:
    void SetUp() override
    {
        NavMeshTest::SetUp();
        tileRef = AddOrFail(NavTileBuilder::Grid(0, 0, 10.0f, 10));
    }
    void TearDown() override
    {
        queue.Destroy();
        NavMeshTest::TearDown();
    }
    NavPolyRef Quad(int x, int z) const { return tileRef | NavPolyRef(z * 10 + x); }
    static Vector3f Centre(int x, int z) { return Vector3f(float(x) + 0.5f, 0.0f, float(z) + 0.5f); }
    // A request along the bottom row, from quad (0, 0) to quad (x, 0).
    uint32_t RequestRow(int x) { return queue.Request(Quad(0, 0), Quad(x, 0), Centre(0, 0), Centre(x, 0), filter); }
    // Updates with a large budget until the slot's search is done.
    void RunToEnd()
    {
        for (int i = 0; i < 100 && (queue.Slot().status == 0 || NavStatusInProgress(queue.Slot().status)); ++i)
            queue.Update(1000, nullptr);
    }

    NavPolyRef tileRef = 0;
    PathQueue queue;
};

}  // namespace

TEST_F(PathQueueTest, SlotHandlesBudgetAndExpiry)
{
    ASSERT_TRUE(queue.Init(32, 256, mesh));
    const NavStatus mismatch = NavFailure;
    int used = -1;

    // Nothing in progress: no iteration used.
    queue.Update(50, &used);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(queue.GetRequestStatus(0), mismatch);

    const uint32_t first = RequestRow(9);
    ASSERT_EQ(first, 1u);
    EXPECT_EQ(RequestRow(3), 0u) << "the slot is busy";
    queue.Update(2, &used);
    EXPECT_EQ(used, 2) << "the search spends the budget it is given";
    RunToEnd();
    ASSERT_TRUE(NavStatusSucceeded(queue.GetRequestStatus(first)));
    EXPECT_EQ(RequestRow(3), 0u) << "an unfetched result still holds the slot";

    // Wrong handles are refused and fetch nothing.
    NavPolyRef path[16];
    int count = -1;
    EXPECT_EQ(queue.GetRequestStatus(first + 1), mismatch);
    EXPECT_EQ(queue.GetPathResult(first + 1, path, &count, nullptr, nullptr, 16), mismatch);
    EXPECT_EQ(queue.GetPathSize(first + 1), 0);

    // Unfetched, the finished slot frees on the third following update; none uses iterations.
    for (int update = 1; update <= 3; ++update) {
        EXPECT_EQ(queue.Slot().handle, first) << "before update " << update;
        queue.Update(50, &used);
        EXPECT_EQ(used, 0);
    }
    EXPECT_EQ(queue.Slot().handle, 0u);
    EXPECT_EQ(queue.GetRequestStatus(first), mismatch);

    // Fetching frees the slot at once and copies at most maxPath references.
    const uint32_t second = RequestRow(9);
    EXPECT_EQ(second, 2u);
    RunToEnd();
    EXPECT_EQ(queue.GetPathSize(second), 10);
    Vector3f end;
    int32_t stamp = 0;
    const NavStatus fetched = queue.GetPathResult(second, path, &count, &end, &stamp, 4);
    EXPECT_TRUE(NavStatusSucceeded(fetched));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(path[0], Quad(0, 0));
    EXPECT_EQ(path[3], Quad(3, 0));
    EXPECT_EQ(end, Centre(9, 0));
    EXPECT_EQ(stamp, mesh->GetChangeCounter());
    EXPECT_EQ(queue.Slot().handle, 0u);
}

TEST_F(PathQueueTest, HandlesWrapFromTheLargestToOne)
{
    ASSERT_TRUE(queue.Init(32, 256, mesh));
    queue.SetNextHandle(0xFFFFFFFFu);
    EXPECT_EQ(RequestRow(1), 0xFFFFFFFFu);
    queue.Clear();
    EXPECT_EQ(RequestRow(1), 1u);
}

TEST_F(PathQueueTest, OutOfNodesAndInvalidatedSearchesGiveStaleStamps)
{
    // Four nodes cannot reach quad (9, 9): the partial result carries the out-of-nodes bit.
    ASSERT_TRUE(queue.Init(32, 4, mesh));
    uint32_t handle = queue.Request(Quad(0, 0), Quad(9, 9), Centre(0, 0), Centre(9, 9), filter);
    RunToEnd();
    NavPolyRef path[32];
    int count = 0;
    int32_t stamp = -1;
    NavStatus status = queue.GetPathResult(handle, path, &count, nullptr, &stamp, 32);
    EXPECT_TRUE(NavStatusSucceeded(status));
    EXPECT_NE(status & NavOutOfNodes, 0u);
    EXPECT_EQ(stamp, 0);

    // An invalidated search in progress loses its stamp; a finished one keeps it.
    ASSERT_TRUE(queue.Init(32, 256, mesh));
    handle = RequestRow(9);
    queue.Update(1, nullptr);
    ASSERT_TRUE(NavStatusInProgress(queue.GetRequestStatus(handle)));
    queue.InvalidateRequest(handle);
    RunToEnd();
    EXPECT_TRUE(NavStatusSucceeded(queue.GetPathResult(handle, path, &count, nullptr, &stamp, 32)));
    EXPECT_EQ(stamp, 0);

    handle = RequestRow(9);
    RunToEnd();
    queue.InvalidateRequest(handle);
    EXPECT_TRUE(NavStatusSucceeded(queue.GetPathResult(handle, path, &count, nullptr, &stamp, 32)));
    EXPECT_EQ(stamp, mesh->GetChangeCounter());
}

TEST_F(PathQueueTest, ThePathBufferGrowsInStepsAndAFailedGrowthCutsTheResult)
{
    ASSERT_TRUE(queue.Init(3, 256, mesh));
    uint32_t handle = RequestRow(9);
    RunToEnd();
    EXPECT_EQ(queue.Slot().pathCapacity, 12);
    EXPECT_EQ(queue.GetPathSize(handle), 10);
    queue.Clear();

    queue.Destroy();
    ASSERT_TRUE(queue.Init(3, 256, mesh));
    NavTileBuilder::GetCounters().failAt = NavTileBuilder::GetCounters().allocations + 1;
    handle = RequestRow(9);
    RunToEnd();
    EXPECT_TRUE(NavStatusSucceeded(queue.GetRequestStatus(handle)));
    EXPECT_EQ(queue.Slot().pathCapacity, 3) << "the old buffer stays";
    EXPECT_EQ(queue.GetPathSize(handle), 3);
}

TEST_F(PathQueueTest, InitFailsCleanlyWhenMemoryRunsOut)
{
    // Each allocation of Init fails in turn: false, and nothing leaks (checked at tear-down).
    bool made = false;
    for (int64_t failAt = 1; failAt <= 16 && !made; ++failAt) {
        NavTileBuilder::GetCounters().failAt = NavTileBuilder::GetCounters().allocations + failAt;
        made = queue.Init(32, 64, mesh);
        NavTileBuilder::GetCounters().failAt = -1;
    }
    EXPECT_TRUE(made);
    EXPECT_EQ(RequestRow(1), 1u);
}
