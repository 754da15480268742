/*
 * Keeps those bounding spheres that may be seen from a given set of visible cells.
 * FilterObjectsByCells turns the visible cell list into bits, locates the cell of each sphere's
 * centre and asks SphereFlood whether a visible cell can be reached from there through portals the
 * sphere touches. The visible bits are shared by all spheres of a call, while the visited bits and
 * the stack start afresh with each flood. A sphere is dropped only when its flood ends without
 * success; where the cell or its data cannot be found, the sphere is kept.
 */
#include "modules/visibility/sphere_filter.h"

#include <cstring>

#include "modules/visibility/cell_runs.h"
#include "modules/visibility/tile_data.h"
#include "modules/visibility/tile_walks.h"
#include "modules/visibility/visibility_block.h"

namespace Visibility {

namespace {

// The cell number counts within the tile; GlobalCell turns the pair into the index used for the
// bits.
struct FloodCell {
    int32_t tile;
    uint32_t cell;
};

// Taken from the work area, sized from the block's cell count: the flood's stack, its
// visited cells and the visible cells.
struct SphereFlood {
    QueryScope* scope = nullptr;
    const uint8_t* ranges = nullptr;  // first global cell of each tile, or null
    uint32_t totalCells = 0;
    FloodCell* stack = nullptr;
    uint32_t* visited = nullptr;
    const uint32_t* visible = nullptr;

    uint32_t GlobalCell(int32_t tile, uint32_t cell) const
    {
        // A tile whose first global cell is 200 has its cell 7 at 207. Without the table the cell
        // number is used as it is.
        return (ranges != nullptr ? ReadWord(ranges, uint64_t(uint32_t(tile)) * 4) : 0u) + cell;
    }

