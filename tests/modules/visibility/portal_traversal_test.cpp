// The portal traversal with object culling, run straight on a work area: the two rooms with
// the gated door, their depth images, the window out of the data, and the traversal's
// bookkeeping counters.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "modules/visibility/portal_traversal.h"
#include "modules/visibility/tile_walks.h"
#include "tests/modules/visibility/support/visibility_test_support.h"

namespace {

using namespace Visibility;
using namespace VisibilityFixture;

constexpr int32_t ObjectT = 0;
constexpr int32_t ObjectD = 1;
constexpr int32_t ObjectW = 2;

// Depth of a cell whose far wall lies distance ahead of a camera with near 0.1 and far 50.
float WallDepth(float distance) { return 50.0f / 49.9f * (1.0f - 0.1f / distance); }

struct QueryRig {
    Built built;
    LoadedBlock loaded;
    HeapWorkArea work;
    uint32_t gateWord = 0xFFFFFFFFu;
    GateStateBits gates;
    RecordingSink sink;
    std::vector<int32_t> objectData, cellData;
    IndexList objects, cells;
    std::unique_ptr<uint8_t[]> bufferMemory{new uint8_t[OcclusionBufferAllocation]};
    OcclusionBuffer* buffer = nullptr;
    std::vector<int32_t> statistics;
    int32_t result = -1;
    const TraversalOptions* options = nullptr;
    int32_t poolCapacity = EntryPoolCapacity;

    explicit QueryRig(const Scene& scene) : built(BuildBlock(scene)), loaded(built.bytes), work(loaded.block)
    {
        gates.bits.words = &gateWord;
        gates.gateCount = 1;
        WorkArea::SetGateBits(work.area, &gates);
        WorkArea::SetDebugSink(work.area, &sink);
    }

    void Run(const CameraDesc& camera, bool depth = true, int32_t flags = QueryFlag::ReportStatistics,
             int32_t objectCapacity = 16)
    {
        QueryScope scope;
        scope.Init(work.area, flags);
        QueryView view;
        view.Init(camera, 0.0f, 0, 1, 0);
        objectData.assign(size_t(objectCapacity), -1);
        cellData.assign(16, -1);
        objects = IndexList{objectData.data(), objectCapacity, 0, 0};
        cells = IndexList{cellData.data(), 16, 0, 0};
        VisibilityContext context;
        context.objectList = &objects;
        context.cellList = &cells;
        buffer = OcclusionBuffer::InitInPlace(bufferMemory.get());
        context.outputBuffer = buffer;
        ResultWriter writer;
        writer.Init(scope, context, view, depth);
        PortalTraversal* traversal =
            PortalTraversal::Construct(scope, view, 0.0f, options, poolCapacity, TileWalkerCapacity);
        ASSERT_NE(traversal, nullptr);
        const float none[3] = {1, 1, 1}, below[3] = {0, 0, 0};
        result = traversal->Run(writer, (flags & QueryFlag::NearPlaneMode) != 0, true, none, below);
        statistics.assign(scope.statistics, scope.statistics + StatisticCount);
        PortalTraversal::Release(scope, traversal);
        writer.Finish();
        result = scope.result;
        sink.statistics.clear();
        scope.Release();
    }

