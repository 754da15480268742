/*
 * Checks path searches, straight paths, raycasts, surface moves, wall segments and height lookups
 * on small generated tiles whose answers can be worked out by hand. A polygon reference is its
 * tile's reference combined with the polygon's index. A sliced search keeps its state in the query
 * object and runs in a fixed order: Init, Update until it is no longer in progress, Finalize for
 * the length, then GetPathResult, which hands out the path and clears the state. The straight path
 * tests then turn such a polygon path into corner points. The mesh, the filter and the shared
 * query come from the base fixture.
 */
#include <cmath>

#include "tests/modules/navigation/nav_test_support.h"

namespace {

using NavTileBuilder::Grid;

// The ring: 3 x 3 unit squares with the centre one missing. Polygons in row order without the
// hole: 0 1 2 along z 0..1, 3 and 4 beside the hole, 5 6 7 along z 2..3.
class NavRingTest : public NavMeshTest {
protected:
    void SetUp() override
    {
        NavMeshTest::SetUp();
        // Cell 4 is row 1, column 1. Leaving it out moves the later cells down by one, so cell 5
        // becomes polygon 4 and cell 8 becomes polygon 7.
        ring = AddOrFail(Grid(0, 0, 3.0f, 3, {4}));
    }
    // The tile's reference has index 0 in its low bits, so it is also the reference of polygon 0
    // and the index can simply be put in with an or.
    NavPolyRef Poly(int index) const { return ring | NavPolyRef(index); }
    // The whole search in slices of the given size, and its path.
    NavStatus Search(NavMeshQuery& q, NavPolyRef from, NavPolyRef to, const Vector3f& a, const Vector3f& b,
                     int slice, std::vector<NavPolyRef>& path, NavStatus* finalStatus = nullptr)
    {
        NavStatus status = q.InitSlicedFindPath(from, to, a, b, filter);
        // Init may already answer with a final status, and then the loop is skipped. The guard
        // ends the test with a wrong status instead of a hang if a search never finishes.
        for (int guard = 0; NavStatusInProgress(status) && guard < 10000; ++guard)
            status = q.UpdateSlicedFindPath(slice, nullptr);
        int count = 0;
        const NavStatus finalised = q.FinalizeSlicedFindPath(&count);
        if (finalStatus != nullptr)
            *finalStatus = finalised;
        // At least one polygon is allowed for, even if the search failed, and four spare entries
        // keep the buffer from being exactly filled, which would count as too small. A path of 5
        // gets 9 entries.
        path.assign(size_t(std::max(count, 1)) + 4, 0);
        int written = 0;
        q.GetPathResult(path.data(), &written, int(path.size()));
        path.resize(size_t(written));
        // This is the status of the last Init or Update. That a path is only partial shows in the
        // finalised status, so callers that care have to ask for it.
        return status;
    }

