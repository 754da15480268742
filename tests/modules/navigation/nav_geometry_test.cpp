// The geometry functions, the node pool and the open list, one table of cases.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fuzz/nav_tile_builder.h"
#include "modules/navigation/nav_geometry.h"
#include "modules/navigation/nav_node_pool.h"

namespace {

// Installs counting allocation hooks around the table. The live count must be back at zero at
// tear-down, so a case that constructs a pool or a queue has to release it itself. The count is
// read before the hooks are removed.
class NavGeometryTest : public ::testing::Test {
protected:
    void SetUp() override { NavTileBuilder::InstallCountingHooks(); }
    void TearDown() override
    {
        EXPECT_EQ(NavTileBuilder::GetCounters().live, 0);
        NavSetAllocHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
};

// The unit square in the winding of the tiles: (0,0) (0,1) (1,1) (1,0) in (x, z).
const Vector3f Square[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)};

// Checks the heap rule on the array form: the parent of entry i is entry (i - 1) / 2, so entry 4
// is compared with entry 1. Equal totals are valid, which the case of nine equal nodes relies on.
bool HeapValid(const NavNodeQueue& queue)
{
    for (int i = 1; i < queue.Size(); ++i) {
        if (queue.At((i - 1) / 2)->total > queue.At(i)->total)
            return false;
    }
    return true;
}

TEST_F(NavGeometryTest, GeometryNodePoolAndHeapCases)
{
    struct Case {
        const char* call;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"DistancePtSegSqr over a sloped segment", [] {
             // Outputs start at values that no correct result has, here and in the cases below, so
             // a function that forgets to write one is caught.
             float t = -1;
             // The segment runs straight up, so its nearest point is (0, 1, 0), halfway along and
             // one unit away. Seen from above it would have no length, so this case needs the
             // height.
             EXPECT_FLOAT_EQ(DistancePtSegSqr(Vector3f(1, 1, 0), Vector3f(0, 0, 0), Vector3f(0, 2, 0), t), 1.0f);
             EXPECT_FLOAT_EQ(t, 0.5f);
         }},
        {"zero-length segments", [] {
             float t = -1;
             // The 2D form drops the height of 9: 3 * 3 + 4 * 4 = 25. A segment without length
             // must give t = 0 and not the NaN of a division by zero.
             EXPECT_FLOAT_EQ(DistancePtSegSqr2D(Vector3f(3, 9, 4), Vector3f(0, 0, 0), Vector3f(0, 0, 0), t), 25.0f);
             EXPECT_EQ(t, 0.0f);
             t = -1;
             EXPECT_FLOAT_EQ(DistancePtSegSqr(Vector3f(3, 0, 4), Vector3f(0, 0, 0), Vector3f(0, 0, 0), t), 25.0f);
             EXPECT_EQ(t, 0.0f);
         }},
        {"IntersectSegmentPoly2D of a segment wholly inside", [] {
             float tmin = -1, tmax = -1;
             int segMin = 5, segMax = 5;
             EXPECT_TRUE(IntersectSegmentPoly2D(Vector3f(0.2f, 0, 0.2f), Vector3f(0.8f, 0, 0.7f), Square, 4, tmin, tmax,
                                                segMin, segMax));
             // An index of -1 means that no edge was crossed on that side. The parameters then
             // cover the whole segment, 0 to 1.
             EXPECT_EQ(segMin, -1);
             EXPECT_EQ(segMax, -1);
             EXPECT_EQ(tmin, 0.0f);
             EXPECT_EQ(tmax, 1.0f);
         }},
        {"IntersectSegmentPoly2D of a segment leaving through x = 1", [] {
             float tmin, tmax;
             int segMin, segMax;
             EXPECT_TRUE(IntersectSegmentPoly2D(Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 0.5f), Square, 4, tmin, tmax,
                                                segMin, segMax));
             // Edge 2 runs from Square[2] to Square[3], along x = 1. The segment goes from x = 0.5
             // to x = 1.5 and so meets it halfway, at 0.5.
             EXPECT_EQ(segMax, 2);
             EXPECT_FLOAT_EQ(tmax, 0.5f);
         }},
        {"PointInConvexPoly2D of a vertex and of points beyond", [] {
             // A corner counts as inside, and the height of 7 in the next check plays no part.
             EXPECT_TRUE(PointInConvexPoly2D(Square[2], Square, 4));
             EXPECT_TRUE(PointInConvexPoly2D(Vector3f(0.5f, 7, 0.5f), Square, 4));
             EXPECT_FALSE(PointInConvexPoly2D(Vector3f(1.1f, 0, 0.5f), Square, 4));
         }},
        {"OverlapPolyPoly2D of touching and overlapping squares", [] {
             Vector3f shifted[4];
             for (int i = 0; i < 4; ++i)
                 shifted[i] = Square[i] + Vector3f(1, 0, 0);
             // Moved by a full unit, the squares share just the edge x = 1, and touching is not
             // overlapping. Moved by half a unit both ways, they share a quarter of their area.
             EXPECT_FALSE(OverlapPolyPoly2D(Square, 4, shifted, 4));
             for (int i = 0; i < 4; ++i)
                 shifted[i] = Square[i] + Vector3f(0.5f, 0, 0.5f);
             EXPECT_TRUE(OverlapPolyPoly2D(Square, 4, shifted, 4));
         }},
        {"ClosestHeightOnTriangle inside and outside", [] {
             float h = 42;
             EXPECT_TRUE(ClosestHeightOnTriangle(Vector3f(0.2f, 0, 0.2f), Vector3f(0, 0, 0), Vector3f(0, 0, 1),
                                                 Vector3f(1, 1, 0), h));
             // The height of this triangle equals x, so the point at x = 0.2 gets 0.2.
             EXPECT_FLOAT_EQ(h, 0.2f);
             h = 42;
             EXPECT_FALSE(ClosestHeightOnTriangle(Vector3f(2, 0, 2), Vector3f(0, 0, 0), Vector3f(0, 0, 1),
                                                  Vector3f(1, 1, 0), h));
             // A miss must leave the caller's height as it was.
             EXPECT_EQ(h, 42.0f);
         }},
        {"ProjectEdgeProfile of a single point and of a reversed edge", [] {
             const Vector3f one[1] = {Vector3f(3, 4, 5)};
             NavEdgeProfilePoint pairs[2];
             // With 0 as the first argument u is the point's z, here 5; with 2, as below, u is its
             // x. The height h is y both times.
             ProjectEdgeProfile(0, 1, pairs, one);
             EXPECT_EQ(pairs[0].u, 5.0f);
             EXPECT_EQ(pairs[0].h, 4.0f);
             const Vector3f edge[2] = {Vector3f(1, 2, 0), Vector3f(0, 3, 0)};
             ProjectEdgeProfile(2, 2, pairs, edge);
             // The edge is given from x = 1 to x = 0, yet the pairs come out by ascending u, each
             // height staying with its point: (0, 3) comes first.
             EXPECT_EQ(pairs[0].u, 0.0f);
             EXPECT_EQ(pairs[0].h, 3.0f);
             EXPECT_EQ(pairs[1].u, 1.0f);
         }},
        {"NavClampToInt never converts a NaN or an out-of-range value", [] {
             // In C++ converting a NaN or a float beyond the int range is undefined, so the limits
             // have to be applied before the cast. A NaN gives the lower limit, and a value in
             // range loses its fraction.
             EXPECT_EQ(NavClampToInt(std::nanf(""), -5, 5), -5);
             EXPECT_EQ(NavClampToInt(1.0e30f, -5, 5), 5);
             EXPECT_EQ(NavClampToInt(-HUGE_VALF, -5, 5), -5);
             EXPECT_EQ(NavClampToInt(2.7f, -5, 5), 2);
         }},
        {"GetNode on a full pool", [] {
             NavNodePool pool;
             ASSERT_TRUE(pool.Construct(4, 2));
             std::vector<NavNode*> handed;
             // These references differ only from bit 20 upwards, so the lookup has to tell apart
             // references whose low bits are all equal.
             for (NavPolyRef ref = 1; ref <= 4; ++ref)
                 handed.push_back(pool.GetNode(ref << 20));
             // A new reference on a full pool gets null, so callers must check. The refusal must
             // not disturb the four nodes already handed out, which the lookups below confirm.
             EXPECT_EQ(pool.GetNode(NavPolyRef(5) << 20), nullptr);
             for (NavPolyRef ref = 1; ref <= 4; ++ref)
                 EXPECT_EQ(pool.FindNode(ref << 20), handed[size_t(ref - 1)]);
             EXPECT_EQ(pool.GetNode(NavPolyRef(2) << 20), handed[1]) << "a known reference keeps its node";
             pool.Release();
         }},
        {"Clear, then GetNode of a reference seen before", [] {
             NavNodePool pool;
             ASSERT_TRUE(pool.Construct(4, 4));
             NavNode* node = pool.GetNode(77);
             // The node is filled with leftovers first. If GetNode did not reset it after Clear, a
             // new search would meet old costs and a node already marked closed.
             node->cost = 5;
             node->total = 9;
             node->parentAndState = NavNodeClosed | 3;
             pool.Clear();
             EXPECT_EQ(pool.FindNode(77), nullptr);
             NavNode* fresh = pool.GetNode(77);
             EXPECT_EQ(fresh->cost, 0.0f);
             EXPECT_EQ(fresh->total, 0.0f);
             EXPECT_EQ(fresh->parentAndState, 0u);
             pool.Release();
             // The refused construction comes after Release and is not released itself, so
             // anything it left allocated would fail the live count at tear-down.
             EXPECT_FALSE(pool.Construct(65536, 4)) << "node indices are 16 bits";
         }},
        {"pops from a heap of equal totals", [] {
             NavNode nodes[9];
             NavNodeQueue queue;
             ASSERT_TRUE(queue.Construct(9));
             for (NavNode& node : nodes) {
                 node.total = 2.0f;
                 queue.Push(&node);
             }
             int popped = 0;
             while (!queue.Empty()) {
                 // The rule is checked before each pop, so a pop that breaks the order is seen
                 // even though equal totals would hide it in the popped values.
                 ASSERT_TRUE(HeapValid(queue));
                 EXPECT_EQ(queue.Pop()->total, 2.0f);
                 ++popped;
             }
             EXPECT_EQ(popped, 9);
             queue.Release();
         }},
        {"Modify of a node whose total fell", [] {
             NavNode nodes[3];
             nodes[0].total = 1;
             nodes[1].total = 5;
             nodes[2].total = 6;
             NavNodeQueue queue;
             ASSERT_TRUE(queue.Construct(3));
             for (NavNode& node : nodes)
                 queue.Push(&node);
             // The total is changed first and Modify called afterwards, since the queue holds
             // pointers and does not notice the change by itself. The node sits directly below the
             // root, whose total is 1.
             nodes[2].total = 1;  // equal to its parent's: stays below it
             queue.Modify(&nodes[2]);
             EXPECT_EQ(queue.At(0), &nodes[0]);
             nodes[2].total = 0.5f;  // strictly smaller: moves above
             queue.Modify(&nodes[2]);
             EXPECT_EQ(queue.At(0), &nodes[2]);
             EXPECT_TRUE(HeapValid(queue));
             queue.Release();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // A failed ASSERT leaves just the lambda it stands in, so the remaining cases still run.
        // The trace names the case in the failure text.
        c.check();
    }
}

}  // namespace
