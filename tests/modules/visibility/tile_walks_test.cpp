// Point location, the start-cell search and the near-first tile walk, on the two-room and
// large fixtures.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "modules/visibility/portal_traversal.h"
#include "modules/visibility/tile_walks.h"
#include "tests/modules/visibility/support/visibility_test_support.h"

namespace {

using namespace Visibility;
using namespace VisibilityFixture;

// Runs point location, the start-cell search and the tile walk on blocks built from small scenes.
// A fixture builds and loads one block and gives it a work area; Start then sets up the scope,
// view and traversal for a camera, Search queues the start cells, and WalkOrder or
// TileWalker::Next takes the tiles in turn. Search, Open, Drain and WalkOrder all go through the
// traversal, so Start must come first. Tests that only locate points skip Start and bring their
// own scope on the same work area.
struct WalkFixture {
    // The order of these members matters: loaded is made from built.bytes and work from
    // loaded.block, and they are destroyed in reverse.
    Built built;
    LoadedBlock loaded;
    HeapWorkArea work;
    QueryScope scope;
    QueryView view;
    // Stays null until Start, which tells the destructor whether there is anything to release.
    PortalTraversal* traversal = nullptr;

    explicit WalkFixture(const Scene& scene) : built(BuildBlock(scene)), loaded(built.bytes), work(loaded.block) {}
    ~WalkFixture()
    {
        // The traversal was constructed from the scope, so it goes back before the scope is
        // released. Without Start the scope was never initialised and is left alone.
        if (traversal != nullptr) {
            PortalTraversal::Release(scope, traversal);
            scope.Release();
        }
    }

    // Call once per fixture: a second call would overwrite the traversal pointer without releasing
    // the first. The capacity can be lowered to make the walker run out of nodes.
    PortalTraversal& Start(const CameraDesc& camera, int32_t walkerCapacity = TileWalkerCapacity)
    {
        scope.Init(work.area, 0);
        view.Init(camera, 0.0f, 0, 1, 0);
        traversal = PortalTraversal::Construct(scope, view, 0.0f, nullptr, EntryPoolCapacity, walkerCapacity);
        traversal->SetWalkerOrigin();
        return *traversal;
    }

    // Searches from the camera position alone, as a point region. A true result means the search
    // ran to its end, not that it found a cell; a distance scale of 0 keeps distant inner tiles
    // from being opened whole.
    bool Search(float distanceScale = 0.0f)
    {
        SearchRegion region;
        region.kind = RegionKind::Point;
        region.point = Vector3f(view.cameraPosition[0], view.cameraPosition[1], view.cameraPosition[2]);
        return StartCellSearch(traversal->walker, view, region, *traversal, distanceScale);
    }

    // One bit per tile tree position, 32 to a word: position 37 is bit 5 of word 1.
    bool Open(int32_t position) const
    {
        return (traversal->walker.openTiles[position / 32] >> (position % 32) & 1u) != 0;
    }

    // Simulates the traversal taking the tile's pending entries.
    void Drain(uint16_t node) { traversal->walker.compact[node] = 0; }

    // Next returns the same node for as long as it has pending entries, so each one is drained
    // before the next call; without that the loop would not end. Node 0 means the walk is over.
    std::vector<int32_t> WalkOrder()
    {
        std::vector<int32_t> order;
        int32_t tile = -1;
        while (uint16_t node = TileWalker::Next(traversal->walker, tile)) {
            order.push_back(tile);
            Drain(node);
        }
        return order;
    }

