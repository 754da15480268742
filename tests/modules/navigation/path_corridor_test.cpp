// The path corridor and the local boundary over a strip of six unit squares A to F (x from 0
// to 6, z from 0 to 1, rising 0.1 per unit of x): moves, merges, the buffer rule, corners,
// shortcuts, off-mesh links, retargeting and the nearest walls.

#include <cfloat>
#include <vector>

#include "modules/navigation/local_boundary.h"
#include "modules/navigation/path_corridor.h"
#include "tests/modules/navigation/nav_test_support.h"

namespace {

// Builds a small sloped navigation mesh of known shape and drives a path corridor and a local
// boundary over it, comparing polygon lists, positions and flags after the calls. The fixture
// keeps the polygon references in order, so tests can write paths as strings of letters. Reset
// places the corridor's position and SetCorridor then gives it a path and a target without moving
// it, so a test that depends on where the corridor stands resets first. The merge functions and
// the boundary's ordering are tested without a mesh, on plain numbers. The ground height depends
// on x alone.
float Slope(float x, float) { return 0.1f * x; }

class PathCorridorTest : public NavMeshTest {
protected:
    void SetUp() override
    {
        NavMeshTest::SetUp();
        std::vector<int> holes;
        // Cells are numbered along x first, so cells 0 to 5 are the start of the bottom row. The
        // other 94 become holes, which leaves the strip with walls on both long sides and at both
        // ends.
        for (int cell = 0; cell < 100; ++cell)
            if (cell >= 6)
                holes.push_back(cell);
        NavTileBuilder::Tile tile = NavTileBuilder::Grid(0, 0, 10.0f, 10, holes, &Slope);
        tile.polys[2].flags = 2;  // C: outside a filter that includes only flag 1
        const NavPolyRef tileRef = AddOrFail(tile);
        // A polygon's reference is the tile's reference with the polygon index in its low bits.
        // The kept cells come first, so index 0 is A and index 5 is F.
        for (int index = 0; index < 6; ++index)
            strip.push_back(tileRef | NavPolyRef(index));
        ASSERT_TRUE(corridor.Init(mesh, 32));
    }
    void TearDown() override
    {
        // Released before the base fixture is torn down, the reverse of the order in SetUp.
        corridor.Release();
        NavMeshTest::TearDown();
    }
    // Only 'A' to 'F' are valid names; there is no range check on the index.
    NavPolyRef P(char name) const { return strip[size_t(name - 'A')]; }
    // The middle of a square on the sloped surface: 'C' gives x = 2 + 0.5 = 2.5 and y = 0.25.
    static Vector3f Centre(char name)
    {
        const float x = float(name - 'A') + 0.5f;
        return Vector3f(x, Slope(x, 0.5f), 0.5f);
    }
    std::vector<NavPolyRef> PathOf() const
    {
        return std::vector<NavPolyRef>(corridor.Path(), corridor.Path() + corridor.Length());
    }
    std::vector<NavPolyRef> Refs(const char* names) const
    {
        std::vector<NavPolyRef> refs;
        for (const char* c = names; *c != 0; ++c)
            refs.push_back(P(*c));
        return refs;
    }
    // A two-way link from the centre of B to the centre of E.
    static NavOffMeshLinkParams LinkBToE()
    {
        // The ends lie at x = 1.5 and x = 4.5, so taking the link skips C and D.
        NavOffMeshLinkParams params;
        params.start = Centre('B');
        params.end = Centre('E');
        params.flags = 1;
        params.direction = 1;
        return params;
    }
    // The whole strip, standing in A.
    void WholeStrip()
    {
        // SetCorridor replaces the path and the target but not the position, so Reset has to put
        // the corridor in A first.
        corridor.Reset(P('A'), Centre('A'));
        const std::vector<NavPolyRef> all = Refs("ABCDEF");
        corridor.SetCorridor(Centre('F'), Query(), all.data(), int(all.size()), false);
    }

    std::vector<NavPolyRef> strip;
    PathCorridor corridor;
};

}  // namespace