    NavPolyRef ring = 0;
    // Start and goal lie 0.2 below the upper row and 0.8 above the lower one. The way over the top
    // is about 2.08 long and the one below about 2.89, so the expected path is unambiguous.
    const Vector3f start = Vector3f(0.5f, 0, 1.8f);
    const Vector3f goal = Vector3f(2.5f, 0, 1.8f);
};

TEST_F(NavRingTest, TheSlicedSearchGoesOverTheTopWhateverTheSliceSize)
{
    const std::vector<NavPolyRef> expected = {Poly(3), Poly(5), Poly(6), Poly(7), Poly(4)};
    // A slice of 1 suspends the search after every iteration and 1000 finishes it at once. Equal
    // paths show that nothing is lost between slices.
    for (const int slice : {1, 1000}) {
        std::vector<NavPolyRef> path;
        EXPECT_EQ(Search(Query(), Poly(3), Poly(4), start, goal, slice, path), NavSuccess) << slice;
        EXPECT_EQ(path, expected) << slice;
    }
    // A buffer that the path exactly fills carries 0x10.
    NavMeshQuery& q = Query();
    ASSERT_TRUE(NavStatusInProgress(q.InitSlicedFindPath(Poly(3), Poly(4), start, goal, filter)));
    q.UpdateSlicedFindPath(1000, nullptr);
    int count = 0;
    ASSERT_EQ(q.FinalizeSlicedFindPath(&count), NavSuccess);
    ASSERT_EQ(count, 5);
    // The sixth entry is beyond the maximum of 5 passed below and must stay 0.
    NavPolyRef path[6] = {};
    int written = 0;
    // The flag means that the buffer is full, not that something was cut off: here all five
    // polygons are in it. The length from Finalize tells the two cases apart.
    EXPECT_EQ(q.GetPathResult(path, &written, 5), NavSuccess | NavBufferTooSmall);
    EXPECT_EQ(std::vector<NavPolyRef>(path, path + written), expected);
    EXPECT_EQ(path[5], 0u);
}

TEST_F(NavRingTest, SearchesEndingEarlyOrPartlyReportWhatTheyFound)
{
    NavMeshQuery& q = Query();
    // Start and goal in one polygon.
    EXPECT_EQ(q.InitSlicedFindPath(Poly(3), Poly(3), start, start, filter), NavSuccess);
    int count = 0;
    // No Update is needed, because Init has already finished the search; finalising it still gives
    // a path of one polygon.
    EXPECT_EQ(q.FinalizeSlicedFindPath(&count), NavSuccess);
    EXPECT_EQ(count, 1);
    NavPolyRef path[8] = {};
    int written = 0;
    EXPECT_EQ(q.GetPathResult(path, &written, 8), NavSuccess);
    ASSERT_EQ(written, 1);
    EXPECT_EQ(path[0], Poly(3));

    // A goal in a tile that nothing joins: the search runs dry and ends at the nearest polygon.
    const NavPolyRef island = AddOrFail(Grid(5, 5, 10.0f, 1));
    std::vector<NavPolyRef> partial;
    NavStatus finalised = 0;
    // The search itself ends in plain success, as running out of polygons is a regular end. Only
    // the finalised status says that the goal was not reached. Polygon 7 is the upper right corner
    // of the ring and so the closest to (55, 55).
    EXPECT_EQ(Search(q, Poly(3), island, start, Vector3f(55, 0, 55), 1000, partial, &finalised), NavSuccess);
    EXPECT_EQ(finalised, NavSuccess | NavPartialResult);
    ASSERT_FALSE(partial.empty());
    EXPECT_EQ(partial.front(), Poly(3));
    EXPECT_EQ(partial.back(), Poly(7));

    // A main pool too small for the search.
    NavMeshQuery* small = NavMeshQuery::Create(mesh, 3);
    ASSERT_NE(small, nullptr);
    std::vector<NavPolyRef> cut;
    const NavStatus status = Search(*small, Poly(3), Poly(4), start, goal, 1000, cut, &finalised);
    EXPECT_NE(status & NavOutOfNodes, 0u);
    EXPECT_TRUE(NavStatusSucceeded(finalised));
    EXPECT_FALSE(cut.empty());
    // A query made with Create belongs to the caller, unlike the fixture's shared one.
    NavMeshQuery::Destroy(small);
}

TEST_F(NavRingTest, AClearedSearchAnswersFailureAndAZeroMaximumWritesNothing)
{
    NavMeshQuery& q = Query();
    // The sevens and the -1 are marker values: a 7 that survives proves that nothing was written,
    // and the 0 checked below proves that count was.
    NavPolyRef path[4] = {7, 7, 7, 7};
    int count = -1;
    const NavPolyRef existing[] = {Poly(3)};
    EXPECT_EQ(q.FinalizeSlicedFindPath(&count), NavFailure);
    EXPECT_EQ(q.FinalizeSlicedFindPathPartial(existing, 1, &count), NavFailure);
    EXPECT_EQ(q.GetPathResult(path, &count, 4), NavFailure);
    EXPECT_EQ(count, 0);

    q.InitSlicedFindPath(Poly(3), Poly(4), start, goal, filter);
    q.UpdateSlicedFindPath(1000, nullptr);
    q.FinalizeSlicedFindPath(&count);
    // Even a call with no room for a single entry uses up the result, as the next call shows. A
    // caller should size its buffer from Finalize's count before asking.
    EXPECT_EQ(q.GetPathResult(path, &count, 0), NavSuccess | NavBufferTooSmall);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(path[0], 7u);
    EXPECT_EQ(q.GetPathResult(path, &count, 4), NavFailure) << "the first result cleared the state";

    // A search that ended within one polygon follows the same rule for a zero maximum.
    EXPECT_EQ(q.InitSlicedFindPath(Poly(3), Poly(3), start, start, filter), NavSuccess);
    q.FinalizeSlicedFindPath(&count);
    EXPECT_EQ(q.GetPathResult(path, &count, 0), NavSuccess | NavBufferTooSmall);
    EXPECT_EQ(path[0], 7u);

    // The partial form continues from the last polygon of an existing path that the search saw.
    q.InitSlicedFindPath(Poly(3), Poly(4), start, goal, filter);
    // Two iterations leave the search unfinished, and the partial form accepts that. The result is
    // only checked to be at least one polygon long.
    q.UpdateSlicedFindPath(2, nullptr);
    const NavPolyRef corridor[] = {Poly(3), Poly(5), Poly(0)};
    EXPECT_TRUE(NavStatusSucceeded(q.FinalizeSlicedFindPathPartial(corridor, 3, &count)));
    EXPECT_GE(count, 1);
    // A corridor of length 0 has no polygon to continue from.
    EXPECT_EQ(q.FinalizeSlicedFindPathPartial(corridor, 0, &count), NavFailure);
}

TEST_F(NavMeshTest, ASearchFailsWhenTheGoalsTileGoesBetweenSlices)
{
    const NavPolyRef west = AddOrFail(Grid(0, 0, 10.0f, 2));
    const NavPolyRef east = AddOrFail(Grid(1, 0, 10.0f, 2));
    NavMeshQuery& q = Query();
    // Index 3 is the cell in row 1, column 1 of the 2 by 2 grid, which covers x 15 to 20 and z 5
    // to 10, so the goal (18, 0, 8) lies in it.
    ASSERT_TRUE(NavStatusInProgress(q.InitSlicedFindPath(west, east | 3, Vector3f(2, 0, 2), Vector3f(18, 0, 8), filter)));
    ASSERT_TRUE(NavStatusInProgress(q.UpdateSlicedFindPath(1, nullptr)));
    ASSERT_EQ(mesh->RemoveTile(east, nullptr, nullptr), NavSuccess);
    // The goal's reference no longer resolves once its tile is gone. The next slice has to notice
    // this before it goes on, and the failure carries over to Finalize.
    EXPECT_EQ(q.UpdateSlicedFindPath(1, nullptr), NavFailure);
    int count = 0;
    EXPECT_EQ(q.FinalizeSlicedFindPath(&count), NavFailure);
}

TEST_F(NavMeshTest, QueriesCheckTheirPoolsAndReferences)
{
    AddOrFail(Grid(0, 0, 10.0f, 1));
    EXPECT_EQ(NavMeshQuery::Create(mesh, 65536), nullptr);
    // A main pool of 0 is allowed. Such a query refuses the operations that search through the
    // main pool, but can still move a point along the surface.
    NavMeshQuery* none = NavMeshQuery::Create(mesh, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Init(mesh, 65536), NavFailure | NavInvalidParam);
    ASSERT_EQ(none->Init(mesh, 0), NavSuccess);
    const NavPolyRef poly = mesh->GetTileRefAt(0, 0, 1);
    EXPECT_EQ(none->InitSlicedFindPath(poly, poly, Vector3f(1, 0, 1), Vector3f(2, 0, 2), filter),
              NavFailure | NavInvalidParam);
    float distance = 0;
    EXPECT_EQ(none->FindDistanceToWall(poly, Vector3f(1, 0, 1), filter, &distance, nullptr, nullptr, nullptr),
              NavFailure | NavInvalidParam);
    // The small pool still serves the local operations.
    Vector3f moved;
    // The move is complete although the buffer flag is set; the flag is only about the list of
    // visited polygons, which has no room here.
    EXPECT_EQ(none->MoveAlongSurface(poly, Vector3f(1, 0, 1), Vector3f(2, 0, 2), filter, &moved, nullptr, nullptr, 0),
              NavSuccess | NavBufferTooSmall);
    EXPECT_EQ(moved, Vector3f(2, 0, 2));
    NavMeshQuery::Destroy(none);

    // A point outside every tile finds nothing, and nothing starts from that nothing.
    NavMeshQuery& q = Query();
    // The outputs start with values that cannot be right, to show that a lookup without a match
    // resets them to 0. The status is success all the same, so callers must test the reference and
    // not the status.
    NavPolyRef ref = 99;
    Vector3f point(9, 9, 9);
    EXPECT_EQ(q.FindNearestPoly(Vector3f(50, 0, 50), Vector3f(1, 1, 1), filter, &ref, &point), NavSuccess);
    EXPECT_EQ(ref, 0u);
    EXPECT_EQ(point, Vector3f(0, 0, 0));
    // A NaN in the centre must end like a miss and not match by accident.
    EXPECT_EQ(q.FindNearestPoly(Vector3f(5, std::nanf(""), 5), Vector3f(1, 1, 1), filter, &ref, nullptr), NavSuccess);
    EXPECT_EQ(ref, 0u);
    EXPECT_EQ(q.InitSlicedFindPath(0, poly, Vector3f(), Vector3f(), filter), NavFailure | NavInvalidParam);
    NavRaycastHit hit;
    EXPECT_EQ(q.Raycast(0, Vector3f(), Vector3f(1, 0, 1), filter, &hit, nullptr, nullptr, 0),
              NavFailure | NavInvalidParam);
    const NavPolyRef nothing[] = {0};
    Vector3f points[4];
    int count = 0;
    EXPECT_EQ(q.FindStraightPath(Vector3f(), Vector3f(), nothing, 1, points, nullptr, nullptr, &count, 4),
              NavFailure | NavInvalidParam);

    // The centre is 0.2 above the floor and within the extents, and the point found is dropped
    // onto the surface at y = 0.
    EXPECT_EQ(q.FindNearestPoly(Vector3f(5, 0.2f, 5), Vector3f(1, 1, 1), filter, &ref, &point), NavSuccess);
    EXPECT_EQ(ref, poly);
    EXPECT_EQ(point, Vector3f(5, 0, 5));
    float height = 1;
    // Only x and z of the position matter, so the 5 in y has no effect. The height starts at 1 so
    // that the 0 must have been written.
    EXPECT_EQ(q.GetPolyHeight(poly, Vector3f(3, 5, 3), &height), NavSuccess);
    EXPECT_EQ(height, 0.0f);
    NavQueryFilter none0;
    // With no bits in the include mask, no polygon's flags can match, so a polygon that was found
    // a moment ago is now skipped.
    none0.includeMask = 0;
    EXPECT_EQ(q.FindNearestPoly(Vector3f(5, 0, 5), Vector3f(1, 1, 1), none0, &ref, nullptr), NavSuccess);
    EXPECT_EQ(ref, 0u) << "the filter applies";
}

TEST_F(NavRingTest, TheStraightPathTurnsExactlyAtTheHolesCorners)
{
    NavMeshQuery& q = Query();
    const NavPolyRef path[] = {Poly(3), Poly(5), Poly(6), Poly(7), Poly(4)};
    Vector3f points[8];
    uint8_t flags[8];
    NavPolyRef refs[8];
    int count = 0;
    // Four points are expected from five polygons: the start, the hole's two upper corners (1, 2)
    // and (2, 2), and the goal. Corners in between carry no flag, and the end point has no polygon
    // to lead into, so its reference is 0.
    EXPECT_EQ(q.FindStraightPath(start, goal, path, 5, points, flags, refs, &count, 8), NavSuccess);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(points[0], start);
    EXPECT_EQ(flags[0], NavStraightPathStart);
    EXPECT_EQ(points[1], Vector3f(1, 0, 2));
    EXPECT_EQ(points[2], Vector3f(2, 0, 2));
    EXPECT_EQ(flags[1], 0);
    EXPECT_EQ(flags[2], 0);
    EXPECT_EQ(points[3], goal);
    EXPECT_EQ(flags[3], NavStraightPathEnd);
    EXPECT_EQ(refs[3], 0u);

    // An output smaller than the corner count ends full and nothing is written past it.
    Vector3f few[3] = {Vector3f(7, 7, 7), Vector3f(7, 7, 7), Vector3f(7, 7, 7)};
    // With room for two, the start and the first corner are kept. The end point is then missing,
    // so a caller must look for the end flag before treating the last point as the goal.
    EXPECT_EQ(q.FindStraightPath(start, goal, path, 5, few, nullptr, nullptr, &count, 2),
              NavSuccess | NavBufferTooSmall);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(few[1], Vector3f(1, 0, 2));
    EXPECT_EQ(few[2], Vector3f(7, 7, 7));

    // One polygon: start and end; the end on the start is one end point.
    EXPECT_EQ(q.FindStraightPath(start, Vector3f(0.2f, 0, 1.5f), path, 1, points, flags, refs, &count, 8), NavSuccess);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(flags[0], NavStraightPathStart);
    EXPECT_EQ(points[1], Vector3f(0.2f, 0, 1.5f));
    EXPECT_EQ(flags[1], NavStraightPathEnd);
    EXPECT_EQ(q.FindStraightPath(start, start, path, 1, points, flags, refs, &count, 8), NavSuccess);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(points[0], start);
    // When start and end coincide the single point carries the end flag and not the start flag, so
    // code cannot rely on the first point being marked as a start.
    EXPECT_EQ(flags[0], NavStraightPathEnd);
    EXPECT_EQ(refs[0], 0u);
}

TEST_F(NavMeshTest, APathOverAnOffMeshLinkEntersItAtItsSnappedStart)
{
    const NavPolyRef west = AddOrFail(Grid(0, 0, 10.0f, 1));
    // This tile stands at column 2 and leaves column 1 empty, so the link is the only way across.
    const NavPolyRef east = AddOrFail(Grid(2, 0, 10.0f, 1));
    NavOffMeshLinkParams params;
    // The start is given 0.3 above the floor. The link has to snap it to y = 0, which is the point
    // the straight path must report later.
    params.start = Vector3f(8, 0.3f, 5);
    params.end = Vector3f(22, 0, 5);
    params.flags = 1;
    const NavPolyRef link = mesh->AddOffMeshLink(params);
    ASSERT_NE(link, 0u);
    NavMeshQuery& q = Query();
    const Vector3f from(2, 0, 4), to(28, 0, 6);
    ASSERT_TRUE(NavStatusInProgress(q.InitSlicedFindPath(west, east, from, to, filter)));
    EXPECT_EQ(q.UpdateSlicedFindPath(100, nullptr), NavSuccess);
    int count = 0;
    q.FinalizeSlicedFindPath(&count);
    NavPolyRef path[4];
    q.GetPathResult(path, &count, 4);
    // A link takes a place of its own in the path, between the polygons it joins.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(path[1], link);

    Vector3f points[8];
    uint8_t flags[8];
    NavPolyRef refs[8];
    ASSERT_EQ(q.FindStraightPath(from, to, path, 3, points, flags, refs, &count, 8), NavSuccess);
    bool entered = false;
    // The loop looks for the link by its flag, so the test does not depend on where among the
    // corners it appears.
    for (int i = 0; i < count; ++i) {
        if (flags[i] == NavStraightPathOffMeshLink) {
            entered = true;
            EXPECT_EQ(points[i], Vector3f(8, 0, 5));
            EXPECT_EQ(refs[i], link);
        }
    }
    EXPECT_TRUE(entered);
}

TEST_F(NavRingTest, RaycastsStopAtTheEndAtAWallOrWhereTheyMissTheirStart)
{
    NavMeshQuery& q = Query();
    NavRaycastHit hit;
    NavPolyRef path[8];
    int count = 0;
    EXPECT_EQ(q.Raycast(Poly(0), Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.6f), filter, &hit, path, &count, 8),
              NavSuccess);
    // A t of 1 means that the ray reached its end, and hitRef is then the polygon that holds the
    // end.
    EXPECT_EQ(hit.t, 1.0f);
    EXPECT_EQ(hit.hitRef, Poly(2));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(path[2], Poly(2));

