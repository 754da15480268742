/*
 * Exercises how tiles and off-mesh links of a navigation mesh get connected and disconnected,
 * through the fixture's mesh and its AddOrFail and LinksOf helpers. Tests add tiles or off-mesh
 * links, read back the link lists, then remove things and look again. References carry the state
 * between steps: a polygon reference is its tile's reference with the polygon index in the low
 * bits, and a salt in it changes when a slot is reused. Several tests therefore depend on the
 * order of additions and removals, and on a position being freed before a new tile goes there.
 */
#include <random>

#include "tests/modules/navigation/nav_test_support.h"

namespace {

using NavTileBuilder::Border;
using NavTileBuilder::Grid;
using NavTileBuilder::Tile;

// Keeps the links that lead out of the tile and drops those between polygons of the same tile. The
// order is preserved, so a caller that has checked the size can read the single border link at
// index 0.
std::vector<NavLink> BorderLinks(const std::vector<NavLink>& links)
{
    std::vector<NavLink> border;
    for (const NavLink& link : links) {
        if (link.side != NavLinkInternal)
            border.push_back(link);
    }
    return border;
}

// Builds a pair of neighbouring tiles per case and checks the link from both sides. The portal
// bytes give the linked stretch as a fraction of the owner's own edge, scaled to 0..255. Half of
// the edge starts at 0.5 * 255 = 127.5, stored as 127.
TEST_F(NavMeshTest, PolygonsOnBothSidesOfAPortalLinkOnceEachWithTheirPortalBytes)
{
    struct Case {
        const char* what;
        Tile second;
        int32_t secondSurface;
        int links;
        uint8_t firstBmin, firstBmax;
    };
    const Case cases[] = {
        {"whole shared edge", Grid(1, 0, 10.0f, 1), 1, 1, 0, 255},
        {"half of the shared edge", HalfEdgeTile(), 1, 1, 127, 255},
        {"another surface", Grid(1, 0, 10.0f, 1), 2, 0, 0, 0},
        {"higher than the climb tolerance", Grid(1, 0, 10.0f, 1, {}, [](float, float) { return 1.0f; }), 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NavPolyRef first = AddOrFail(Grid(0, 0, 10.0f, 1));
        const NavPolyRef second = AddOrFail(c.second, c.secondSurface);
        const std::vector<NavLink> firstLinks = BorderLinks(LinksOf(first));
        const std::vector<NavLink> secondLinks = BorderLinks(LinksOf(second));
        // Both sides are counted, so a link made in one direction only fails even in the cases
        // that expect none. The assertion also guards the index 0 reads below.
        ASSERT_EQ(int(firstLinks.size()), c.links);
        ASSERT_EQ(int(secondLinks.size()), c.links);
        if (c.links == 1) {
            EXPECT_EQ(firstLinks[0].ref, second);
            // Sides are named from the owner's point of view: 0 looks towards the tile at x + 1,
            // and 4 is the opposite side, looking back.
            EXPECT_EQ(firstLinks[0].side, 0);
            EXPECT_EQ(firstLinks[0].bmin, c.firstBmin);
            EXPECT_EQ(firstLinks[0].bmax, c.firstBmax);
            EXPECT_EQ(secondLinks[0].ref, first);
            EXPECT_EQ(secondLinks[0].side, 4);
            // The second tile's range is the full 0 to 255 even in the half edge case, because its
            // shorter edge is covered completely by the first tile's longer one.
            EXPECT_EQ(secondLinks[0].bmin, 0);
            EXPECT_EQ(secondLinks[0].bmax, 255);
        }
        // The mesh is shared by the cases, so both positions must be empty again before the next
        // case puts its tiles there.
        ASSERT_EQ(mesh->RemoveTile(second, nullptr, nullptr), NavSuccess);
        ASSERT_EQ(mesh->RemoveTile(first, nullptr, nullptr), NavSuccess);
    }
}

// Linking looks a neighbour's border edges up in windows of a few dozen; a border of more
// edges than one window holds links each quad to exactly the quad across, in both directions.
TEST_F(NavMeshTest, EveryQuadOfALongBorderLinksToTheQuadAcrossIt)
{
    // The border has n edges: 8 fit into one lookup window, while 100 and 150 need several, so
    // quads near the window limits are covered too.
    for (const int n : {8, 100, 150}) {
        SCOPED_TRACE(n);
        const NavPolyRef west = AddOrFail(Grid(0, 0, 10.0f, n));
        const NavPolyRef east = AddOrFail(Grid(1, 0, 10.0f, n));
        int wrong = 0;
        for (int iz = 0; iz < n; ++iz) {
            // Quads are numbered row by row, iz * n + ix. The west tile touches the border with
            // its last column and the east tile with its first: for n = 8 and iz = 2 these are
            // quads 23 and 16.
            const NavPolyRef westQuad = west | NavPolyRef(iz * n + n - 1);
            const NavPolyRef eastQuad = east | NavPolyRef(iz * n);
            const std::vector<NavLink> out = BorderLinks(LinksOf(westQuad));
            const std::vector<NavLink> back = BorderLinks(LinksOf(eastQuad));
            // The size is tested before index 0 is read, so a quad without a border link counts as
            // wrong instead of reading past the end.
            const bool linked = out.size() == 1 && out[0].ref == eastQuad && out[0].side == 0 && out[0].bmin == 0 &&
                                out[0].bmax == 255 && back.size() == 1 && back[0].ref == westQuad &&
                                back[0].side == 4 && back[0].bmin == 0 && back[0].bmax == 255;
            wrong += linked ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0);
        ASSERT_EQ(mesh->RemoveTile(east, nullptr, nullptr), NavSuccess);
        ASSERT_EQ(mesh->RemoveTile(west, nullptr, nullptr), NavSuccess);
    }
}

// The two edges slope in opposite directions: heights run from 0 to 2 on one and from 2 to 0 on
// the other. They are 2 apart at both ends but meet at z = 5, where both are 1. A link must come
// from comparing the profiles along the edge, since a check of the end points alone would refuse
// it.
TEST_F(NavMeshTest, EdgeProfilesThatCrossLinkEvenWhenBothEndsDifferByMoreThanTheTolerance)
{
    const NavPolyRef first = AddOrFail(Grid(0, 0, 10.0f, 1, {}, [](float, float z) { return 0.2f * z; }));
    const NavPolyRef second = AddOrFail(Grid(1, 0, 10.0f, 1, {}, [](float, float z) { return 2.0f - 0.2f * z; }));
    ASSERT_EQ(BorderLinks(LinksOf(first)).size(), 1u);
    EXPECT_EQ(BorderLinks(LinksOf(first))[0].ref, second);
}

TEST_F(NavMeshTest, AnEdgeWithManyDetailVerticesKeepsSixteenProfilePointsAndBothEnds)
{
    Tile tile = Grid(0, 0, 10.0f, 1);
    // Adds 19 points at z = 0.5 to 9.5 along the edge, with heights cycling through 0, 0.05 and
    // 0.1 so that they do not lie on one line. With the two corners that makes 21 candidates for
    // 16 places.
    for (int k = 0; k < 19; ++k)
        tile.polys[0].detailVerts.push_back(Vector3f(0.0f, 0.05f * float(k % 3), 0.5f * float(k + 1)));
    const NavPolyRef ref = AddOrFail(tile);
    const NavMeshTile* stored = mesh->GetTileByRef(ref);
    ASSERT_NE(stored, nullptr);
    Vector3f points[16];
    int count = 0;
    // The last argument is the room in the points array and must not exceed its size.
    mesh->BuildEdgeProfile(*stored, 0, 0, points, &count, 16);
    ASSERT_EQ(count, 16);
    EXPECT_EQ(points[0], Vector3f(0, 0, 0));
    EXPECT_EQ(points[15], Vector3f(0, 0, 10));
    // Strictly rising z also rules out a point that was kept twice.
    for (int i = 1; i < count; ++i)
        EXPECT_LT(points[i - 1].z, points[i].z) << "profile points stay in edge order";
}

// Takes snapshots of one border polygon's links with the neighbour absent, present, removed and
// present again. An off-mesh link whose end lies on the neighbour goes through the same stages, so
// both kinds of connection are checked.
TEST_F(NavMeshTest, RemovingATileRestoresItsNeighboursLinksAndReaddingItLinksTheSameWay)
{
    const NavPolyRef first = AddOrFail(Grid(0, 0, 10.0f, 2));
    const NavPolyRef eastPoly = first | 1;  // quad (1, 0) lies on the shared border
    const std::vector<NavLink> alone = LinksOf(eastPoly);
    NavOffMeshLinkParams params;
    params.start = Vector3f(5, 0, 5);
    params.end = Vector3f(15, 0, 5);
    params.flags = 1;
    params.direction = 1;
    const NavPolyRef link = mesh->AddOffMeshLink(params);
    ASSERT_NE(link, 0u);
    EXPECT_EQ(mesh->GetOffMeshLinkByRef(link)->ends[1].poly, 0u) << "no tile under the end yet";

    NavPolyRef second = AddOrFail(Grid(1, 0, 10.0f, 2));
    const std::vector<NavLink> joined = LinksOf(eastPoly);
    EXPECT_NE(mesh->GetOffMeshLinkByRef(link)->ends[1].poly, 0u) << "the end connects when its tile comes";
    // Kept for the comparison at the end of the test, where the same tiles and link are in place
    // again.
    const NavMeshPoolState joinedPools = mesh->GetPoolState();

    ASSERT_EQ(mesh->RemoveTile(second, nullptr, nullptr), NavSuccess);
    const std::vector<NavLink> after = LinksOf(eastPoly);
    ASSERT_EQ(after.size(), alone.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_TRUE(SameLink(after[i], alone[i])) << i;
    EXPECT_EQ(mesh->GetOffMeshLinkByRef(link)->ends[1].poly, 0u);
    // Live links: the first tile's internal links and the start of the off-mesh link.
    int live = 0;
    for (int p = 0; p < 4; ++p)
        live += int(LinksOf(first | NavPolyRef(p)).size());
    live += int(LinksOf(link).size());
    // Capacity minus free links is the number in use. It must equal the links that can still be
    // reached from the polygons, otherwise removing the tile left some of them allocated.
    const NavMeshPoolState pools = mesh->GetPoolState();
    EXPECT_EQ(pools.linkCapacity - pools.freeLinks, live);

    second = AddOrFail(Grid(1, 0, 10.0f, 2));
    // The tile slot is reused with its salt raised from 1 to 2, so references to the removed tile
    // do not match the new one.
    EXPECT_EQ(NavRefSalt(second), 2u);
    const std::vector<NavLink> rejoined = LinksOf(eastPoly);
    ASSERT_EQ(rejoined.size(), joined.size());
    // References into the neighbour differ from the earlier ones by their salt, so tile, polygon
    // and the remaining fields are compared one by one.
    for (size_t i = 0; i < rejoined.size(); ++i) {
        const NavLink& a = rejoined[i];
        const NavLink& b = joined[i];
        EXPECT_EQ(NavRefTile(a.ref), NavRefTile(b.ref));
        EXPECT_EQ(NavRefPoly(a.ref), NavRefPoly(b.ref));
        EXPECT_EQ(a.edge, b.edge);
        EXPECT_EQ(a.side, b.side);
        EXPECT_EQ(a.bmin, b.bmin);
        EXPECT_EQ(a.bmax, b.bmax);
    }
    EXPECT_EQ(NavRefSalt(mesh->GetOffMeshLinkByRef(link)->ends[1].poly), 2u);
    EXPECT_EQ(mesh->GetPoolState().linkCapacity - mesh->GetPoolState().freeLinks,
              joinedPools.linkCapacity - joinedPools.freeLinks);
}

// Toggles random tiles in a 3 by 3 field and random off-mesh links in four slots for 300 steps.
// The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
TEST_F(NavMeshTest, AnySequenceOfAdditionsAndRemovalsFreesEveryBlock)
{
    std::mt19937 random(7);
    NavPolyRef refs[3][3] = {};
    NavPolyRef links[4] = {};
    for (int step = 0; step < 300; ++step) {
        const int x = int(random() % 3), y = int(random() % 3);
        if (refs[x][y] == 0) {
            // Odd and even steps pass a different last argument to Grid, so tiles of both kinds
            // end up next to each other.
            refs[x][y] = AddOrFail(Grid(x, y, 10.0f, 2, {}, {}, (step & 1) != 0), 1);
        } else {
            ASSERT_EQ(mesh->RemoveTile(refs[x][y], nullptr, nullptr), NavSuccess);
            refs[x][y] = 0;
        }
        NavPolyRef& link = links[random() % 4];
        if (link != 0) {
            EXPECT_EQ(mesh->RemoveOffMeshLink(link), NavSuccess);
            link = 0;
        } else {
            NavOffMeshLinkParams params;
            // Coordinates from 0 to 29 spread over the whole field of three 10 unit tiles each
            // way, so an end may land on a present tile or an empty place.
            params.start = Vector3f(float(random() % 30), 0, float(random() % 30));
            params.end = Vector3f(float(random() % 30), 0, float(random() % 30));
            params.direction = uint8_t(random() & 1);
            params.flags = 1;
            // The result is not asserted: adding fails with 0 while the mesh has no tile, and a 0
            // simply leaves the slot free for a later step.
            link = mesh->AddOffMeshLink(params);
        }
    }
    Query(128);
}

// Follows a one way and a two way link through creation, edits and removal. The local counter is
// raised by one with each accepted change, so a change that is counted twice or not at all shows
// up at that step.
TEST_F(NavMeshTest, OffMeshLinksConnectTheirEndsByDirectionAndCountEveryChange)
{
    NavOffMeshLinkParams params;
    // The start hangs 0.3 above the floor so that the point as given and the point snapped to the
    // polygon can be told apart below.
    params.start = Vector3f(5, 0.3f, 5);
    params.end = Vector3f(15, 0, 5);
    params.flags = 1;
    EXPECT_EQ(mesh->AddOffMeshLink(params), 0u) << "no tile yet";

    const NavPolyRef west = AddOrFail(Grid(0, 0, 10.0f, 1));
    // A gap between the tiles: they share no border.
    const NavPolyRef east = AddOrFail(Grid(1, 0, 10.0f, 1, {}, {}));
    int32_t counter = mesh->GetChangeCounter();

    const NavPolyRef oneWay = mesh->AddOffMeshLink(params);
    ASSERT_NE(oneWay, 0u);
    EXPECT_EQ(mesh->GetChangeCounter(), ++counter);
    EXPECT_EQ(NavRefTypeBits(oneWay), 1u);
    // A fresh record has salt 1, so encoding that salt with the record's index must give back the
    // same reference.
    EXPECT_EQ(oneWay, NavEncodeOffMeshRef(1, NavRefPoly(oneWay)));
    // Counts matches instead of stopping at the first, so a duplicate link would be noticed.
    auto linksTo = [&](NavPolyRef poly, NavPolyRef target) {
        int count = 0;
        for (const NavLink& link : LinksOf(poly))
            count += link.ref == target ? 1 : 0;
        return count;
    };
    EXPECT_EQ(linksTo(west, oneWay), 1);
    EXPECT_EQ(linksTo(east, oneWay), 0);

    params.direction = 1;
    const NavPolyRef both = mesh->AddOffMeshLink(params);
    EXPECT_EQ(mesh->GetChangeCounter(), ++counter);
    EXPECT_EQ(linksTo(west, both), 1);
    EXPECT_EQ(linksTo(east, both), 1);
    const NavOffMeshLink* record = mesh->GetOffMeshLinkByRef(both);
    EXPECT_EQ(record->ends[0].snapped, Vector3f(5, 0, 5)) << "the snapped start lies on the polygon";

    Vector3f start, end;
    // The end points come back in the order of travel from the given polygon: coming from the east
    // they are swapped. They are the points as given, with the height 0.3, not the snapped ones.
    ASSERT_EQ(mesh->GetOffMeshLinkEndPoints(west, both, &start, &end), NavSuccess);
    EXPECT_EQ(start, params.start);
    EXPECT_EQ(end, params.end);
    ASSERT_EQ(mesh->GetOffMeshLinkEndPoints(east, both, &start, &end), NavSuccess);
    EXPECT_EQ(start, params.end);
    EXPECT_EQ(end, params.start);
    EXPECT_EQ(mesh->GetOffMeshLinkEndPoints(east, oneWay, &start, &end), NavSuccess)
        << "the record reaches its end polygon even one way";

    // A negative cost clears the override, and still counts as a change.
    EXPECT_EQ(mesh->SetOffMeshLinkCostOverride(both, -2.0f), NavSuccess);
    EXPECT_EQ(mesh->GetChangeCounter(), ++counter);
    EXPECT_EQ(mesh->GetOffMeshLinkByRef(both)->costOverride, NavNoCostOverride);
    EXPECT_EQ(mesh->SetOffMeshLinkCostOverride(both, 3.0f), NavSuccess);
    EXPECT_EQ(mesh->GetChangeCounter(), ++counter);
    EXPECT_EQ(mesh->GetAreaCost(both, filter), 3.0f);
    EXPECT_EQ(mesh->SetOffMeshLinkUserValue(both, 4), NavSuccess);
    EXPECT_EQ(mesh->GetChangeCounter(), ++counter);
    EXPECT_EQ(mesh->GetPolyUserValue(both), 4u);

    ASSERT_EQ(mesh->RemoveOffMeshLink(both), NavSuccess);
    EXPECT_EQ(mesh->GetChangeCounter(), ++counter);
    EXPECT_FALSE(mesh->IsValidPolyRef(both));
    EXPECT_EQ(linksTo(west, both), 0);
    EXPECT_EQ(linksTo(east, both), 0);
    // The reference is stale from here on, and each call that takes it must refuse it without
    // touching the counter.
    EXPECT_EQ(mesh->RemoveOffMeshLink(both), NavFailure | NavInvalidParam);
    EXPECT_EQ(mesh->SetOffMeshLinkUserValue(both, 1), NavFailure | NavInvalidParam);
    int32_t owner = 0;
    EXPECT_EQ(mesh->GetOffMeshLinkOwner(both, &owner), NavFailure | NavInvalidParam);
    EXPECT_EQ(mesh->GetChangeCounter(), counter) << "refused changes count nothing";
}

// A link is created even when one end finds no polygon. That end keeps polygon 0 and is tried
// again when a tile is added.
TEST_F(NavMeshTest, OffMeshEndsBeyondTheSnapDistancesStayFreeUntilATileComesNear)
{
    AddOrFail(Grid(0, 0, 10.0f, 1));
    NavOffMeshLinkParams params;
    params.start = Vector3f(5, 0, 5);
    params.flags = 1;
    const Vector3f ends[] = {
        Vector3f(10.6f, 0, 5),  // farther than agentRadius across from the tile's east edge
        Vector3f(5, 0.6f, 5),   // higher than agentClimb over the polygon
        Vector3f(5, -0.6f, 5),  // lower than agentClimb
    };
    std::vector<NavPolyRef> links;
    for (const Vector3f& end : ends) {
        params.end = end;
        links.push_back(mesh->AddOffMeshLink(params));
        ASSERT_NE(links.back(), 0u);
        EXPECT_NE(mesh->GetOffMeshLinkByRef(links.back())->ends[0].poly, 0u);
        EXPECT_EQ(mesh->GetOffMeshLinkByRef(links.back())->ends[1].poly, 0u) << end.x << " " << end.y;
    }
    const NavPolyRef east = AddOrFail(Grid(1, 0, 10.0f, 1));
    // The new tile spans x from 10 to 20, so the end at 10.6 now lies on it. The end at (5, 0.6,
    // 5) is still too high above the first tile and stays free.
    EXPECT_EQ(mesh->GetOffMeshLinkByRef(links[0])->ends[1].poly, east);
    EXPECT_EQ(mesh->GetOffMeshLinkByRef(links[1])->ends[1].poly, 0u);
}

TEST_F(NavMeshTest, OffMeshRecordSaltsWrapAndThePoolStopsAtItsReferenceWidth)
{
    AddOrFail(Grid(0, 0, 10.0f, 1));
    NavOffMeshLinkParams params;
    params.start = Vector3f(5, 0, 5);
    params.end = Vector3f(6, 0, 5);
    params.flags = 1;
    NavPolyRef ref = mesh->AddOffMeshLink(params);
    const uint32_t index = NavRefPoly(ref);
    // Each round frees the only record and takes it again, so the index stays and the salt moves
    // on by one. Salt 1 reaches 65535 after 65534 removals, and the next one must skip 0 and give
    // 1.
    for (uint32_t removals = 1; removals <= 65535; ++removals) {
        ASSERT_EQ(mesh->RemoveOffMeshLink(ref), NavSuccess);
        const NavPolyRef next = mesh->AddOffMeshLink(params);
        ASSERT_EQ(NavRefPoly(next), index);
        ASSERT_NE(NavRefSalt(next), 0u);
        ASSERT_FALSE(mesh->IsValidPolyRef(ref));
        ref = next;
    }
    EXPECT_EQ(NavRefSalt(ref), 1u) << "0xFFFF wraps to 1 after 65535 removals";

    // Far from the tile, so that no end connects: only the record pool grows.
    params.start = Vector3f(500, 0, 500);
    params.end = Vector3f(600, 0, 500);
    // Starts at 1 because the record from the loop above is still in use. After this the pool
    // holds exactly NavOffMeshLinkLimit records and the next addition has to fail.
    for (uint32_t i = 1; i < NavOffMeshLinkLimit; ++i)
        ASSERT_NE(mesh->AddOffMeshLink(params), 0u) << i;
    EXPECT_EQ(mesh->AddOffMeshLink(params), 0u);
    EXPECT_EQ(mesh->GetPoolState().offMeshCapacity, int32_t(NavOffMeshLinkLimit));
}

}  // namespace