    // Takes the tile's index in the scene, not its tree position, and gives the byte offset of its
    // record from the start of the block.
    uint32_t TileOffset(int32_t sceneTile) const { return built.tileOffsets[sceneTile]; }
};

// Replaces the w-bit code of one leaf of a tile's cell tree.
void SetLeafCode(uint8_t* block, uint32_t tileOffset, uint32_t leafIndex, uint32_t code)
{
    // The low five bits of this word hold the width of a leaf code in bits.
    const uint32_t width = ReadWord(block, tileOffset + TileField::CellTreeSize) & 31u;
    // The table offset is stored relative to the tile record, hence the two additions.
    uint8_t* table = block + tileOffset + ReadWord(block, tileOffset + TileField::LeafCodes);
    for (uint32_t bit = 0; bit < width; ++bit) {
        // Works bit by bit because a code may straddle two words: with width 5, leaf 6 takes bits
        // 30 to 34. The 64-bit product keeps a large index from wrapping.
        const uint64_t at = uint64_t{leafIndex} * width + bit;
        uint32_t word = ReadWord(table, (at / 32) * 4);
        word = (code >> bit & 1u) != 0 ? word | (1u << (at % 32)) : word & ~(1u << (at % 32));
        std::memcpy(table + (at / 32) * 4, &word, 4);
    }
}

const Vector3f AlongX(1, 0, 0);
const Vector3f AgainstX(-1, 0, 0);

TEST(TileWalksTest, LocatePointFindsTileAndCellWithInclusiveBoundsAndSplitsGoingUp)
{
    WalkFixture two(TwoRooms(TwoRoomsLayout::TwoTiles));
    WalkFixture one(TwoRooms(TwoRoomsLayout::OneTile));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // These ids are positions in the tile tree, the same numbering that LocatedPoint::tile and
    // Open use.
    const int32_t a = two.built.tileIds[0], b = two.built.tileIds[1];
    struct Case {
        WalkFixture* fixture;
        Vector3f point;
        int32_t tile, cell;
    } cases[] = {
        {&two, Vector3f(2, 1.5f, 5), a, 0},
        {&two, Vector3f(15, 2, 5), b, 0},
        {&two, Vector3f(10, 1.5f, 5), b, 0},  // on the tile split: the upper tile
        {&two, Vector3f(0, 0, 0), a, 0},      // the data bounds include their faces
        {&two, Vector3f(20, 4, 10), b, 0},
        {&two, Vector3f(-0.01f, 1, 1), -1, -1},
        {&two, Vector3f(nan, 1, 1), -1, -1},
        {&one, Vector3f(10, 1.5f, 5), one.built.tileIds[0], 1},  // on the cell split: room B
        {&one, Vector3f(9.99f, 1.5f, 5), one.built.tileIds[0], 0},
    };
    // Each case takes a fresh scope on its fixture's work area and releases it before the next
    // case uses that area.
    for (const Case& c : cases) {
        QueryScope scope;
        scope.Init(c.fixture->work.area, 0);
        const LocatedPoint located = LocatePoint(scope, c.point);
        EXPECT_EQ(located.tile, c.tile) << c.point.x << " " << c.point.y;
        EXPECT_EQ(located.cell, c.cell) << c.point.x << " " << c.point.y;
        scope.Release();
    }
}

TEST(TileWalksTest, LocatePointGivesNoCellForALeafThatNamesNothingAndNoTileWithoutArena)
{
    WalkFixture one(TwoRooms(TwoRoomsLayout::OneTile));
    const uint32_t width = ReadWord(one.loaded.block, one.TileOffset(0) + TileField::CellTreeSize) & 31u;
    // Leaf 1 is room B's side of the cell split. Its code becomes all ones, the largest the width
    // allows, which names no cell.
    SetLeafCode(one.loaded.block, one.TileOffset(0), 1, (1u << width) - 1u);
    QueryScope scope;
    scope.Init(one.work.area, 0);
    const LocatedPoint inRoomB = LocatePoint(scope, Vector3f(15, 2, 5));
    EXPECT_EQ(inRoomB.tile, one.built.tileIds[0]);
    EXPECT_EQ(inRoomB.cell, -1);
    // Room A's leaf was not touched and still resolves.
    EXPECT_EQ(LocatePoint(scope, Vector3f(5, 2, 5)).cell, 0);

    // Takes everything left in the arena, so the tile lookup cannot get its memory and reports -1
    // for a point that was found just above.
    void* rest = scope.arena.Alloc(scope.arena.Remaining());
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(LocateTile(scope, Vector3f(5, 2, 5)), -1);
    EXPECT_EQ(LocatePoint(scope, Vector3f(5, 2, 5)).tile, -1);
    // Handed back before the scope that owns the arena is released.
    scope.arena.Release(rest);
    scope.Release();
}

TEST(TileWalksTest, TheSearchQueuesTheCameraCellAndClosesTilesBehindTheCamera)
{
    struct Case {
        Vector3f forward;
        bool roomBOpen;
    } cases[] = {{AlongX, true}, {AgainstX, false}};
    // The camera stands in room A both times. Only the direction differs, so it alone decides
    // whether room B's tile is open.
    for (const Case& c : cases) {
        WalkFixture fixture(TwoRooms(TwoRoomsLayout::TwoTiles));
        PortalTraversal& traversal = fixture.Start(LookingCamera(Vector3f(2, 1.5f, 5), c.forward));
        ASSERT_TRUE(fixture.Search());
        const int32_t a = fixture.built.tileIds[0], b = fixture.built.tileIds[1];
        EXPECT_TRUE(fixture.Open(a));
        EXPECT_EQ(fixture.Open(b), c.roomBOpen) << c.forward.x;
        // One start entry, for room A's cell, at full coverage of the split rectangle.
        ASSERT_GE(traversal.cellMap[0], CellMapState::Ready);
        // A map value of Ready or more carries the index of the cell's entry in the bits under
        // EntryMask.
        const ViewEntry& entry = traversal.entries[traversal.cellMap[0] & CellMapState::EntryMask];
        EXPECT_EQ(entry.coverage.masks, traversal.fullCoverage);
        EXPECT_EQ(entry.coverage.x1 - entry.coverage.x0, CoverageColumns);
        EXPECT_EQ(entry.coverage.y1 - entry.coverage.y0, CoverageRows);

        int32_t tile = -1;
        const uint16_t node = TileWalker::Next(traversal.walker, tile);
        ASSERT_NE(node, 0);
        EXPECT_EQ(tile, a);
        // The tile's node must chain to the very entry that the cell map names.
        EXPECT_EQ(traversal.walker.compact[node] & CompactNode::ChainMask,
                  traversal.cellMap[0] & CellMapState::EntryMask);
        // Still pending: the same tile again.
        EXPECT_EQ(TileWalker::Next(traversal.walker, tile), node);
        // Once the entry is taken, Next moves past the tile and finds nothing else pending. The
        // walk clears the open bits on its way, so both tiles end up closed, including room B's,
        // which never had an entry.
        fixture.Drain(node);
        EXPECT_EQ(TileWalker::Next(traversal.walker, tile), 0);
        EXPECT_FALSE(fixture.Open(a));
        EXPECT_FALSE(fixture.Open(b));
    }
}

TEST(TileWalksTest, TheWalkTakesTheNearTileFirst)
{
    struct Case {
        Vector3f eye, forward;
        bool roomAFirst;
    } cases[] = {
        {Vector3f(2, 1.5f, 5), AlongX, true},
        {Vector3f(15, 1.5f, 5), AgainstX, false},
        {Vector3f(10, 1.5f, 5), AgainstX, false},  // on the split: the upper tile is near
    };
    for (const Case& c : cases) {
        WalkFixture fixture(TwoRooms(TwoRoomsLayout::TwoTiles));
        PortalTraversal& traversal = fixture.Start(LookingCamera(c.eye, c.forward));
        ASSERT_TRUE(fixture.Search());
        // Give the other room pending work too, as a portal into it would.
        const int32_t a = fixture.built.tileIds[0], b = fixture.built.tileIds[1];
        // In all three cases the other room lies ahead of the camera, so the search has opened its
        // tile and NodeForTile can find a node for it.
        const int32_t other = LocatePoint(fixture.scope, c.eye).tile == a ? b : a;
        const uint16_t otherNode = TileWalker::NodeForTile(traversal.walker, other);
        ASSERT_NE(otherNode, 0);
        // The search has filled the map for cell 0 of the camera's tile, and the other tile's cell
        // is number 0 as well. The map is cleared so that the new start entry is not taken for the
        // one already there.
        traversal.ClearCellMap();
        traversal.AddStartEntry(otherNode, 0);
        const std::vector<int32_t> expected = c.roomAFirst ? std::vector<int32_t>{a, b} : std::vector<int32_t>{b, a};
        EXPECT_EQ(fixture.WalkOrder(), expected) << c.eye.x;
    }
}

TEST(TileWalksTest, ASearchWithoutStartCellsLeavesNothingToWalk)
{
    // Outside the data, and inside it in a leaf that names no cell.
    WalkFixture outside(TwoRooms(TwoRoomsLayout::TwoTiles));
    outside.Start(LookingCamera(Vector3f(-5, 1.5f, 5), AlongX));
    // Finding no start cell is not a failure: the search returns true, the walker stays at depth 0
    // and the scope's result stays 0.
    EXPECT_TRUE(outside.Search());
    EXPECT_EQ(outside.traversal->walker.depth, 0);
    EXPECT_EQ(outside.scope.result, 0);

    WalkFixture noCell(TwoRooms(TwoRoomsLayout::OneTile));
    const uint32_t width = ReadWord(noCell.loaded.block, noCell.TileOffset(0) + TileField::CellTreeSize) & 31u;
    // The same all-ones code in room B's leaf, where the camera stands, so the tile is found but
    // no cell is.
    SetLeafCode(noCell.loaded.block, noCell.TileOffset(0), 1, (1u << width) - 1u);
    noCell.Start(LookingCamera(Vector3f(15, 1.5f, 5), AlongX));
    EXPECT_TRUE(noCell.Search());
    EXPECT_EQ(noCell.traversal->walker.depth, 0);
}

TEST(TileWalksTest, ATileWithoutCellsEndsTheSearchWithSeven)
{
    WalkFixture fixture(TwoRooms(TwoRoomsLayout::TwoTiles));
    const uint32_t countWord = fixture.TileOffset(0) + TileField::CellCount;
    // The cell count is the low half of its word; the upper half is kept. The patch goes into the
    // loaded block, after the load check has run.
    const uint32_t zero = ReadWord(fixture.loaded.block, countWord) & 0xFFFF0000u;
    std::memcpy(fixture.loaded.block + countWord, &zero, 4);
    fixture.Start(LookingCamera(Vector3f(2, 1.5f, 5), AlongX));
    // The outcome is read from the scope's result, so the return value is not looked at.
    fixture.Search();
    EXPECT_EQ(fixture.scope.result, 7);
}

TEST(TileWalksTest, AFullCompactTreeEndsTheSearch)
{
    WalkFixture fixture(TwoRooms(TwoRoomsLayout::TwoTiles));
    // The two-tile tree has three nodes: a root and two leaves. A capacity of 3 is still too small
    // for the search, while 5 is enough.
    fixture.Start(LookingCamera(Vector3f(2, 1.5f, 5), AlongX), 3);
    EXPECT_FALSE(fixture.Search());
    WalkFixture roomy(TwoRooms(TwoRoomsLayout::TwoTiles));
    roomy.Start(LookingCamera(Vector3f(2, 1.5f, 5), AlongX), 5);
    EXPECT_TRUE(roomy.Search());
}

TEST(TileWalksTest, ADistantInnerTileIsOpenedWholeOnlyWithAPositiveDistanceScale)
{
    Scene scene = LargeBlock(1);
    scene.tileDistances = true;
    // The camera stands in the corner room and looks along +x; position 2 is the root's upper
    // child, an inner node 45 units away. Give it a tile record and a tile distance of 10.
    const Vector3f eye(5, 2, 5);
    for (float scale : {1.0f, 0.0f}) {
        // The block is patched below, so each scale gets its own copy.
        WalkFixture fixture(scene);
        uint8_t* block = fixture.loaded.block;
        // The case depends on position 2 being an inner node; a change to the fixture that made it
        // a leaf would stop here.
        ASSERT_NE(TreeCode(TreeDescription{TableAt(block, BlockField::TileTreeCodes), BlockTileTreeNodeCount(block),
                                           nullptr, 0},
                           2),
                  TreeLeafCode);
        // The table has one word per tree position, so position 2 is at byte 8. Any real tile's
        // record will do to make the node count as a tile.
        const uint32_t offsets = ReadWord(block, BlockField::TileOffsets);
        const uint32_t anyTile = fixture.TileOffset(3);
        std::memcpy(block + offsets + 2 * 4, &anyTile, 4);
        const float near = 10.0f;
        std::memcpy(block + ReadWord(block, BlockField::TileDistances) + 2 * 4, &near, 4);

        fixture.Start(LookingCamera(eye, AlongX));
        ASSERT_TRUE(fixture.Search(scale));
        // The leaves under position 2: the tiles whose box does not hold the camera's side of
        // the root split.
        const uint32_t rootAxis = TreeCode(fixture.traversal->walker.tree, 0);
        // The camera is at 5 and the node 45 units away, so the upper side of the root split
        // starts at 50.
        int32_t openLeavesUnderIt = 0;
        for (size_t t = 0; t < scene.tiles.size(); ++t)
            if (AxisOf(scene.tiles[t].box.minimum, rootAxis) >= 50.0f && fixture.Open(fixture.built.tileIds[t]))
                ++openLeavesUnderIt;
        // Opened whole, the node has its own bit set and none of the leaves below it. With scale 0
        // the search goes down to the leaves instead, and the node's own bit stays clear.
        if (scale > 0.0f) {
            EXPECT_TRUE(fixture.Open(2));
            EXPECT_EQ(openLeavesUnderIt, 0);
        } else {
            EXPECT_FALSE(fixture.Open(2));
            EXPECT_GT(openLeavesUnderIt, 0);
        }
    }
}

}  // namespace
