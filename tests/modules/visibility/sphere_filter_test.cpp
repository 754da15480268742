// The sphere reachability filter over the door scene with room A visible, and a star of
// cells that outgrows the flood.

#include "modules/visibility/sphere_filter.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/modules/visibility/support/visibility_test_support.h"

namespace {

using namespace Visibility;
using namespace VisibilityFixture;

// Binds a set of gate bits to the work area and keeps the lists that the filter reads and writes.
// The destructor body frees the bits before the members, the work area among them, are destroyed.
struct FilterRig {
    Built built;
    LoadedBlock loaded;
    HeapWorkArea work;
    GateStateBits* gates = nullptr;
    std::vector<int32_t> visibleData;
    IndexList visible;
    std::vector<int32_t> outputData = std::vector<int32_t>(16, -1);
    IndexList output{outputData.data(), 16, 0, 0};

    FilterRig(const Scene& scene, std::vector<int32_t> visibleCells)
        : built(BuildBlock(scene)), loaded(built.bytes), work(loaded.block), visibleData(std::move(visibleCells))
    {
        // The list points into visibleData, so it can be set only once that vector has its final
        // contents.
        visible = IndexList{visibleData.data(), int32_t(visibleData.size()), int32_t(visibleData.size()), 0};
        gates = GateStateBits::Create(BlockGateCount(loaded.block));
        WorkArea::SetGateBits(work.area, gates);
    }
    ~FilterRig() { GateStateBits::Free(gates); }
    int32_t Run(const std::vector<float>& spheres, const IndexList* indices = nullptr)
    {
        // A sphere is four floats, centre and then radius, so 12 floats make 3 spheres.
        return FilterObjectsByCells(work.area, &output, spheres.data(), int32_t(spheres.size() / 4), &visible, indices);
    }
    std::vector<int32_t> Listed() const { return std::vector<int32_t>(outputData.begin(), outputData.begin() + output.StoredCount()); }
};

TEST(SphereFilterTest, SpheresReachTheVisibleRoomThroughTheDoorTheyTouch)
{
    // The door is at x = 10, y 0 to 3, z 4 to 6. A sphere at x = 11 with radius 1.5 reaches 9.5
    // and so crosses it, while one at x = 18 with radius 0.5 stops at 17.5. Radius 0 drops the
    // touch test, and only the gate decides.
    struct Case {
        const char* what;
        float sphere[4];
        bool gateOpen;
        bool listed;
    } cases[] = {
        {"centre in the visible room", {5, 1.5f, 5, 0.5f}, true, true},
        {"centre outside the data", {-5, 1.5f, 5, 0.5f}, true, true},
        {"in room B, touching the door", {11, 1.5f, 5, 1.5f}, true, true},
        {"in room B, touching the closed door", {11, 1.5f, 5, 1.5f}, false, false},
        {"in room B, away from the door", {18, 1.5f, 8, 0.5f}, true, false},
        {"radius 0 floods through every passable portal", {18, 1.5f, 8, 0.0f}, true, true},
        {"radius 0 stops at a closed gate", {18, 1.5f, 8, 0.0f}, false, false},
    };
    for (TwoRoomsLayout layout : {TwoRoomsLayout::OneTile, TwoRoomsLayout::TwoTiles})
        for (const Case& c : cases) {
            // Global cell 0 is room A in both layouts, since its tile comes first in the tile
            // tree.
            FilterRig rig(DoorScene(layout), {0});
            rig.gates->bits.Set(0, c.gateOpen);
            EXPECT_EQ(rig.Run(std::vector<float>(c.sphere, c.sphere + 4)), 0) << c.what;
            EXPECT_EQ(rig.Listed(), c.listed ? std::vector<int32_t>{0} : std::vector<int32_t>{}) << c.what;
        }
}

TEST(SphereFilterTest, IndexListsAndTheirBounds)
{
    // Spheres 0 and 2 lie in room A and are kept; sphere 1 is in room B, away from the door, and
    // is dropped.
    const std::vector<float> spheres = {5, 1.5f, 5, 0.5f, 18, 1.5f, 8, 0.5f, 4, 1, 4, 0.5f};
    FilterRig rig(DoorScene(TwoRoomsLayout::TwoTiles), {0});
    // Only the first capacity entries are tested: the bad index behind them is never read.
    int32_t items[3] = {2, 1, 7};
    // Capacity 2 with count 3: entries 2 and 1 are tested, and 7 lies past the capacity.
    IndexList counted{items, 2, 3, 0};
    EXPECT_EQ(rig.Run(spheres, &counted), 0);
    EXPECT_EQ(rig.Listed(), (std::vector<int32_t>{2}));

    // Index 3 is one past the last sphere. The run stops there with 3, so the valid 2 behind it is
    // not listed, while the 0 before it stays.
    int32_t bad[3] = {0, 3, 2};
    IndexList withBad{bad, 3, 3, 0};
    EXPECT_EQ(rig.Run(spheres, &withBad), 3);
    // The 2 from the previous run is gone, so a run starts the output list afresh.
    EXPECT_EQ(rig.Listed(), (std::vector<int32_t>{0}));
    int32_t negative[1] = {-1};
    IndexList withNegative{negative, 1, 1, 0};
    EXPECT_EQ(rig.Run(spheres, &withNegative), 3);

    // More kept spheres than the output holds.
    IndexList small{rig.outputData.data(), 1, 0, 0};
    EXPECT_EQ(FilterObjectsByCells(rig.work.area, &small, spheres.data(), 3, &rig.visible, nullptr), 2);
    // The count goes on past the capacity of 1, so it tells how many entries were wanted and not
    // how many were stored.
    EXPECT_EQ(small.count, 2);

    // A work area without a block has nothing to search, which has its own result, 6.
    HeapWorkArea unbound(nullptr);
    EXPECT_EQ(FilterObjectsByCells(unbound.area, &rig.output, spheres.data(), 3, &rig.visible, nullptr), 6);
}

// A hub cell with a portal into each of 2199 other cells, split over two tiles.
Scene StarScene()
{
    constexpr int32_t PerTile = 1100;
    Scene scene;
    scene.bounds = {Vector3f(0, 0, 0), Vector3f(2 * PerTile, 1, 1)};
    scene.tiles.resize(2);
    for (int32_t t = 0; t < 2; ++t) {
        Tile& tile = scene.tiles[size_t(t)];
        tile.box = {Vector3f(float(t * PerTile), 0, 0), Vector3f(float((t + 1) * PerTile), 1, 1)};
        for (int32_t i = 0; i < PerTile; ++i) {
            Cell cell;
            const float x = float(t * PerTile + i);
            cell.box = {Vector3f(x, 0, 0), Vector3f(x + 1, 1, 1)};
            tile.cells.push_back(cell);
        }
    }
    for (int32_t target = 1; target < 2 * PerTile; ++target) {
        Portal portal;
        // Targets count through both tiles: 1099 is the last cell of tile 0 and 1100 is cell 0 of
        // tile 1. Cell 0 of tile 0 is the hub and is left out.
        portal.targetTile = target / PerTile;
        portal.targetCell = target % PerTile;
        portal.axis = 0;
        // All the portals share the hub's face at x = 1, even though most targets do not touch it.
        // The flood follows the links, not the boxes.
        portal.plane = 1.0f;
        portal.nextMaximum = 1.0f;
        portal.thirdMaximum = 1.0f;
        scene.tiles[0].cells[0].portals.push_back(portal);
    }
    return scene;
}

TEST(SphereFilterTest, AFloodPastItsLimitEndsWithTwoAndListsTheSphere)
{
    FilterRig rig(StarScene(), {});
    ASSERT_NE(rig.loaded.block, nullptr);
    // The point is in the hub and radius 0 passes every portal. With no visible cell to find, the
    // flood cannot end early and runs into its limit.
    const std::vector<float> spheres = {0.5f, 0.5f, 0.5f, 0.0f};
    EXPECT_EQ(rig.Run(spheres), 2);
    // The sphere is listed although the search was cut short: an undecided sphere counts as
    // reachable.
    EXPECT_EQ(rig.Listed(), (std::vector<int32_t>{0}));
}

}  // namespace