    EXPECT_EQ(q.Raycast(Poly(0), Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f, 0, -1.0f), filter, &hit, path, &count, 8),
              NavSuccess);
    // The ray runs 1.5 units from z = 0.5 to z = -1 and meets the border at z = 0 after 0.5 of
    // them, which is 1/3. At a wall hitRef is 0 and the normal points back into the polygon.
    EXPECT_NEAR(hit.t, 1.0f / 3.0f, 1e-6f);
    EXPECT_EQ(hit.hitRef, 0u);
    EXPECT_EQ(hit.normalX, 0.0f);
    EXPECT_EQ(hit.normalZ, 1.0f);

    // A segment parallel to an edge and outside it misses the start polygon: it reaches nothing.
    EXPECT_EQ(q.Raycast(Poly(0), Vector3f(0.2f, 0, -0.5f), Vector3f(0.8f, 0, -0.5f), filter, &hit, path, &count, 8),
              NavSuccess);
    // This case differs from a wall hit: t is 0 but hitRef names the start polygon and no path is
    // given. A hitRef other than 0 therefore does not by itself mean that the end was reached.
    EXPECT_EQ(hit.t, 0.0f);
    EXPECT_EQ(hit.hitRef, Poly(0));
    EXPECT_EQ(count, 0);
}

TEST_F(NavMeshTest, ARaycastCrossesTheBorderBetweenTiles)
{
    const NavPolyRef west = AddOrFail(Grid(0, 0, 10.0f, 1));
    const NavPolyRef east = AddOrFail(Grid(1, 0, 10.0f, 1));
    NavRaycastHit hit;
    // The ray crosses the border at x = 10 halfway. A zero maximum for the path raises the buffer
    // flag without affecting the hit.
    EXPECT_EQ(Query().Raycast(west, Vector3f(5, 0, 5), Vector3f(15, 0, 6), filter, &hit, nullptr, nullptr, 0),
              NavSuccess | NavBufferTooSmall);
    EXPECT_EQ(hit.t, 1.0f);
    EXPECT_EQ(hit.hitRef, east);
}

