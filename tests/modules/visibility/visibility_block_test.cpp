// The data block container: header statuses and loading, the byte-order swap, placement on
// 16 bytes and release through the allocator, the load check's refusals, and the fixtures
// read back through the accessors.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/modules/visibility/support/visibility_test_support.h"

namespace {

using namespace Visibility;
using namespace VisibilityFixture;

// Loads, swaps, checks and releases data blocks, mostly by building a valid block, changing a word
// or two and seeing whether it is still accepted. Header tests look at raw bytes through
// GetBlockStatus and then at what the loader makes of them; allocator tests count what is taken
// and given back. The mutation tests feed the load check one fault at a time, next to the
// unchanged block as a control. The last test reads every fixture back through the accessors and
// compares it with the scene it came from.
struct alignas(16) AlignedCopy {
    // Room for a block under 4096 bytes, plus 16 so that it can also be copied in 4 bytes further
    // on.
    uint8_t bytes[4096 + 16];
};

TEST(VisibilityBlockTest, HeaderWordsGiveTheirStatusAndLoadAsTheTableSays)
{
    const Built native = BuildBlock(TwoRooms(TwoRoomsLayout::OneTile));
    const Built swapped = BuildBlock(TwoRooms(TwoRoomsLayout::OneTile), true);
    // The copies below go into AlignedCopy, whose size is fixed.
    ASSERT_LT(native.bytes.size(), 4096u);
    struct Case {
        const char* name;
        // Not used when otherOrder is set; that case keeps the first word of the swapped block.
        uint32_t firstWord;
        bool otherOrder;
        // The status of the bytes as given, before any loading.
        BlockStatus status;
        bool loads;
    };
    // The version is in the low bits of the first word: 0x12 is 18, 0x11 is 17 and 0x13 is 19.
    // Other versions are reported but still load; a word without the magic is refused.
    const Case cases[] = {
        {"version 18", 0xD6000012u, false, BlockStatus::Ok, true},
        {"version 17", 0xD6000011u, false, BlockStatus::VersionOlder, true},
        {"version 19", 0xD6000013u, false, BlockStatus::VersionNewer, true},
        {"other byte order", 0, true, BlockStatus::OtherByteOrder, true},
        {"no magic", 0x00000012u, false, BlockStatus::BadMagic, false},
        {"dead", DeadBlockWord, false, BlockStatus::BadMagic, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.otherOrder ? swapped.bytes : native.bytes;
        if (!c.otherOrder)
            PutWord(bytes, 0, c.firstWord);
        AlignedCopy copy;
        std::memcpy(copy.bytes, bytes.data(), bytes.size());
        // Asked on an aligned copy, since a misaligned address has a status of its own.
        EXPECT_EQ(GetBlockStatus(copy.bytes), c.status) << c.name;
        LoadedBlock loaded(bytes);
        EXPECT_EQ(loaded.block != nullptr, c.loads) << c.name;
        if (loaded.block == nullptr)
            continue;
        // Loading swaps a block of the other byte order in place, so its status turns to Ok. The
        // older and newer versions keep theirs.
        EXPECT_EQ(GetBlockStatus(loaded.block), c.otherOrder ? BlockStatus::Ok : c.status) << c.name;
        if (c.otherOrder) {
            EXPECT_EQ(ReadWord(loaded.block, 0), 0xD6000012u);
            EXPECT_EQ(std::memcmp(loaded.block, native.bytes.data(), native.bytes.size()), 0)
                << "every word, header included, reads in native order";
        }
    }
    AlignedCopy dead;
    std::memcpy(dead.bytes, native.bytes.data(), native.bytes.size());
    const uint32_t deadWord = DeadBlockWord;
    std::memcpy(dead.bytes, &deadWord, 4);
    // A dead block must not report the size that its header still holds.
    EXPECT_EQ(GetBlockSizeOrZero(dead.bytes), 0u);
    EXPECT_EQ(GetBlockStatus(nullptr), BlockStatus::NullBlock);
    AlignedCopy shifted;
    // The header is valid and the buffer is aligned to 16, so only the shift by 4 can account for
    // the status.
    std::memcpy(shifted.bytes + 4, native.bytes.data(), native.bytes.size());
    EXPECT_EQ(GetBlockStatus(shifted.bytes + 4), BlockStatus::Misaligned);
}

// Covers where the block lands and what is freed. The loader has to round the address up itself,
// and release has to find the allocator's own pointer again from the rounded one.
TEST(VisibilityBlockTest, BlocksLandOn16BytesAndGoBackToTheAllocatorThatGaveThem)
{
    const Built built = BuildBlock(TwoRooms(TwoRoomsLayout::TwoTiles));
    // One shift per round, so the pointers handed out lie 0, 4, 8 and 12 bytes off a 16-byte
    // boundary.
    ShiftingAllocator allocator({0, 4, 8, 12});
    for (int i = 0; i < 4; ++i) {
        uint8_t* block = LoadVisibilityBlockFromMemory(built.bytes.data(), built.bytes.size(), &allocator);
        ASSERT_NE(block, nullptr) << "shift " << allocator.shifts[i];
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        EXPECT_EQ(allocator.lastFlags, 0u);
        EXPECT_EQ(GetBlockStatus(block), BlockStatus::Ok);
        ReleaseVisibilityBlock(block, &allocator);
        EXPECT_EQ(allocator.unknownFrees, 0) << "release hands back the very pointer it was given";
    }
    // Nothing is left over after four rounds of load and release.
    EXPECT_TRUE(allocator.outstanding.empty());
    // Releasing null does nothing: the count stays at one free for each of the four rounds.
    ReleaseVisibilityBlock(nullptr, &allocator);
    EXPECT_EQ(allocator.frees, 4);
}

// Each block below makes the load fail at a different stage. What was allocated by then must have
// been freed, through the same allocator and with the pointer it gave.
TEST(VisibilityBlockTest, EveryFailurePathFreesThroughTheAllocatorThatAllocated)
{
    const Built built = BuildBlock(TwoRooms(TwoRoomsLayout::OneTile));
    {
        // The size word exceeds the bytes given: refused before anything is allocated.
        ShiftingAllocator allocator({4});
        EXPECT_EQ(LoadVisibilityBlockFromMemory(built.bytes.data(), built.bytes.size() - 4, &allocator), nullptr);
        EXPECT_EQ(allocator.allocations, 0);
    }
    {
        // A reader that runs dry: the body read comes up short.
        ShiftingAllocator allocator({8});
        // The header can be read in full, so the loader trusts its size word and allocates; only
        // then does the body turn out 4 bytes short.
        MemoryBlockReader reader(built.bytes.data(), built.bytes.size() - 4);
        EXPECT_EQ(LoadVisibilityBlock(reader, &allocator), nullptr);
        EXPECT_EQ(allocator.allocations, 1);
        EXPECT_TRUE(allocator.outstanding.empty());
        EXPECT_EQ(allocator.unknownFrees, 0);
    }
    {
        // A corrupt body fails the load check after the copy.
        std::vector<uint8_t> bytes = built.bytes;
        // The table now starts 8 bytes before the end, where not even one 24-byte box fits.
        PutWord(bytes, BlockField::ObjectBoxes, static_cast<uint32_t>(bytes.size()) - 8);
        ShiftingAllocator allocator({12});
        EXPECT_EQ(LoadVisibilityBlockFromMemory(bytes.data(), bytes.size(), &allocator), nullptr);
        EXPECT_EQ(allocator.allocations, 1);
        EXPECT_TRUE(allocator.outstanding.empty());
        EXPECT_EQ(allocator.unknownFrees, 0);
    }
    {
        ShiftingAllocator allocator({0});
        // The allocator itself gives nothing, which must come back as null and not as a crash.
        allocator.refuse = true;
        EXPECT_EQ(LoadVisibilityBlockFromMemory(built.bytes.data(), built.bytes.size(), &allocator), nullptr);
    }
    // A header alone: too short.
    EXPECT_EQ(LoadVisibilityBlockFromMemory(built.bytes.data(), 8, nullptr), nullptr);
}

TEST(VisibilityBlockTest, SizeWordsThatCannotHoldTheHeaderAreRefused)
{
    const Built built = BuildBlock(TwoRooms(TwoRoomsLayout::OneTile));
    // 0 and 11 are below even the 12-byte header. 100 and 163 would hold that, but this version's
    // header needs more.
    for (const uint32_t size : {0u, 11u, 100u, 163u}) {
        std::vector<uint8_t> bytes = built.bytes;
        PutWord(bytes, BlockField::Size, size);
        ShiftingAllocator allocator({0});
        EXPECT_EQ(LoadVisibilityBlockFromMemory(bytes.data(), bytes.size(), &allocator), nullptr) << size;
        // The size word is judged before any memory is asked for.
        EXPECT_EQ(allocator.allocations, 0) << size;
        // The same bytes through the reader, which must refuse them just as early.
        MemoryBlockReader reader(bytes.data(), bytes.size());
        EXPECT_EQ(LoadVisibilityBlock(reader, &allocator), nullptr) << size;
        EXPECT_EQ(allocator.allocations, 0) << size;
    }
    // Other versions only need the 12-byte header.
    std::vector<uint8_t> header(built.bytes.begin(), built.bytes.begin() + 12);
    // With the version 17 word, a block of exactly 12 bytes is accepted.
    PutWord(header, 0, 0xD6000011u);
    PutWord(header, BlockField::Size, 12);
    LoadedBlock old(header);
    EXPECT_NE(old.block, nullptr);
}

// One mutation of a valid block per table the load check covers.
TEST(VisibilityBlockTest, TheLoadCheckRefusesTablesAndIndicesThatLeaveTheBlock)
{
    // The distance, direction and BSP tables are optional, so these scenes switch them on to give
    // the mutations something to break.
    Scene distanceScene = TwoRooms(TwoRoomsLayout::OneTile);
    distanceScene.distanceTables = true;
    distanceScene.directionBits = true;
    Scene bspScene = TwoRooms(TwoRoomsLayout::OneTile);
    bspScene.tiles[0].bspLeaf = true;
    const Built oneTile = BuildBlock(TwoRooms(TwoRoomsLayout::OneTile));
    const Built twoTiles = BuildBlock(TwoRooms(TwoRoomsLayout::TwoTiles));
    const Built distances = BuildBlock(distanceScene);
    const Built bsp = BuildBlock(bspScene);
    // The control: every fixture loads unchanged, so a refusal further down is due to the mutation
    // alone.
    for (const Built* built : {&oneTile, &twoTiles, &distances, &bsp}) {
        LoadedBlock loaded(built->bytes);
        EXPECT_NE(loaded.block, nullptr) << "the unmutated fixture loads";
    }
    // Tile offsets count from the start of the block, while the offsets inside a tile record count
    // from that record. This is why tile is added to the word read for the cells.
    const uint32_t tile = oneTile.tileOffsets[0];
    const uint32_t cells = tile + GetWord(oneTile.bytes, tile + TileField::Cells);
    // The indices are tile, cell and portal; the result is the byte offset of the portal record in
    // the block.
    const uint32_t doorA = oneTile.portalOffsets[0][0][0];
    // The bit pattern of a float NaN.
    const uint32_t nan = 0x7FC00000u;
    // Replaces the one 32-bit word at offset in a copy of the named fixture.
    struct Mutation {
        const char* name;
        const Built* built;
        uint64_t offset;
        uint32_t value;
    };
    const uint32_t size = static_cast<uint32_t>(oneTile.bytes.size());
    // Where a word packs several fields, the old value is read and only the tested field changes.
    // A portal's target cell is in the upper half of its word, so 2u << 16 names cell 2 in a tile
    // that has cells 0 and 1; the axis is in the top two bits, so 3u << 30 makes it 3. Offsets
    // near the end leave too little room: size - 24 holds one 24-byte box, but the fixture has at
    // least four objects.
    const Mutation mutations[] = {
        {"object boxes past the end", &oneTile, BlockField::ObjectBoxes, size - 24},
        {"objects without their boxes", &oneTile, BlockField::ObjectBoxes, 0},
        {"gates without their user ids", &oneTile, BlockField::GateUserIds, 0},
        {"object user ids at an odd offset", &oneTile, BlockField::ObjectUserIds, 166},
        {"range records past the end", &oneTile, BlockField::ObjectRanges, size - 64},
        {"gate user ids past the end", &oneTile, BlockField::GateUserIds, size},
        {"tile offset past the end", &oneTile, GetWord(oneTile.bytes, BlockField::TileOffsets), size - 100},
        {"tile tree codes past the end", &oneTile, BlockField::TileTreeCodes, size},
        {"inner nodes that do not fit the node count", &oneTile,
         GetWord(oneTile.bytes, BlockField::TileTreeCodes), 0},
        {"path code width above 32", &oneTile, BlockField::PathCodeWidth, 33},
        {"tile range table that ends short of the cell count", &oneTile,
         GetWord(oneTile.bytes, BlockField::TileRangeTable) + 4, 1},
        {"non-finite data bounds", &oneTile, BlockField::BoundsMaximum, nan},
        {"non-finite tile box", &oneTile, tile + TileField::BoxMinimum, nan},
        {"non-finite portal expansion", &oneTile, tile + TileField::PortalExpansion, nan},
        {"more cells than the cell map holds", &oneTile, tile + TileField::CellCount, 2048},
        {"an object run naming an object beyond the count", &oneTile, BlockField::ObjectCount, 3},
        {"a visible cell beyond the cell count", &oneTile, BlockField::CellCount, 1},
        {"a cell's portal range past the end", &oneTile, cells + 4, 0x100000},
        {"an object run index beyond the run count", &oneTile, cells + 8, 40},
        {"a portal's target cell beyond the target's cells", &oneTile, doorA + 4,
         (GetWord(oneTile.bytes, doorA + 4) & 0xFFFFu) | (2u << 16)},
        {"a portal's target tile beyond the tile ids", &oneTile, doorA, GetWord(oneTile.bytes, doorA) | 5u},
        {"a portal on axis 3", &oneTile, doorA, GetWord(oneTile.bytes, doorA) | (3u << 30)},
        {"a gate beyond the gate count", &oneTile, BlockField::GateCount, 0},
        {"a gated shape past the box table's end", &oneTile, doorA + 12, 7u | (0xFFFFFu << 12)},
        {"a gate run past the end", &oneTile, doorA + 8, 1u | (0xFFFFFu << 12)},
        {"a leaf code naming a cell beyond the count", &oneTile, tile + TileField::CellCount, 1},
        {"a path code that leads to another node", &twoTiles, GetWord(twoTiles.bytes, BlockField::PathCodes),
         GetWord(twoTiles.bytes, GetWord(twoTiles.bytes, BlockField::PathCodes)) ^ 0x8u},
        {"a BSP node table past the end", &bsp, bsp.tileOffsets[0] + TileField::BspNodes, size * 4},
        {"a distance record reaching past the end", &distances,
         distances.tileOffsets[0] + GetWord(distances.bytes, distances.tileOffsets[0] + TileField::DistanceRecords),
         0x7FFFFFF0u},
        {"a distance palette base reaching past the end", &distances,
         distances.tileOffsets[0] + GetWord(distances.bytes, distances.tileOffsets[0] + TileField::DistanceRecords) + 4,
         0x1000000u},
        {"direction bits past the end", &distances, distances.tileOffsets[0] + TileField::DirectionBits,
         static_cast<uint32_t>(distances.bytes.size()) - distances.tileOffsets[0] - 8},
    };
    for (const Mutation& m : mutations) {
        // A fresh copy for each row, so that faults do not add up.
        std::vector<uint8_t> bytes = m.built->bytes;
        PutWord(bytes, m.offset, m.value);
        ShiftingAllocator allocator({4});
        EXPECT_EQ(LoadVisibilityBlockFromMemory(bytes.data(), bytes.size(), &allocator), nullptr) << m.name;
        // The load check runs on the allocated copy, so a refusal must also give that copy back.
        EXPECT_TRUE(allocator.outstanding.empty()) << m.name;
        // Runs the check directly on the unchanged bytes, which must still pass.
        EXPECT_TRUE(CheckVisibilityBlock(m.built->bytes.data(), m.built->bytes.size())) << m.name;
    }
}

// Without a tile range table nothing else ties the block's cell count to its tiles, and every
// context reserves a cell list of that count: a count the block has no room for is refused.
TEST(VisibilityBlockTest, TheLoadCheckRefusesACellCountTheBlockHasNoRecordsFor)
{
    std::vector<uint8_t> bytes = BuildBlock(TwoRooms(TwoRoomsLayout::OneTile)).bytes;
    // An offset of 0 means that the block has no such table, which is valid by itself, as the next
    // line confirms.
    PutWord(bytes, BlockField::TileRangeTable, 0);
    ASSERT_TRUE(CheckVisibilityBlock(bytes.data(), bytes.size()));
    // The division rounds down, so roomFor + 1 records need more bytes than the whole block has.
    const uint32_t roomFor = static_cast<uint32_t>(bytes.size() / CellRecordSize);
    // One count just over the limit, and one so large that a size computed from it in 32 bits
    // would overflow.
    for (const uint32_t count : {roomFor + 1, 0x7FFFFFFFu}) {
        PutWord(bytes, BlockField::CellCount, count);
        EXPECT_FALSE(CheckVisibilityBlock(bytes.data(), bytes.size())) << count;
    }
}

// Records that several places name are checked once, and runs without length bits need no
// walk, however many there are: the check's cost follows the block's size. Sharing must not
// let a fault through.
TEST(VisibilityBlockTest, TheLoadCheckRefusesAFaultInASharedRecordAndTakesEmptyRunsWithoutAWalk)
{
    const Built oneTile = BuildBlock(TwoRooms(TwoRoomsLayout::OneTile));
    const Built twoTiles = BuildBlock(TwoRooms(TwoRoomsLayout::TwoTiles));
    const Built window = BuildBlock(TwoRooms(TwoRoomsLayout::OneTileWithWindow));
    const uint32_t tile = oneTile.tileOffsets[0];
    const uint32_t widths = GetWord(oneTile.bytes, tile + TileField::RunWidths);
    const uint32_t nan = 0x7FC00000u;

    // Both leaves of the two-tile tree name the first tile's record.
    const uint32_t tileTable = GetWord(twoTiles.bytes, BlockField::TileOffsets);
    std::vector<std::pair<uint64_t, uint32_t>> oneRecordTwice;
    // The node count is in the bits above the low five. Table words of 0 are nodes without a tile
    // record, so only the leaves get a patch.
    for (uint32_t node = 0; node < GetWord(twoTiles.bytes, BlockField::TileTreeSize) >> 5; ++node)
        if (GetWord(twoTiles.bytes, tileTable + node * 4) != 0)
            oneRecordTwice.push_back({tileTable + node * 4, twoTiles.tileOffsets[0]});
    // A two-tile tree has two leaves; any other number would mean that the patches miss their
    // target.
    ASSERT_EQ(oneRecordTwice.size(), 2u);
    // Takes the patch list by value and returns it with one more entry, so the list without the
    // fault stays usable for the case that must load.
    auto withFault = [](std::vector<std::pair<uint64_t, uint32_t>> patches, uint64_t offset, uint32_t value) {
        patches.push_back({offset, value});
        return patches;
    };

    // Room A's cell has the window and the door, room B's cell its door: B's range is widened
    // to start at A's second portal, over a stretch A's range has already covered.
    const uint32_t windowTile = window.tileOffsets[0];
    const uint32_t portals = windowTile + GetWord(window.bytes, windowTile + TileField::Portals);
    const uint32_t cells = windowTile + GetWord(window.bytes, windowTile + TileField::Cells);
    // Byte offsets of the portal records, by cell and then by portal.
    const auto& cellPortals = window.portalOffsets[0];
    ASSERT_EQ(cellPortals.size(), 2u);
    ASSERT_EQ(cellPortals[0].size(), 2u);
    ASSERT_EQ(cellPortals[1].size(), 1u);
    // Cells name their portals by index, so the byte offsets are turned into positions in the
    // portal table.
    const uint32_t secondOfA = (cellPortals[0][1] - portals) / PortalRecordSize;
    const uint32_t doorOfB = (cellPortals[1][0] - portals) / PortalRecordSize;
    // Keeps the count computed below from wrapping: B's door has to come after A's second portal.
    ASSERT_GT(doorOfB, secondOfA);
    // The first two words of a cell record are its first portal and its portal count. With A's
    // second portal at index 1 and B's door at index 2, B's range starts at 1 and has 2 - 1 + 1 =
    // 2 portals.
    const std::vector<std::pair<uint64_t, uint32_t>> overlapping = {
        {cells + CellRecordSize, secondOfA}, {cells + CellRecordSize + 4, doorOfB - secondOfA + 1}};

    struct Case {
        const char* name;
        const Built* built;
        // Pairs of byte offset and new word, applied in order.
        std::vector<std::pair<uint64_t, uint32_t>> patches;
        bool loads;
    };
    // The low ten bits of the widths word hold the start and length widths. With both at 0 a run
    // takes no bits, so even 0xFFFFFFFF runs fit; with one start bit each they would need about
    // 512 MiB. The other rows come in pairs: sharing alone loads, and the same sharing with one
    // fault is refused.
    const Case cases[] = {
        {"four billion object runs without start or length bits", &oneTile,
         {{tile + TileField::RunWidths, widths & ~0x3FFu}, {tile + TileField::ObjectRunCount, 0xFFFFFFFFu}}, true},
        {"four billion object runs of start bits only, past the stream's end", &oneTile,
         {{tile + TileField::RunWidths, (widths & ~0x3FFu) | 1u}, {tile + TileField::ObjectRunCount, 0xFFFFFFFFu}},
         false},
        {"one tile record named by two tree leaves", &twoTiles, oneRecordTwice, true},
        {"one tile record named by two tree leaves, with a non-finite box", &twoTiles,
         withFault(oneRecordTwice, twoTiles.tileOffsets[0] + TileField::BoxMinimum, nan), false},
        {"portal ranges of two cells overlapping", &window, overlapping, true},
        {"portal ranges of two cells overlapping, the second's last portal on axis 3", &window,
         withFault(overlapping, cellPortals[1][0], GetWord(window.bytes, cellPortals[1][0]) | (3u << 30)), false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.built->bytes;
        for (const auto& [offset, value] : c.patches)
            PutWord(bytes, offset, value);
        // The check and the full load must give the same answer.
        EXPECT_EQ(CheckVisibilityBlock(bytes.data(), bytes.size()), c.loads) << c.name;
        LoadedBlock loaded(bytes);
        EXPECT_EQ(loaded.block != nullptr, c.loads) << c.name;
    }
}

// Follows each scene through building and loading and reads it back. Object boxes must match
// exactly, while cell boxes and portal rectangles may be off by the step they are stored with.
TEST(VisibilityBlockTest, EveryFixtureReadsBackWhatItWasBuiltFrom)
{
    Scene bspScene = TwoRooms(TwoRoomsLayout::OneTile);
    bspScene.tiles[0].bspLeaf = true;
    Scene ranged = TwoRooms(TwoRoomsLayout::OneTileWithWindow);
    ranged.rangeRecords = true;
    // Covers one tile, two tiles, range records with a window, a BSP leaf and a block with many
    // tiles.
    const Scene scenes[] = {TwoRooms(TwoRoomsLayout::OneTile), TwoRooms(TwoRoomsLayout::TwoTiles), ranged, bspScene,
                            LargeBlock(100)};
    for (const Scene& scene : scenes) {
        const Built built = BuildBlock(scene);
        const Built swapped = BuildBlock(scene, true);
        LoadedBlock loaded(built.bytes);
        LoadedBlock loadedSwapped(swapped.bytes);
        ASSERT_NE(loaded.block, nullptr);
        ASSERT_NE(loadedSwapped.block, nullptr);
        // Once loaded, the two byte orders must not differ in a single byte, so only one of them
        // is read from here on.
        EXPECT_EQ(std::memcmp(loaded.block, loadedSwapped.block, built.bytes.size()), 0);
        const uint8_t* block = loaded.block;
        ASSERT_EQ(BlockObjectCount(block), static_cast<int32_t>(scene.objects.size()));
        // Guards against a fixture that has shrunk, which would let the loops below pass with
        // little to compare.
        ASSERT_GE(scene.objects.size(), scene.tiles.size() > 2 ? 10000u : 4u);
        const uint8_t* boxes = TableAt(block, BlockField::ObjectBoxes);
        for (size_t o = 0; o < scene.objects.size(); ++o) {
            EXPECT_EQ(BlockObjectUserId(block, static_cast<int32_t>(o)), scene.objects[o].userId);
            for (uint32_t a = 0; a < 3; ++a) {
                // A box is six floats in 24 bytes, the minimum at 0 and the maximum at 12. They
                // are stored unrounded, so equality is exact.
                ASSERT_EQ(ReadFloat(boxes, o * 24 + 4 * a), AxisOf(scene.objects[o].box.minimum, a));
                ASSERT_EQ(ReadFloat(boxes, o * 24 + 12 + 4 * a), AxisOf(scene.objects[o].box.maximum, a));
            }
        }
        for (size_t g = 0; g < scene.gateUserIds.size(); ++g)
            EXPECT_EQ(BlockGateUserId(block, static_cast<int32_t>(g)), scene.gateUserIds[g]);
        HeapWorkArea work(block);
        for (size_t t = 0; t < scene.tiles.size(); ++t) {
            // Looked up by tree position, which is why the scene index goes through tileIds.
            const TileView tile = work.area->view.TileRecord(built.tileIds[t]);
            ASSERT_EQ(tile.missing, 0);
            const WorldBox tileBox = TileBox(tile.record);
            // Cell boxes and portal rectangles are stored as 16-bit fractions of the tile box. One
            // step is the tile's extent divided by 65535, so about 0.0003 for a tile 20 units
            // long.
            const float quantum = 1.0f / 65535.0f;
            for (size_t c = 0; c < scene.tiles[t].cells.size(); ++c) {
                const Cell& cell = scene.tiles[t].cells[c];
                // The centre is clear of the cell's faces, so no split plane on a face can decide
                // which cell is found.
                const Vector3f centre((cell.box.minimum.x + cell.box.maximum.x) / 2,
                                      (cell.box.minimum.y + cell.box.maximum.y) / 2,
                                      (cell.box.minimum.z + cell.box.maximum.z) / 2);
                EXPECT_EQ(TileData::LocateCell(tile.record, CellTreeLeafForPoint(tile.record, centre), centre),
                          static_cast<int32_t>(c));
                // The quantised box starts 24 bytes into the cell record and only has meaning
                // relative to its tile's box.
                const WorldBox box = DequantiseBox(TileData::CellRecord(tile.record, static_cast<uint32_t>(c)) + 24, tileBox);
                for (uint32_t a = 0; a < 3; ++a) {
                    const float extent = AxisOf(tileBox.maximum, a) - AxisOf(tileBox.minimum, a);
                    EXPECT_NEAR(AxisOf(box.minimum, a), AxisOf(cell.box.minimum, a), extent * quantum);
                    EXPECT_NEAR(AxisOf(box.maximum, a), AxisOf(cell.box.maximum, a), extent * quantum);
                }
                const RecordRange portals = CellPortals(tile, static_cast<uint32_t>(c));
                // Checked before the loop, because the records are then matched to the scene's
                // portals by index.
                ASSERT_EQ(portals.count, cell.portals.size());
                for (size_t p = 0; p < cell.portals.size(); ++p) {
                    const Portal& given = cell.portals[p];
                    const uint8_t* record = portals.records + p * PortalRecordSize;
                    // Only plain portals are compared by rectangle; those that are gated or list
                    // gates count towards the total above and no more.
                    if (given.gated || !given.gates.empty())
                        continue;
                    const WorldBox rect = PortalRectangle(record, tileBox);
                    // The other two axes follow the portal's own in cyclic order: for axis 2, next
                    // is 0 and third is 1.
                    const uint32_t next = (given.axis + 1) % 3, third = (given.axis + 2) % 3;
                    // Each axis has its own extent and so its own step.
                    auto tolerance = [&](uint32_t a) {
                        return (AxisOf(tileBox.maximum, a) - AxisOf(tileBox.minimum, a)) * quantum;
                    };
                    // Along its own axis the rectangle lies at the portal's plane, so the minimum
                    // is compared with that.
                    EXPECT_NEAR(AxisOf(rect.minimum, given.axis), given.plane, tolerance(given.axis));
                    EXPECT_NEAR(AxisOf(rect.minimum, next), given.nextMinimum, tolerance(next));
                    EXPECT_NEAR(AxisOf(rect.maximum, next), given.nextMaximum, tolerance(next));
                    EXPECT_NEAR(AxisOf(rect.minimum, third), given.thirdMinimum, tolerance(third));
                    EXPECT_NEAR(AxisOf(rect.maximum, third), given.thirdMaximum, tolerance(third));
                }
            }
        }
    }
}

}  // namespace