TEST_F(PathCorridorTest, MovesShortenThePathFromTheFrontAndTakeTheNewPolygonsHeight)
{
    WholeStrip();
    // The height of 7 must not be taken over: y stays exactly what Reset stored.
    corridor.MovePosition(Vector3f(0.5f, 7.0f, 0.5f), Query(), filter);  // only y differs
    EXPECT_EQ(PathOf(), Refs("ABCDEF"));
    EXPECT_EQ(corridor.Position().y, Centre('A').y);

    // The move visits A, B and C. The merge keeps the path from the furthest visited polygon on,
    // so A and B drop off the front. C is passable here because the fixture's own filter is used,
    // not one limited to flag 1.
    corridor.MovePosition(Vector3f(2.5f, 0.0f, 0.5f), Query(), filter);
    EXPECT_EQ(PathOf(), Refs("CDEF"));
    EXPECT_NEAR(corridor.Position().x, 2.5f, 1e-4f);
    EXPECT_NEAR(corridor.Position().y, 0.25f, 1e-4f) << "the surface height of C";
    EXPECT_TRUE(corridor.IsValid());

    // A first polygon that is no longer in the mesh: the move fails.
    const Vector3f before = corridor.Position();
    // Adding to bit 48 leaves the polygon index in the low bits alone but gives a reference the
    // mesh does not know. D stays a live polygon, so only the start of the path is bad.
    const std::vector<NavPolyRef> stale = {P('C') + (NavPolyRef(1) << 48), P('D')};
    corridor.SetCorridor(Centre('D'), Query(), stale.data(), 2, false);
    corridor.MovePosition(Vector3f(3.5f, 0.0f, 0.5f), Query(), filter);
    EXPECT_FALSE(corridor.IsValid());
    EXPECT_EQ(corridor.Position(), before);
}

TEST_F(PathCorridorTest, SetCorridorGrowsByStepsAndResetKeepsThePositionForNoPolygon)
{
    std::vector<NavPolyRef> long40;
    for (int index = 0; index < 40; ++index)
        long40.push_back(strip[size_t(index % 6)]);  // ends in D
    EXPECT_EQ(corridor.Capacity(), 32);
    // Forty entries do not fit in 32, and the capacity goes to 64 rather than to exactly 40. The
    // last entry is strip[39 % 6], which is D, so the given height of 9 is replaced by D's height
    // at x = 3.5.
    corridor.SetCorridor(Vector3f(3.5f, 9.0f, 0.5f), Query(), long40.data(), 40, true);
    EXPECT_EQ(corridor.Capacity(), 64);
    EXPECT_EQ(corridor.Length(), 40);
    EXPECT_EQ(corridor.Flags(), PathCorridor::FlagValid | PathCorridor::FlagPartial);
    EXPECT_NEAR(corridor.Target().y, 0.35f, 1e-4f) << "from the last polygon";

    // An empty path is not valid, and the partial flag of the call before must not linger either.
    corridor.SetCorridor(Vector3f(1, 2, 3), Query(), long40.data(), 0, false);
    EXPECT_EQ(corridor.Flags(), 0);

    corridor.Reset(P('B'), Centre('B'));
    const Vector3f position = corridor.Position();
    // Polygon 0 means no polygon: the path becomes the single entry 0 and the flags are cleared,
    // but the given point is ignored and the corridor stays at B's centre.
    corridor.Reset(0, Vector3f(9, 9, 9));
    EXPECT_EQ(PathOf(), std::vector<NavPolyRef>{0});
    EXPECT_EQ(corridor.Flags(), 0);
    EXPECT_EQ(corridor.Position(), position);
}

TEST_F(PathCorridorTest, ABufferThatCannotGrowKeepsWhatFits)
{
    std::vector<NavPolyRef> long40(40, P('A'));
    // Fetched before the failure is armed, so that an allocation made on the way to the query
    // cannot be the one that fails.
    const NavMeshQuery& query = Query();
    // failAt is the running number of the allocation to refuse, so the current count plus one
    // picks the next; -1 below switches the failure off.
    NavTileBuilder::GetCounters().failAt = NavTileBuilder::GetCounters().allocations + 1;  // the next block fails
    corridor.SetCorridor(Centre('A'), query, long40.data(), 40, false);
    NavTileBuilder::GetCounters().failAt = -1;
    // The old buffer stays in use, the first 32 of the 40 entries are kept, and the shortened path
    // still counts as valid.
    EXPECT_EQ(corridor.Capacity(), 32);
    EXPECT_EQ(corridor.Length(), 32);
    EXPECT_TRUE(corridor.IsValid());
}