TEST_F(NavRingTest, MovesAlongTheSurfaceReachTheTargetOrTheNearestWall)
{
    NavMeshQuery& q = Query();
    Vector3f result;
    NavPolyRef visited[8];
    int count = 0;
    EXPECT_EQ(q.MoveAlongSurface(Poly(0), Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.5f), filter, &result, visited,
                                 &count, 8),
              NavSuccess);
    EXPECT_EQ(result, Vector3f(2.5f, 0, 0.5f));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(visited[0], Poly(0));
    EXPECT_EQ(visited[2], Poly(2));

    EXPECT_EQ(q.MoveAlongSurface(Poly(0), Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 1.2f), filter, &result, visited,
                                 &count, 8),
              NavSuccess);
    // The target (1.5, 1.2) lies in the hole, so the point stops at polygon 1's upper edge, z = 1.
    // The list of visited polygons begins with the start polygon and ends with the one holding the
    // result.
    EXPECT_EQ(result, Vector3f(1.5f, 0, 1.0f));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(visited[1], Poly(1));

    // The earlier moves left polygon 0 here, so the entry is cleared to make a stray write
    // visible.
    visited[0] = 0;
    EXPECT_EQ(q.MoveAlongSurface(Poly(0), Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.5f), filter, &result, visited,
                                 &count, 0),
              NavSuccess | NavBufferTooSmall);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(visited[0], 0u) << "nothing is written past a zero maximum";
}

