// Tile data access: leaf codes, BSP descent, gates, the walker's path decoding, cell-box
// dequantisation and the sphere test of portals, over synthetic tiles and builder fixtures.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/modules/visibility/support/visibility_test_support.h"

namespace {

using namespace Visibility;
using namespace VisibilityFixture;

// A tile record followed directly by its leaf code table, in memory of exactly that size, so
// a read past the table's last word is a heap overflow.
struct SyntheticTile {
    // Value-initialised, so record fields the constructor leaves unset read as zero.
    std::unique_ptr<uint8_t[]> memory;
    explicit SyntheticTile(uint32_t width, const std::vector<uint32_t>& table, bool withTable = true)
        : memory(new uint8_t[TileField::RecordSize + table.size() * 4]())
    {
        // The low five bits carry the entry width, so width must stay below 32. Width 5 under the
        // 7 gives 0xE5.
        const uint32_t size = (7u << 5) | width;
        std::memcpy(memory.get() + TileField::CellTreeSize, &size, 4);
        // The offset counts from the start of the record. Zero stands for no table, and the table
        // words are still copied, so only the offset tells the reader to ignore them.
        const uint32_t offset = withTable ? TileField::RecordSize : 0;
        std::memcpy(memory.get() + TileField::LeafCodes, &offset, 4);
        std::memcpy(memory.get() + TileField::RecordSize, table.data(), table.size() * 4);
    }
};

TEST(TileDataTest, ReadCodeDecodesCellsNothingAndBspRootsWithoutReadingPastItsTable)
{
    struct Case {
        const char* name;
        uint32_t width;
        std::vector<uint32_t> table;
        bool withTable;
        uint32_t leaf;
        // A clear top bit in an entry gives a plain cell index and all ones give -1. Otherwise the
        // entry's top bit moves to bit 31 over the remaining bits: 0b10011 at width 5 becomes
        // 0x80000003, BSP root 3.
        int32_t expected;
    };
    // Entry 6 of width 5 sits at bits 30 to 34: 0b01011 = 11 straddles words 0 and 1.
    const Case cases[] = {
        {"straddling entry", 5, {0xC0000000u, 0x2u}, true, 6, 11},
        {"all bits set", 5, {0x1Fu}, true, 0, -1},
        {"top bit set", 5, {0x13u}, true, 0, static_cast<int32_t>(0x80000003u)},
        {"last entry of a one-word table", 5, {0x0u | (9u << 25)}, true, 5, 9},
        {"table offset 0", 5, {0x0u}, false, 0, -1},
        {"width 0", 0, {0x0u}, true, 0, -1},
    };
    for (const Case& c : cases) {
        SyntheticTile tile(c.width, c.table, c.withTable);
        EXPECT_EQ(TileData::ReadCode(tile.memory.get(), c.leaf), c.expected) << c.name;
    }
}

// A two-room block whose single tile is one leaf over a BSP. bytes is a copy for tests to patch
// before loading, while built keeps the offsets, which stay valid because patches overwrite words
// in place.
struct BspFixture {
    Built built;
    std::vector<uint8_t> bytes;
    uint32_t nodes = 0;
    BspFixture()
    {
        Scene scene = TwoRooms(TwoRoomsLayout::OneTile);
        scene.tiles[0].bspLeaf = true;
        built = BuildBlock(scene);
        bytes = built.bytes;
        // The BspNodes field is relative to the tile record, so adding the record's offset gives a
        // position in the whole block that PutWord and GetWord can use.
        nodes = built.tileOffsets[0] + GetWord(bytes, built.tileOffsets[0] + TileField::BspNodes);
    }
};

TEST(TileDataTest, LocateCellSendsPointsOnThePlaneToTheNonNegativeSideAndFollowsLeafValues)
{
    BspFixture fixture;
    {
        // The inner scope releases this block before the patched bytes are loaded below.
        LoadedBlock loaded(fixture.bytes);
        ASSERT_NE(loaded.block, nullptr);
        const uint8_t* tile = loaded.block + fixture.built.tileOffsets[0];
        EXPECT_EQ(TileData::LocateCell(tile, 0, Vector3f(10.0f, 1.0f, 5.0f)), 1) << "on the plane x = 10";
        EXPECT_EQ(TileData::LocateCell(tile, 0, Vector3f(9.5f, 1.0f, 5.0f)), 0);
        EXPECT_TRUE(BspContainsLeaf(tile, 0, 0));
        EXPECT_TRUE(BspContainsLeaf(tile, 0, 1));
        EXPECT_FALSE(BspContainsLeaf(tile, 0, 5));
    }
    // The negative child's leaf value becomes 0xFFFF: no cell.
    std::vector<uint8_t> bytes = fixture.bytes;
    // The node's second word holds both children, the negative side in the low half. The mask
    // keeps the other child as it was, so only points with x below 10 lose their cell.
    PutWord(bytes, fixture.nodes + 4, (GetWord(bytes, fixture.nodes + 4) & 0xFFFF0000u) | 0xFFFFu);
    LoadedBlock loaded(bytes);
    ASSERT_NE(loaded.block, nullptr);
    EXPECT_EQ(TileData::LocateCell(loaded.block + fixture.built.tileOffsets[0], 0, Vector3f(5, 1, 5)), -1);
}

// The loader accepts a cycle because every index is in range, so the descent and the search must
// each bound their own steps. A descent that runs out answers -1, and a search answers false.
TEST(TileDataTest, CyclicBspNodesEndTheDescentAndTheLeafSearch)
{
    BspFixture fixture;
    // Node 0's children become node 0 on both sides.
    PutWord(fixture.bytes, fixture.nodes, GetWord(fixture.bytes, fixture.nodes) & 0x3FFFFFFFu);
    // Both child halves become 0. With the top two bits of the node's first word cleared above,
    // they are read as node indices and not as leaf values, so each step returns to node 0.
    PutWord(fixture.bytes, fixture.nodes + 4, 0);
    LoadedBlock loaded(fixture.bytes);
    ASSERT_NE(loaded.block, nullptr) << "every node it names lies inside the block";
    const uint8_t* tile = loaded.block + fixture.built.tileOffsets[0];
    EXPECT_EQ(TileData::LocateCell(tile, 0, Vector3f(5, 1, 5)), -1);
    EXPECT_FALSE(BspContainsLeaf(tile, 0, 1));
}

TEST(TileDataTest, GatedPortalsAreOpenUnlessABoundGateBitIsClear)
{
    Scene scene = TwoRooms(TwoRoomsLayout::OneTile);
    // Three ids make gate indices 0 to 2 valid, matching the three bits created below.
    scene.gateUserIds = {7, 8, 9};
    scene.tiles[0].cells[0].portals[0].gates = {0, 1, 2};
    scene.tiles[0].cells[1].portals[0].gates = {-1, -5};
    const Built built = BuildBlock(scene);
    LoadedBlock loaded(built.bytes);
    ASSERT_NE(loaded.block, nullptr);
    HeapWorkArea work(loaded.block);
    const TileView tile = work.area->view.TileRecord(built.tileIds[0]);
    const uint8_t* threeGates = CellPortals(tile, 0).records;
    const uint8_t* negativeGates = CellPortals(tile, 1).records;

    QueryScope scope;
    scope.Init(work.area, 0);
    EXPECT_TRUE(PortalGatesOpen(scope, tile, threeGates)) << "no gate bits bound";
    scope.Release();

    GateStateBits* gates = GateStateBits::Create(3);
    ASSERT_NE(gates, nullptr);
    WorkArea::SetGateBits(work.area, gates);
    // The scope is released and initialised again around SetGateBits, so the checks that follow
    // run in a scope that began with the gates bound.
    scope.Init(work.area, 0);
    // This relies on Create leaving the bits set, since one clear bit is enough to close the
    // portal.
    EXPECT_TRUE(PortalGatesOpen(scope, tile, threeGates));
    gates->bits.Set(1, false);
    EXPECT_FALSE(PortalGatesOpen(scope, tile, threeGates)) << "one closed gate among three";
    gates->bits.Set(0, false);
    gates->bits.Set(2, false);
    // All three gates are closed by now, so the portal can only be open because -1 and -5 are
    // skipped.
    EXPECT_TRUE(PortalGatesOpen(scope, tile, negativeGates)) << "negative entries name no gate";
    // A regular portal's word 2 is its rectangle: never read as a gate run.
    const uint32_t regular[4] = {0, 0, 0xFFFFFFFFu, 0};
    EXPECT_TRUE(PortalGatesOpen(scope, tile, reinterpret_cast<const uint8_t*>(regular)));
    scope.Release();
    // Create and Free are paired by the test, and the scope that consulted the bits is released
    // first.
    GateStateBits::Free(gates);
}

TEST(TileDataTest, NodeForTileFollowsThePathCodeThroughTheCompactTreeAndCachesIt)
{
    const Scene scene = LargeBlock(1);
    const Built built = BuildBlock(scene);
    LoadedBlock loaded(built.bytes);
    ASSERT_NE(loaded.block, nullptr);
    HeapWorkArea work(loaded.block);
    QueryScope scope;
    scope.Init(work.area, 0);
    TileWalker walker;
    ASSERT_TRUE(TileWalker::Init(walker, scope, 64));
    // Root 1 splits into 2 (lower) and 3; each of those into two leaves.
    const uint16_t compact[8] = {0, 0x8000 | 2, 0x8000 | 4, 0x8000 | 6, 0, 0, 0, 0};
    // Bit 0x8000 marks a split and the low bits name its lower child, with the upper child in the
    // next slot. Entry 1 therefore leads to 2 or 3, entry 2 to 4 or 5, and entry 3 to 6 or 7.
    std::memcpy(walker.compact, compact, sizeof(compact));
    walker.compactCount = 8;

    // Scene tile 1 is x below 50 (lower), z above 50 (upper): two levels down.
    EXPECT_EQ(TileWalker::NodeForTile(walker, built.tileIds[1]), 5);
    // pathCount counts the steps taken, so path holds one more entry than that: the root, then the
    // node reached by each step.
    EXPECT_EQ(walker.pathCount, 2);
    EXPECT_EQ(walker.path[0], 1);
    EXPECT_EQ(walker.path[1], 2);
    EXPECT_EQ(walker.path[2], 5);
    EXPECT_EQ(TileWalker::NodeForTile(walker, built.tileIds[2]), 6);
    // Tile 2 went 1, 3, 6. With the root now pointing at 6 and 7, a fresh descent would turn to 7,
    // so an answer of 6 shows that the tree was not walked again.
    walker.compact[1] = 0x8000 | 6;
    EXPECT_EQ(TileWalker::NodeForTile(walker, built.tileIds[2]), 6) << "the same tile answers from the cache";

    // A path code of all zeros leaves the walker at the compact root.
    const uint32_t zeros[4] = {};
    TableView zeroCodes;
    zeroCodes.base = reinterpret_cast<const uint8_t*>(zeros);
    zeroCodes.count = 4;
    DataView view = work.area->view;
    view.pathCodes = &zeroCodes;
    TileWalker zeroWalker = walker;
    zeroWalker.view = &view;
    // The copy inherits the cached tile and path; clearing the cached tile forces a fresh descent
    // that reads the substituted codes.
    zeroWalker.cachedTile = -1;
    EXPECT_EQ(TileWalker::NodeForTile(zeroWalker, built.tileIds[3]), 1);
    scope.Release();
}

TEST(TileDataTest, ExpandFrameSplitsTheTopFrameIntoItsChildren)
{
    const Built built = BuildBlock(LargeBlock(1));
    LoadedBlock loaded(built.bytes);
    HeapWorkArea work(loaded.block);
    QueryScope scope;
    scope.Init(work.area, 0);
    TileWalker walker;
    ASSERT_TRUE(TileWalker::Init(walker, scope, 16));
    ASSERT_EQ(walker.depth, 1);
    ASSERT_EQ(walker.frames[0].code, 0u) << "the root splits x";
    // Frames form a stack whose top is frames[depth - 1]. Expanding both children replaces the
    // parent with two frames, and here the lower child lands on top, to be taken next.
    ASSERT_TRUE(TileWalker::ExpandFrame(walker, ChildSelect::Both, 50.0f, true));
    ASSERT_EQ(walker.depth, 2);
    const WalkFrame& lower = walker.frames[1];
    const WalkFrame& upper = walker.frames[0];
    EXPECT_EQ(lower.position, 1u);
    EXPECT_EQ(upper.position, 2u);
    EXPECT_EQ(lower.maximum[0], 50.0f);
    EXPECT_EQ(upper.minimum[0], 50.0f);
    // Each child drops the mask bit of the face lying on the split plane: bit 1, maximum x, for
    // the lower child and bit 0, minimum x, for the upper.
    EXPECT_EQ(lower.faceMask, 0x3Fu & ~2u);
    EXPECT_EQ(upper.faceMask, 0x3Fu & ~1u);
    // Selecting one child replaces the top frame, so the depth stays at 2. Position 1 becomes 2 *
    // 1 + 2 = 4, and this level splits z. The reference lower names the slot overwritten here, so
    // its checks have to come first.
    ASSERT_TRUE(TileWalker::ExpandFrame(walker, ChildSelect::Upper, 50.0f, false));
    EXPECT_EQ(walker.depth, 2);
    EXPECT_EQ(walker.frames[1].position, 4u);
    EXPECT_EQ(walker.frames[1].minimum[2], 50.0f);
    scope.Release();
}

TEST(TileDataTest, DequantiseBoxTakesEachFieldFromItsOwnHalfWord)
{
    // All six coordinates differ, so a value taken from the wrong axis or the wrong end cannot
    // match by chance.
    const WorldBox tileBox{Vector3f(-2, 1, 10), Vector3f(6, 3, 14)};
    struct Case {
        const char* field;
        uint32_t word;
        uint32_t shift;
        int axis;  // 0..2 minimum x, y, z; 3..5 maximum x, y, z
    };
    const Case cases[] = {
        {"minimum x", 0, 16, 0}, {"minimum y", 0, 0, 1}, {"minimum z", 1, 16, 2},
        {"maximum x", 1, 0, 3},  {"maximum y", 2, 16, 4}, {"maximum z", 2, 0, 5},
    };
    for (const Case& c : cases) {
        uint32_t words[3] = {0, 0, 0};
        // One field is at full scale and the rest are zero. Zero must give the tile's low edge and
        // 65535 its high edge exactly: a full minimum x yields 6, while minimum y stays at 1.
        words[c.word] = 65535u << c.shift;
        const WorldBox box = DequantiseBox(reinterpret_cast<const uint8_t*>(words), tileBox);
        const float values[6] = {box.minimum.x, box.minimum.y, box.minimum.z, box.maximum.x, box.maximum.y, box.maximum.z};
        const float lows[3] = {tileBox.minimum.x, tileBox.minimum.y, tileBox.minimum.z};
        const float highs[3] = {tileBox.maximum.x, tileBox.maximum.y, tileBox.maximum.z};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(values[i], i == c.axis ? highs[i % 3] : lows[i % 3]) << c.field << " output " << i;
    }
}

TEST(TileDataTest, SphereVsPortalTouchesTheDoorAndMissesJustBeyondIt)
{
    const Built built = BuildBlock(TwoRooms(TwoRoomsLayout::OneTileWithWindow));
    LoadedBlock loaded(built.bytes);
    ASSERT_NE(loaded.block, nullptr);
    HeapWorkArea work(loaded.block);
    const TileView tile = work.area->view.TileRecord(built.tileIds[0]);
    const uint8_t* door = CellPortals(tile, 0).records;
    // The window record follows the door's directly, because room A lists the door first and
    // records keep the cell's order.
    const uint8_t* window = door + PortalRecordSize;
    struct Case {
        const char* name;
        const uint8_t* portal;
        Vector3f centre;
        float radius;
        bool touches;
    };
    // The corner centre lies 0.5 past the door in both y and z, so the nearest point is sqrt(0.5),
    // about 0.707, away: 0.72 reaches it and 0.70 does not. The window case at exactly 0.5 shows
    // that a distance equal to the radius counts as touching.
    const Case cases[] = {
        {"door: touching its face", door, Vector3f(9, 1.5f, 5), 1.001f, true},
        {"door: a little short of its face", door, Vector3f(9, 1.5f, 5), 0.99f, false},
        // Near the door's corner (y 3, z 6) the discs leave the answer to the fan triangles.
        {"door corner: within reach of the fan", door, Vector3f(10, 3.5f, 6.5f), 0.72f, true},
        {"door corner: beyond the fan", door, Vector3f(10, 3.5f, 6.5f), 0.70f, false},
        {"door: centre inside the inner disc", door, Vector3f(10, 1.5f, 5), 0.1f, true},
        {"window: touching", window, Vector3f(3, 2, 0.5f), 0.5f, true},
        {"window: a little short", window, Vector3f(3, 2, 0.5f), 0.49f, false},
    };
    for (const Case& c : cases) {
        float nearDistance = 100.0f;
        float farDistance = 100.0f;
        EXPECT_EQ(SphereVsPortal(c.portal, tile, c.centre, c.radius, &nearDistance, &farDistance), c.touches) << c.name;
        // The distance outputs are optional, and asking for them must not change the answer.
        EXPECT_EQ(SphereVsPortal(c.portal, tile, c.centre, c.radius, nullptr, nullptr), c.touches) << c.name;
    }
    float farDistance = 100.0f;
    // A miss still writes the far distance, even with the near pointer null: the centre is 5 from
    // the plane x = 10, less the radius of 1, which leaves 4.
    EXPECT_FALSE(SphereVsPortal(door, tile, Vector3f(5, 1.5f, 5), 1.0f, nullptr, &farDistance));
    EXPECT_NEAR(farDistance, 4.0f, 1e-5f) << "the gap between sphere and door";
}

}  // namespace