// The merges only compare and copy references, so made-up numbers will do and no mesh is needed.
TEST(PathCorridorMergeTest, MergesSpliceTheListAtTheFurthestCommonPolygon)
{
    enum : NavPolyRef { A = 1, B, C, D, E, F, X = 100, Y, Z };
    using Refs = std::vector<NavPolyRef>;
    struct Case {
        bool moved;  // MergeCorridorStartMoved, else MergeCorridorStartShortcut
        Refs path;
        Refs list;
        int capacity;
        Refs result;
    };
    // After a move, the visited list is put in front in reverse, from its end back to the common
    // polygon: path A B C D with visited A E shares A, giving E A, then B C D. A shortcut keeps
    // the list's own order: A X C shares C, giving A X C, then D. With nothing in common, or when
    // a shortcut's common polygon is its first entry, as in C X, the path is unchanged. Whatever
    // exceeds the capacity is cut from the end.
    const Case cases[] = {
        {true, {A, B, C, D, E, F}, {A, B, C}, 32, {C, D, E, F}},
        {true, {A, B, C, D}, {A, E}, 32, {E, A, B, C, D}},
        {true, {A, B, C, D}, {X, Y}, 32, {A, B, C, D}},
        {true, {A, B, C, D}, {A, E}, 4, {E, A, B, C}},
        {true, {A, B}, {A, X, Y, Z}, 2, {Z, Y}},  // the kept visited part alone exceeds the capacity
        {false, {A, B, C, D}, {A, X, C}, 32, {A, X, C, D}},
        {false, {A, B, C, D}, {C, X}, 32, {A, B, C, D}},
        {false, {A, B, C, D}, {X, Y}, 32, {A, B, C, D}},
        {false, {D, B}, {X, Y, Z, B}, 2, {X, Y}},
    };
    for (const Case& c : cases) {
        // Sentinels after the capacity show any write past it.
        Refs buffer(size_t(c.capacity) + 2, 999);
        std::copy(c.path.begin(), c.path.end(), buffer.begin());
        const int length = c.moved ? MergeCorridorStartMoved(buffer.data(), int(c.path.size()), c.capacity,
                                                             c.list.data(), int(c.list.size()))
                                   : MergeCorridorStartShortcut(buffer.data(), int(c.path.size()), c.capacity,
                                                                c.list.data(), int(c.list.size()));
        // The merge edits the buffer in place and returns the new length; entries between that
        // length and the capacity are not compared.
        EXPECT_EQ(Refs(buffer.begin(), buffer.begin() + length), c.result);
        EXPECT_EQ(buffer[size_t(c.capacity)], 999u);
        EXPECT_EQ(buffer[size_t(c.capacity) + 1], 999u);
    }
}

TEST_F(PathCorridorTest, CornersDropTheReachedStartAndStopAtTheFirstLink)
{
    WholeStrip();
    Vector3f points[8];
    uint8_t flags[8];
    NavPolyRef polys[8];
    int count = -1;
    // The strip is straight, so the way has no turns. The start is dropped because the corridor
    // already stands on it, and only the target at x = 5.5 remains.
    EXPECT_EQ(corridor.FindCorners(points, flags, polys, &count, 8, Query()), NavSuccess);
    ASSERT_EQ(count, 1) << "the start point lies at the position";
    EXPECT_EQ(flags[0] & NavStraightPathEnd, NavStraightPathEnd);
    EXPECT_NEAR(points[0].x, 5.5f, 1e-4f);

    // B and D share no portal: the straight path stops short, and says so.
    const std::vector<NavPolyRef> broken = Refs("ABD");
    corridor.SetCorridor(Centre('D'), Query(), broken.data(), 3, false);
    EXPECT_EQ(corridor.FindCorners(points, flags, polys, &count, 8, Query()), NavSuccess | NavPartialResult);
    EXPECT_GE(count, 1);

    // Through an off-mesh link from B to E: the corners end at the link's start.
    const NavPolyRef link = mesh->AddOffMeshLink(LinkBToE());
    ASSERT_NE(link, 0u);
    // The link has a reference of its own and stands in the path between the polygons it joins.
    // The corridor still stands in A, so the link's start in B is ahead of it.
    const std::vector<NavPolyRef> through = {P('A'), P('B'), link, P('E'), P('F')};
    corridor.SetCorridor(Centre('F'), Query(), through.data(), 5, false);
    EXPECT_EQ(corridor.FindCorners(points, flags, polys, &count, 8, Query()), NavSuccess);
    ASSERT_GE(count, 1);
    EXPECT_NE(flags[count - 1] & NavStraightPathOffMeshLink, 0);
    EXPECT_EQ(polys[count - 1], link);
    EXPECT_NEAR(points[count - 1].x, 1.5f, 1e-3f);
}