TEST_F(NavRingTest, WallSegmentsAndNeighbourhoodsFollowTheLinks)
{
    NavMeshQuery& q = Query();
    // Each segment takes six floats, the x, y and z of one end and then of the other, so this
    // holds the eight segments passed as the maximum.
    float segments[6 * 8];
    NavPolyRef refs[8];
    int count = 0;
    // Polygon 1: one border edge (z = 0), the hole's edge, portals to 0 and 2.
    EXPECT_EQ(q.GetPolyWallSegments(Poly(1), filter, segments, nullptr, &count, 8), NavSuccess);
    // Without an array for references only the walls are listed. With one, portals come along too
    // and are told apart by a reference other than 0, which gives four.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(q.GetPolyWallSegments(Poly(1), filter, segments, refs, &count, 8), NavSuccess);
    EXPECT_EQ(count, 4);
    int portals = 0;
    for (int i = 0; i < count; ++i)
        portals += refs[i] != 0 ? 1 : 0;
    EXPECT_EQ(portals, 2);
    EXPECT_EQ(q.GetPolyWallSegments(Poly(1), filter, segments, refs, &count, 1), NavSuccess | NavBufferTooSmall);
    EXPECT_EQ(count, 1);

    NavPolyRef around[8], parents[8];
    EXPECT_EQ(q.FindLocalNeighbourhood(Poly(0), Vector3f(0.5f, 0, 0.5f), 0.6f, filter, around, parents, &count, 8),
              NavSuccess);
    // From the centre of polygon 0 the edges to polygons 1 and 3 are 0.5 away and within the
    // radius of 0.6, while the rest of the ring is farther off. The start comes first and has no
    // parent.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(around[0], Poly(0));
    EXPECT_EQ(parents[0], 0u);
}