    // True when a visible cell is reached, and also when the flood gives up. The caller checks
    // beforehand that the start cell lies below totalCells.
    bool ReachesVisibleCell(int32_t startTile, uint32_t startCell, const Vector3f& centre, float radius)
    {
        const uint32_t start = GlobalCell(startTile, startCell);
        if (start < totalCells && TestBit(visible, start))
            return true;
        std::memset(visited, 0, ((size_t(totalCells) + 31) / 32) * 4);
        if (start < totalCells)
            SetBit(visited, start);
        int32_t depth = 0;
        stack[depth++] = {startTile, startCell};
        TileView tile;
        // No tile has index -1, so the first pass through the loop always looks the record up.
        tile.tileIndex = -1;
        while (depth > 0) {
            const FloodCell current = stack[--depth];
            if (tile.tileIndex != current.tile || tile.record == nullptr) {
                tile = scope->view->TileRecord(current.tile);
                tile.tileIndex = current.tile;
            }
            if (tile.record == nullptr || current.cell >= TileData::CellCount(tile.record))
                continue;
            const RecordRange portals = CellPortals(tile, current.cell);
            for (uint32_t p = 0; p < portals.count; ++p) {
                const uint8_t* portal = portals.records + uint64_t{p} * PortalRecordSize;
                const uint32_t word0 = ReadWord(portal, 0);
                if ((word0 & PortalBits::Outside) != 0)
                    continue;
                if ((word0 & PortalBits::Gated) != 0 && !PortalGatesOpen(*scope, tile, portal))
                    continue;
                const int32_t targetTile = static_cast<int32_t>(word0 & PortalBits::TargetTileMask);
                const uint32_t targetCell = ReadWord(portal, 4) >> 16;
                const uint32_t target = GlobalCell(targetTile, targetCell);
                // Tested before the sphere, since a bit lookup costs far less than the geometry.
                if (target >= totalCells || TestBit(visited, target))
                    continue;
                // The original sphere is tested at every portal, however deep the flood is, which
                // confines it to the sphere's surroundings. A target refused here stays unvisited,
                // because another portal into the same cell may still touch the sphere. A radius
                // of zero or less skips the test and follows every open portal.
                if (radius > 0.0f && !SphereVsPortal(portal, tile, centre, radius, nullptr, nullptr))
                    continue;
                if (TestBit(visible, target))
                    return true;
                // The last push allowed happens at a depth of 2046 and fills entry 2046 of the
                // 2048 reserved. The 2 left in the scope becomes the result of the whole call
                // unless another code is already set, and the other spheres are still tested.
                if (depth > SphereFloodLimit) {
                    scope->result = 2;
                    return true;
                }
                // Marked when pushed, so a cell is on the stack at most once per flood.
                SetBit(visited, target);
                stack[depth++] = {targetTile, targetCell};
            }
        }
        return false;
    }
};

}  // namespace

int32_t FilterObjectsByCells(WorkArea* area, IndexList* output, const float* spheres, int32_t sphereCount,
                             const IndexList* visibleCells, const IndexList* indices)
{
    QueryScope scope;
    // A scope that failed to open is not closed; the returns after this one go through Close.
    if (const int32_t failure = scope.OpenOnBlock(area, 0); failure != 0)
        return failure;
    const uint8_t* block = scope.view->block;
    if (output == nullptr || (spheres == nullptr && sphereCount > 0))
        return scope.Close(3);
    // Reset only after the argument checks, so a call refused for its arguments leaves the list
    // untouched.
    output->SetCount(0);

    // The flood state follows the block's cell count, so a large block cannot write past it.
    const int32_t cellCount = BlockCellCount(block);
    // Rounded up to whole words: 33 cells need 2. The clearing in ReachesVisibleCell uses the same
    // formula, and the two must agree.
    const size_t words = (static_cast<size_t>(cellCount > 0 ? cellCount : 0) + 31) / 32;
    uint32_t* visible = static_cast<uint32_t*>(scope.arena.Alloc(words * 4 + 4));
    void* stack = visible != nullptr ? scope.arena.Alloc(sizeof(FloodCell) * (SphereFloodLimit + 2)) : nullptr;
    // Each block is requested only if the one before it was obtained, so testing the last pointer
    // covers all three.
    uint32_t* visited = stack != nullptr ? static_cast<uint32_t*>(scope.arena.Alloc(words * 4 + 4)) : nullptr;
    if (visited == nullptr)
        return scope.Close(2);
    std::memset(visible, 0, words * 4);
    // Without a list no cell counts as visible. Numbers outside the block's cells are ignored, as
    // they would set bits beyond the array.
    if (visibleCells != nullptr && visibleCells->data != nullptr)
        for (int32_t i = 0; i < visibleCells->StoredCount(); ++i) {
            const int32_t cell = visibleCells->data[i];
            if (cell >= 0 && cell < cellCount)
                SetBit(visible, static_cast<uint32_t>(cell));
        }

    SphereFlood flood;
    flood.scope = &scope;
    flood.ranges = TableAt(block, BlockField::TileRangeTable);
    flood.totalCells = static_cast<uint32_t>(cellCount > 0 ? cellCount : 0);
    flood.stack = static_cast<FloodCell*>(stack);
    flood.visited = visited;
    flood.visible = visible;

    int32_t tested = sphereCount;
    // An index list without data tests no sphere at all, unlike a null list, which tests all of
    // them.
    if (indices != nullptr)
        tested = indices->data != nullptr ? indices->StoredCount() : 0;
    int32_t result = 0;
    for (int32_t c = 0; c < tested; ++c) {
        const int32_t index = indices != nullptr ? indices->data[c] : c;
        if (index < 0 || index >= sphereCount) {
            result = 3;
            break;
        }
        const float* sphere = spheres + 4 * int64_t{index};
        const Vector3f centre(sphere[0], sphere[1], sphere[2]);
        const LocatedPoint located = LocatePoint(scope, centre);
        if (located.tile >= 0 && located.cell >= 0) {
            const TileView tile = scope.view->TileRecord(located.tile);
            // All conditions must hold for a sphere to be dropped. The global cell is checked
            // before the flood, which uses it as a bit index.
            if (tile.record != nullptr && ReadWord(tile.record, TileField::Cells) != 0 &&
                flood.GlobalCell(located.tile, uint32_t(located.cell)) < flood.totalCells &&
                !flood.ReachesVisibleCell(located.tile, uint32_t(located.cell), centre, sphere[3]))
                continue;
        }
        output->Append(index);
    }
    // The first failure wins: a bad index (3) hides an overflow, and an overflow hides a flood
    // that gave up, though both of these give 2.
    if (result == 0 && output->count > output->capacity)
        result = 2;
    if (result == 0)
        result = scope.result;
    scope.arena.Release(visible);
    return scope.Close(result);
}

}  // namespace Visibility