TEST_F(PathCorridorTest, OffMeshLinksAreSteppedOverFromThePolygonBeforeThem)
{
    const NavPolyRef link = mesh->AddOffMeshLink(LinkBToE());
    ASSERT_NE(link, 0u);
    Vector3f start, end;

    // With the link first in the path there is no polygon before it to tell from which side it is
    // entered, so the step is refused and the path is left whole.
    const std::vector<NavPolyRef> atZero = {link, P('E'), P('F')};
    corridor.SetCorridor(Centre('F'), Query(), atZero.data(), 3, false);
    EXPECT_FALSE(corridor.MoveOverOffMeshLink(link, &start, &end, Query()));
    EXPECT_EQ(PathOf(), atZero);

    const std::vector<NavPolyRef> notThere = {P('A'), P('B')};
    corridor.SetCorridor(Centre('B'), Query(), notThere.data(), 2, false);
    EXPECT_FALSE(corridor.MoveOverOffMeshLink(link, &start, &end, Query()));
    EXPECT_EQ(PathOf(), notThere);

    corridor.Reset(P('A'), Centre('A'));
    const std::vector<NavPolyRef> atTwo = {P('A'), P('B'), link, P('E'), P('F')};
    corridor.SetCorridor(Centre('F'), Query(), atTwo.data(), 5, false);
    // The link and everything before it leave the path. B precedes the link, so start is the end
    // in B, and the position jumps to the end in E.
    ASSERT_TRUE(corridor.MoveOverOffMeshLink(link, &start, &end, Query()));
    EXPECT_EQ(PathOf(), Refs("EF"));
    EXPECT_EQ(start, LinkBToE().start);
    EXPECT_EQ(end, LinkBToE().end);
    EXPECT_EQ(corridor.Position(), LinkBToE().end);
}

TEST_F(PathCorridorTest, ShortcutsAndRetargeting)
{
    EXPECT_FALSE(corridor.OptimizePathTopology(Query(), filter)) << "an empty path";
    corridor.Reset(P('A'), Centre('A'));
    const std::vector<NavPolyRef> two = Refs("AB");
    corridor.SetCorridor(Centre('B'), Query(), two.data(), 2, false);
    EXPECT_FALSE(corridor.OptimizePathTopology(Query(), filter));
    EXPECT_EQ(PathOf(), two);

    // A detour A B A B C D over the open strip: the ray to D crosses A B C D.
    const std::vector<NavPolyRef> detour = Refs("ABABCD");
    corridor.SetCorridor(Centre('D'), Query(), detour.data(), int(detour.size()), false);
    // The ray visits A B C D. Merged as a shortcut, it meets the detour last at D, so all six
    // entries shrink to those four.
    corridor.OptimizePathVisibility(Centre('D'), Query(), filter);
    EXPECT_EQ(PathOf(), Refs("ABCD"));
    // The detour is set again because the visibility call has already shortened the path.
    corridor.SetCorridor(Centre('D'), Query(), detour.data(), int(detour.size()), false);
    EXPECT_TRUE(corridor.OptimizePathTopology(Query(), filter));
    EXPECT_EQ(PathOf(), Refs("ABCD")) << "the search finds the straight way";

    corridor.Reset(P('A'), Centre('A'));
    const std::vector<NavPolyRef> all = Refs("ABCDEF");
    corridor.SetCorridor(Centre('F'), Query(), all.data(), 6, false);
    // Retargeting works only inside the path's last polygon: the target moves within F and the
    // path stays. E is on the path but not last, so it is refused below.
    EXPECT_TRUE(corridor.TryRetarget(P('F'), Vector3f(5.2f, 0.52f, 0.7f)));
    EXPECT_EQ(corridor.Target(), Vector3f(5.2f, 0.52f, 0.7f));
    EXPECT_EQ(PathOf(), all);
    EXPECT_FALSE(corridor.TryRetarget(P('E'), Centre('E')));

    NavOffMeshLinkParams params;
    params.start = Centre('A');
    params.end = Centre('C');
    // Only the mesh is changed here, yet the corridor becomes stale. While it is stale even its
    // own last polygon is refused, until the mark is cleared.
    ASSERT_NE(mesh->AddOffMeshLink(params), 0u);
    EXPECT_TRUE(corridor.IsStale());
    EXPECT_FALSE(corridor.TryRetarget(P('F'), Centre('F')));
    corridor.SetStale(false);
    EXPECT_TRUE(corridor.TryRetarget(P('F'), Centre('F')));
}