TEST_F(NavMeshTest, APartialPortalSplitsItsEdgeIntoPortalAndWall)
{
    const NavPolyRef west = AddOrFail(Grid(0, 0, 10.0f, 1));
    const NavPolyRef east = AddOrFail(HalfEdgeTile());
    NavMeshQuery& q = Query();
    float segments[6 * 8];
    NavPolyRef refs[8];
    int count = 0;
    ASSERT_EQ(q.GetPolyWallSegments(west, filter, segments, refs, &count, 8), NavSuccess);
    // Three whole sides plus the east side split in two make five segments.
    ASSERT_EQ(count, 5);
    int portals = 0;
    for (int i = 0; i < count; ++i) {
        const Vector3f from(segments[6 * i], segments[6 * i + 1], segments[6 * i + 2]);
        const Vector3f to(segments[6 * i + 3], segments[6 * i + 4], segments[6 * i + 5]);
        // Both ends must be at x = 10; the north and south sides touch that line with one end only
        // and are passed over.
        if (from.x != 10.0f || to.x != 10.0f)
            continue;
        // The east edge runs from z = 10 to z = 0; the neighbour covers z 0..5.
        if (refs[i] == east) {
            ++portals;
            EXPECT_NEAR(from.z, 5.0f, 0.03f);
            EXPECT_EQ(to.z, 0.0f);
        } else {
            EXPECT_EQ(refs[i], 0u);
            EXPECT_EQ(from.z, 10.0f);
            EXPECT_NEAR(to.z, 5.0f, 0.03f);
        }
    }
    EXPECT_EQ(portals, 1);
    ASSERT_EQ(q.GetPolyWallSegments(west, filter, segments, nullptr, &count, 8), NavSuccess);
    // The portal half drops out and the other half of the east side stays, so four of the five are
    // left.
    EXPECT_EQ(count, 4) << "walls only";
}