    // Objects in the order they were listed: a tile's cells retire last processed first.
    std::vector<int32_t> Objects() const { return {objects.data, objects.data + objects.StoredCount()}; }
    std::vector<int32_t> SortedObjects() const
    {
        std::vector<int32_t> ids = Objects();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::vector<int32_t> Cells() const
    {
        std::vector<int32_t> ids(cells.data, cells.data + cells.StoredCount());
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    float Depth(int32_t x, int32_t y) const { return buffer->depth[DepthIndex(x, y)]; }
    int32_t Statistic(Visibility::Statistic s) const { return statistics[static_cast<int32_t>(s)]; }
};

const Vector3f Eye(2, 1.5f, 5);
const Vector3f AlongX(1, 0, 0);

TEST(PortalTraversalTest, TheOpenDoorShowsRoomBAndTheClosedOneHidesIt)
{
    struct Case {
        TwoRoomsLayout layout;
        bool open;
        std::vector<int32_t> objects, cells;
    } cases[] = {
        {TwoRoomsLayout::OneTile, true, {ObjectT, ObjectD}, {0, 1}},
        {TwoRoomsLayout::OneTile, false, {ObjectT}, {0}},
        {TwoRoomsLayout::TwoTiles, true, {ObjectT, ObjectD}, {0, 1}},
        {TwoRoomsLayout::TwoTiles, false, {ObjectT}, {0}},
    };
    for (const Case& c : cases) {
        QueryRig rig(DoorScene(c.layout));
        rig.gateWord = c.open ? 0xFFFFFFFFu : 0xFFFFFFFEu;
        rig.Run(LookingCamera(Eye, AlongX));
        const int layout = static_cast<int>(c.layout);
        ASSERT_EQ(rig.result, 0) << layout << c.open;
        EXPECT_EQ(rig.SortedObjects(), c.objects) << layout << c.open;
        EXPECT_EQ(rig.Cells(), c.cells) << layout << c.open;

        // The door spans pixels 25..38 across and 22..42 down; room A's far wall is 8 ahead,
        // room B's 18.
        const float roomA = WallDepth(8.0f), roomB = WallDepth(18.0f);
        EXPECT_NEAR(rig.Depth(32, 32), c.open ? roomB : roomA, 1e-5f) << layout;
        EXPECT_NEAR(rig.Depth(28, 24), c.open ? roomB : roomA, 1e-5f) << layout;
        for (const auto& away : {std::pair{5, 5}, std::pair{60, 32}, std::pair{32, 60}, std::pair{20, 32}})
            EXPECT_NEAR(rig.Depth(away.first, away.second), roomA, 1e-5f) << layout << " " << away.first;
        EXPECT_NEAR(rig.buffer->farDepth, c.open ? roomB : roomA, 1e-5f);
    }
}

TEST(PortalTraversalTest, DiagnosticsNeverChangeTheResult)
{
    QueryRig plain(DoorScene(TwoRoomsLayout::TwoTiles));
    plain.Run(LookingCamera(Eye, AlongX), true, 0);
    QueryRig drawn(DoorScene(TwoRoomsLayout::TwoTiles));
    drawn.Run(LookingCamera(Eye, AlongX), true,
              QueryFlag::ReportStatistics | QueryFlag::DrawStartCells | QueryFlag::DrawPortals | QueryFlag::DrawObjects);
    EXPECT_EQ(plain.Objects(), drawn.Objects());
    EXPECT_EQ(plain.Cells(), drawn.Cells());
    EXPECT_EQ(0, std::memcmp(plain.buffer->depth, drawn.buffer->depth, sizeof(float) * DepthBufferPixels));
    EXPECT_GT(drawn.sink.boxes, 0);
    EXPECT_EQ(plain.sink.boxes, 0);
}

TEST(PortalTraversalTest, TheWindowOutOfTheDataCountsOnlyWithADepthBuffer)
{
    // Looking along -z from inside room A, the window on z = 0 (x 2 to 4, y 1 to 3) is ahead.
    const CameraDesc camera = LookingCamera(Vector3f(3, 2, 6), Vector3f(0, 0, -1));
    QueryRig withDepth(DoorScene(TwoRoomsLayout::OneTileWithWindow));
    withDepth.Run(camera, true);
    QueryRig without(DoorScene(TwoRoomsLayout::OneTileWithWindow));
    without.Run(camera, false);
    ASSERT_EQ(withDepth.result, 0);
    ASSERT_EQ(without.result, 0);
    EXPECT_EQ(withDepth.Objects(), without.Objects());
    EXPECT_EQ(withDepth.Cells(), without.Cells());
    EXPECT_EQ(withDepth.Depth(32, 32), 1.0f);
    EXPECT_NEAR(withDepth.Depth(2, 2), WallDepth(6.0f), 1e-5f);
    // The window's portal grew the outside entry only when depth was asked for (-1: never counted).
    EXPECT_EQ(withDepth.Statistic(Statistic::PortalsLeftTile), 1);
    EXPECT_EQ(without.Statistic(Statistic::PortalsLeftTile), -1);
}

TEST(PortalTraversalTest, ACameraWithinThePlaneToleranceOfARegularDoorPassesItsWholeRectangle)
{
    // On the door's plane and inside its rectangle, looking along +z: the door's face cannot
    // be projected, so room B receives A's whole coverage and its depth fills the view.
    QueryRig rig(DoorScene(TwoRoomsLayout::OneTile, false));
    rig.Run(LookingCamera(Vector3f(10, 1.5f, 5), Vector3f(0, 0, 1)));
    ASSERT_EQ(rig.result, 0);
    EXPECT_EQ(rig.Cells(), (std::vector<int32_t>{0, 1}));
    // B is the upper cell at x = 10, so the start cell is B and A gets B's coverage.
    for (const auto& pixel : {std::pair{1, 1}, std::pair{32, 32}, std::pair{62, 62}})
        EXPECT_GT(rig.Depth(pixel.first, pixel.second), 0.0f);
}

TEST(PortalTraversalTest, ACameraInsideTheGrownGatedDoorPassesItsWholeRectangle)
{
    // The door's box [10, 10] x [0, 3] x [4, 6] grown by the tile's expansion of 0.5 holds the
    // camera, which stands in room B looking along +z: room A, beside and behind it, is
    // reached through the whole rectangle.
    Scene scene = DoorScene(TwoRoomsLayout::OneTile);
    scene.tiles[0].portalExpansion = 0.5f;
    QueryRig rig(scene);
    rig.Run(LookingCamera(Vector3f(10.3f, 1.5f, 5), Vector3f(0, 0, 1)));
    ASSERT_EQ(rig.result, 0);
    EXPECT_EQ(rig.Cells(), (std::vector<int32_t>{0, 1}));
    rig.gateWord = 0;
    rig.Run(LookingCamera(Vector3f(10.3f, 1.5f, 5), Vector3f(0, 0, 1)));
    EXPECT_EQ(rig.Cells(), (std::vector<int32_t>{1}));
}

TEST(PortalTraversalTest, MoreVisibleObjectsThanTheListHoldsEndsWithTwo)
{
    // Room A's tile retires before room B's, so t is listed first.
    QueryRig rig(DoorScene(TwoRoomsLayout::TwoTiles));
    rig.Run(LookingCamera(Eye, AlongX), true, QueryFlag::ReportStatistics, 1);
    EXPECT_EQ(rig.result, 2);
    EXPECT_EQ(rig.objects.count, 2);
    EXPECT_EQ(rig.objectData[0], ObjectT);
}

// Room A with doors to B (x = 10) and to C (z = 10), and C with a door to B. B's first portal
// leads out of the data, so the front-to-back check of B stops before it sees C.
Scene ThreeRooms(bool secondPathOpen)
{
    Scene scene;
    scene.bounds = {Vector3f(0, 0, 0), Vector3f(20, 4, 20)};
    const Box a{Vector3f(0, 0, 0), Vector3f(10, 4, 10)};
    const Box b{Vector3f(10, 0, 0), Vector3f(20, 4, 20)};
    const Box c{Vector3f(0, 0, 10), Vector3f(10, 4, 20)};
    scene.objects = {
        {{Vector3f(15, 0, 7), Vector3f(16, 1, 8)}, 1},           // B, seen through A's door
        {{Vector3f(13.5f, 0, 16.5f), Vector3f(14.5f, 2, 17.5f)}, 2},  // B, seen only through C
    };
    auto door = [](uint32_t axis, float plane, float n0, float n1, float t0, float t1, int32_t target, bool negative) {
        Portal p;
        p.axis = axis;
        p.plane = plane;
        p.nextMinimum = n0, p.nextMaximum = n1, p.thirdMinimum = t0, p.thirdMaximum = t1;
        p.targetCell = target;
        p.negativeSide = negative;
        return p;
    };
    // Axis x: next y, third z. Axis z: next x, third y.
    Cell cellA{a, {}, {}, {door(0, 10, 0, 3, 6, 8, 1, true), door(2, 10, 6, 8, 0, 3, 2, true)}};
    Portal window = door(0, 20, 1, 3, 6, 8, 0, true);
    window.outside = true;
    Cell cellB{b, {0, 1}, {}, {window, door(0, 10, 0, 3, 6, 8, 0, false)}};
    Cell cellC{c, {}, {}, {door(2, 10, 6, 8, 0, 3, 0, false)}};
    if (secondPathOpen) {
        cellB.portals.push_back(door(0, 10, 0, 3, 12, 14, 2, false));
        cellC.portals.push_back(door(0, 10, 0, 3, 12, 14, 1, true));
    }
    scene.tiles.push_back(Tile{scene.bounds, {cellA, cellB, cellC}, 0.0f, false});
    return scene;
}

TEST(PortalTraversalTest, NewCoverageForAProcessedEntryRequeuesItAndNoNewCoverageDoesNot)
{
    const CameraDesc camera = LookingCamera(Vector3f(2, 2, 5), Vector3f(1, 0, 1), 100.0f);
    QueryRig twoPaths(ThreeRooms(true));
    twoPaths.Run(camera);
    ASSERT_EQ(twoPaths.result, 0);
    EXPECT_EQ(twoPaths.Statistic(Statistic::EntriesRequeued), 1);
    EXPECT_EQ(twoPaths.SortedObjects(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(twoPaths.Cells(), (std::vector<int32_t>{0, 1, 2}));

    QueryRig onePath(ThreeRooms(false));
    onePath.Run(camera);
    ASSERT_EQ(onePath.result, 0);
    EXPECT_EQ(onePath.Statistic(Statistic::EntriesRequeued), -1);
    EXPECT_EQ(onePath.Objects(), (std::vector<int32_t>{0}));
}

TEST(PortalTraversalTest, ObjectCullingRules)
{
    // t's box is 4.25 (squared) from the camera.
    struct Case {
        const char* name;
        float nearSquared, farSquared, minimumScreenSize;
        bool tListed;
    } cases[] = {
        {"far limit exactly at the distance", 0.0f, 4.25f, 0.0f, false},
        {"near limit exactly at the distance", 4.25f, 100.0f, 0.0f, true},
        {"past the near limit", 4.3f, 100.0f, 0.0f, false},
        {"no minimum screen size", 0.0f, 100.0f, 0.0f, true},
        {"a minimum larger than the view", 0.0f, 100.0f, 2.0f, false},
    };
    for (const Case& c : cases) {
        Scene scene = DoorScene(TwoRoomsLayout::TwoTiles);
        scene.rangeRecords = true;
        scene.objects[ObjectT].nearSquared = c.nearSquared;
        scene.objects[ObjectT].farSquared = c.farSquared;
        QueryRig rig(scene);
        TraversalOptions options;
        options.minimumScreenSize = c.minimumScreenSize;
        rig.options = &options;
        rig.Run(LookingCamera(Eye, AlongX));
        ASSERT_EQ(rig.result, 0) << c.name;
        const std::vector<int32_t> listed = rig.Objects();
        EXPECT_EQ(std::count(listed.begin(), listed.end(), ObjectT), c.tListed ? 1 : 0) << c.name;
    }
}

TEST(PortalTraversalTest, AnObjectInTwoCellsIsListedOnceAndRetestedWhenOnlyOccluded)
{
    // d also listed in room A's cell, whose tile retires first: decided visible there and
    // skipped in B.
    Scene scene = DoorScene(TwoRoomsLayout::TwoTiles);
    scene.tiles[0].cells[0].objects = {ObjectT, ObjectD};
    scene.tiles[1].cells[0].objects = {ObjectD, ObjectW};
    QueryRig rig(scene);
    rig.Run(LookingCamera(Eye, AlongX));
    ASSERT_EQ(rig.result, 0);
    EXPECT_EQ(rig.Objects(), (std::vector<int32_t>{ObjectT, ObjectD}));

    EXPECT_EQ(rig.Statistic(Statistic::ObjectsTested), 3);

    // w also listed in room A's cell. In one tile B retires first (last processed): w is
    // outside the door's coverage there and stays undecided, then A's full coverage shows it.
    Scene twice = DoorScene(TwoRoomsLayout::OneTile);
    twice.tiles[0].cells[0].objects = {ObjectT, ObjectW};
    QueryRig retested(twice);
    retested.Run(LookingCamera(Eye, AlongX));
    EXPECT_EQ(retested.Objects(), (std::vector<int32_t>{ObjectD, ObjectT, ObjectW}));
    EXPECT_EQ(retested.Statistic(Statistic::ObjectsTested), 4);
}

TEST(PortalTraversalTest, ATargetThatCannotGetAnEntryEndsTheQueryWithTwo)
{
    // The pool holds the sentinel, the outside entry, room A's start entry and one more: room
    // A's doors need two, and nothing has been processed that could be reclaimed yet.
    struct Case {
        int32_t poolCapacity, result;
    } cases[] = {{4, 2}, {5, 0}};
    for (const Case& c : cases) {
        QueryRig rig(ThreeRooms(false));
        rig.poolCapacity = c.poolCapacity;
        rig.Run(LookingCamera(Vector3f(2, 2, 5), Vector3f(1, 0, 1), 100.0f));
        EXPECT_EQ(rig.result, c.result) << c.poolCapacity;
    }
}

TEST(PortalTraversalTest, TheDistanceTableCullsAtItsSampleAndClampsDiagonalDirections)
{
    // t's reference point (3.5, 0.5, 3.5) is (-1.5, 1, 1.5) from the camera: x and z tie, x
    // dominates, and z's grid row would be 16. Row 15's sample at u = 13 (nibble 253 of face
    // 0) names palette entry 0; every other sample names 1600.
    struct Case {
        uint32_t paletteHalf;
        bool tListed;
    } cases[] = {{0x3FC0u, false}, {0x3FC1u, true}};  // 1.5, the distance itself; then just past it
    for (const Case& c : cases) {
        Scene scene = DoorScene(TwoRoomsLayout::TwoTiles);
        scene.distanceTables = true;
        scene.objects[ObjectT].box = {Vector3f(3, 0, 3), Vector3f(4, 1, 4)};
        QueryRig rig(scene);
        uint8_t* tile = rig.loaded.block + rig.built.tileOffsets[0];
        uint8_t* samples = tile + ReadWord(tile, TileField::DistanceSamples);
        uint8_t* palette = tile + ReadWord(tile, TileField::DistancePalette);
        const uint32_t nibbleWord = ReadWord(samples, 31 * 4) & ~(0xFu << 20);
        std::memcpy(samples + 31 * 4, &nibbleWord, 4);
        const uint32_t paletteWord = (ReadWord(palette, 0) & 0xFFFF0000u) | c.paletteHalf;
        std::memcpy(palette, &paletteWord, 4);
        rig.Run(LookingCamera(Eye, AlongX));
        ASSERT_EQ(rig.result, 0);
        const std::vector<int32_t> listed = rig.Objects();
        EXPECT_EQ(std::count(listed.begin(), listed.end(), ObjectT), c.tListed ? 1 : 0) << c.paletteHalf;
        EXPECT_EQ(rig.Statistic(Statistic::ObjectsCulledByDistanceTable), c.tListed ? -1 : 1);
    }
}

}  // namespace