TEST(LocalBoundaryTest, KeepsTheNearestEightInAscendingOrder)
{
    LocalBoundary boundary;
    EXPECT_EQ(boundary.Center().x, FLT_MAX);
    // Going down from 9 to 1, each new segment is the nearest so far and goes to the front. The
    // ninth pushes out the one at distance 9 and leaves 1 to 8.
    for (int index = 9; index >= 1; --index)
        boundary.AddSegment(float(index), Vector3f(float(index), 0, 0), Vector3f());
    ASSERT_EQ(boundary.SegmentCount(), 8);
    for (int index = 0; index < 8; ++index)
        EXPECT_EQ(boundary.GetSegment(index).distanceSqr, float(index + 1));

    LocalBoundary ties;
    ties.AddSegment(1.0f, Vector3f(1, 0, 0), Vector3f());
    ties.AddSegment(1.0f, Vector3f(2, 0, 0), Vector3f());  // appended after its equal
    EXPECT_EQ(ties.SegmentCount(), 2);
    EXPECT_EQ(ties.GetSegment(1).start.x, 2.0f);
    // Six more equal segments bring the count from two to the limit of eight.
    for (int index = 0; index < 6; ++index)
        ties.AddSegment(1.0f, Vector3f(3, 0, 0), Vector3f());
    ties.AddSegment(1.0f, Vector3f(9, 0, 0), Vector3f());  // full: dropped
    EXPECT_EQ(ties.SegmentCount(), 8);
    for (int index = 0; index < 8; ++index)
        EXPECT_NE(ties.GetSegment(index).start.x, 9.0f);
    // The front insertion shifts the others back by one, so the segment with x = 2 moves from
    // index 1 to index 2.
    ties.AddSegment(0.5f, Vector3f(7, 0, 0), Vector3f());  // nearer: the last falls off
    EXPECT_EQ(ties.GetSegment(0).start.x, 7.0f);
    EXPECT_EQ(ties.GetSegment(2).start.x, 2.0f);
    EXPECT_EQ(ties.SegmentCount(), 8);
}

TEST_F(PathCorridorTest, TheBoundaryHoldsTheWallsInRangeAndPortalsTheFilterRefuses)
{
    NavQueryFilter onlyFlagOne;
    onlyFlagOne.includeMask = 1;
    LocalBoundary boundary;
    const Vector3f centre = Centre('B');
    // From B's centre at x = 1.5 the side walls and the portal at x = 2 are 0.5 away, a squared
    // distance of 0.25. The strip's west end at x = 0 is 1.5 away and must be left out.
    boundary.Update(P('B'), centre, 1.0f, Query(), onlyFlagOne);
    EXPECT_EQ(boundary.Center(), centre);
    ASSERT_GT(boundary.SegmentCount(), 0);
    bool portalToC = false;
    for (int index = 0; index < boundary.SegmentCount(); ++index) {
        const LocalBoundary::Segment& segment = boundary.GetSegment(index);
        EXPECT_LE(segment.distanceSqr, 1.0f);
        if (index > 0) {
            EXPECT_LE(boundary.GetSegment(index - 1).distanceSqr, segment.distanceSqr);
        }
        // Only the west end has both x values at 0; A's side walls run from 0 to 1 and may be in
        // range.
        EXPECT_GT(segment.start.x + segment.end.x, 0.0f) << "A's west end lies beyond the range";
        portalToC |= segment.start.x == 2.0f && segment.end.x == 2.0f;
    }
    EXPECT_TRUE(portalToC) << "the portal to the refused polygon C is a wall";

    // With no polygon the boundary empties itself and its centre goes back to the FLT_MAX it
    // starts with, instead of taking the given one.
    boundary.Update(0, centre, 1.0f, Query(), onlyFlagOne);
    EXPECT_EQ(boundary.Center().y, FLT_MAX);
    EXPECT_EQ(boundary.SegmentCount(), 0);
}