TEST_F(NavMeshTest, HeightsComeFromTheDetailSurfaceOrItsNearestEdge)
{
    // The floor rises by 0.1 per unit of x, so x = 5 gives 0.5. At x = 12 the nearest edge is x =
    // 10, which gives 1.
    const NavPolyRef slope = AddOrFail(Grid(0, 0, 10.0f, 1, {}, [](float x, float) { return 0.1f * x; }));
    float height = 0;
    EXPECT_EQ(Query().GetPolyHeight(slope, Vector3f(5, 9, 5), &height), NavSuccess);
    EXPECT_FLOAT_EQ(height, 0.5f);
    EXPECT_EQ(Query().GetPolyHeight(slope, Vector3f(12, 0, 5), &height), NavSuccess);
    EXPECT_FLOAT_EQ(height, 1.0f) << "outside every triangle: interpolated along the nearest edge";
    Vector3f closest;
    EXPECT_EQ(Query().ClosestPointOnPoly(slope, Vector3f(12, 3, 5), &closest), NavSuccess);
    // The point is moved to the edge at x = 10 and takes the surface height there, 1, whatever y
    // was asked for.
    EXPECT_EQ(closest, Vector3f(10, 1, 5));
}

TEST_F(NavMeshTest, TheDistanceToTheWallOfARoomIsMeasuredToItsNearestSide)
{
    // The room is cut into four squares of 5 units. The inner edges at x = 5 and z = 5 are closer
    // to the point than any wall, but they are portals, so the west wall at distance 3 must win.
    // The normal points from it into the room.
    const NavPolyRef room = AddOrFail(Grid(0, 0, 10.0f, 2));
    float distance = 0;
    Vector3f hitPos, normal;
    uint32_t flags = 0;
    EXPECT_EQ(Query().FindDistanceToWall(room, Vector3f(3, 0, 4.5f), filter, &distance, &hitPos, &normal, &flags),
              NavSuccess);
    EXPECT_FLOAT_EQ(distance, 3.0f);
    EXPECT_EQ(hitPos, Vector3f(0, 0, 4.5f));
    EXPECT_EQ(normal, Vector3f(1, 0, 0));
    EXPECT_EQ(flags, 1u);
}

}  // namespace
