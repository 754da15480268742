/*
 * Finds which cells of a tiled world a view reaches by following portals outward from the camera
 * and narrowing a screen coverage at each one. Construct builds the state in the query's arena;
 * Run picks the start cells in Begin and, in Traverse, takes one tile at a time from the tile
 * walker, expands its ready cells through PortalStep and hands finished cells to CullCellObjects.
 * Pool entries carry a cell's coverage and move by index between the free list, tile chains, the
 * ready list and the reclaim list. Failures are left in the scope's result, which ends the walk.
 */
#include "modules/visibility/portal_traversal.h"

#include <cmath>
#include <cstring>
#include <new>

#include "modules/visibility/tile_walks.h"

namespace Visibility {

// Returns null for a pool capacity out of range or when the arena runs short. The scope and the
// view are kept by pointer, so both have to outlive the traversal.
PortalTraversal* PortalTraversal::Construct(QueryScope& scope, const QueryView& view, float distanceScale,
                                            const TraversalOptions* options, int32_t poolCapacity,
                                            int32_t walkerCapacity)
{
    // Entry 0 serves as list head and as the null index, so a usable pool has at least one more.
    // The upper limit keeps each index inside the bits that cellMap reserves for it.
    if (poolCapacity < 2 || poolCapacity > int32_t{CellMapState::EntryMask} + 1)
        return nullptr;
    void* memory = scope.arena.Alloc(sizeof(PortalTraversal));
    if (memory == nullptr)
        return nullptr;
    PortalTraversal* traversal = new (memory) PortalTraversal();
    traversal->entries = static_cast<ViewEntry*>(scope.arena.Alloc(sizeof(ViewEntry) * size_t(poolCapacity)));
    if (traversal->entries == nullptr || !TileWalker::Init(traversal->walker, scope, walkerCapacity)) {
        scope.arena.Release(memory);
        return nullptr;
    }
    traversal->scope = &scope;
    traversal->view = &view;
    traversal->poolCapacity = poolCapacity;
    traversal->distanceScale = distanceScale;
    const bool useReference = options != nullptr && options->useReferencePosition != 0;
    for (int axis = 0; axis < 3; ++axis)
        traversal->referencePosition[axis] = useReference ? options->referencePosition[axis] : view.cameraPosition[axis];
    const float rangeScale = options != nullptr && options->distanceScale > 0.0f ? options->distanceScale : 1.0f;
    traversal->squaredDistanceScale = rangeScale * rangeScale;
    traversal->minimumScreenSize = options != nullptr ? options->minimumScreenSize : 0.0f;
    traversal->ResetPool();
    traversal->ClearCellMap();

    const int32_t* rect = view.splitRect;
    // A coverage block is 8 x 4 pixels. The start rounds down and the end up, so a partly covered
    // block counts.
    traversal->splitBlocks[0] = static_cast<uint8_t>(rect[0] >> 3);
    traversal->splitBlocks[1] = static_cast<uint8_t>(rect[1] >> 2);
    traversal->splitBlocks[2] = static_cast<uint8_t>((rect[2] + 7) >> 3);
    traversal->splitBlocks[3] = static_cast<uint8_t>((rect[3] + 3) >> 2);
    for (uint32_t& mask : traversal->fullCoverage)
        mask = 0xFFFFFFFFu;

    // The strict comparison keeps the lower axis on a tie. A direction of (0.1, -0.9, 0.3) gives
    // axis 1 with sign 0, hence face 2, the high y face, which is the one a view looking down y
    // sees.
    const float* direction = view.planes[0];
    int32_t dominant = 0;
    for (int32_t axis = 0; axis < 3; ++axis) {
        traversal->viewSigns[axis] = direction[axis] >= 0.0f ? 1 : 0;
        if (std::fabs(direction[axis]) > std::fabs(direction[dominant]))
            dominant = axis;
    }
    traversal->dominantFace = 2 * dominant + traversal->viewSigns[dominant];
    PrepareFaceRasterData(view, traversal->faces);
    return traversal;
}

void PortalTraversal::Release(QueryScope& scope, PortalTraversal* traversal)
{
    if (traversal != nullptr)
        scope.arena.Release(traversal);
}

// Chains entries 1 to poolCapacity - 1 into the free list, the last one ending it with 0. Entry 0
// stays out, because its links are the two ends of the ready list.
void PortalTraversal::ResetPool()
{
    // Each entry is made anew, which also gives the arena's fresh memory its objects.
    for (int32_t i = 0; i < poolCapacity; ++i) {
        ViewEntry* entry = new (&entries[i]) ViewEntry();
        if (i > 0)
            entry->next = static_cast<uint16_t>(i + 1 < poolCapacity ? i + 1 : 0);
    }
    freeHead = poolCapacity > 1 ? 1 : 0;
    reclaimHead = 0;
    readyCount = 0;
    poolUntouched = 1;
}

// An orthographic view has no eye point, so the walker gets the signs of the view direction in
// place of a position; a perspective view gives the position and zero signs.
void PortalTraversal::SetWalkerOrigin()
{
    const bool orthographic = view->orthographic != 0;
    walker.originHasPosition = orthographic ? 0 : 1;
    for (int axis = 0; axis < 3; ++axis) {
        walker.originPosition[axis] = orthographic ? 0.0f : view->cameraPosition[axis];
        walker.directionSigns[axis] = orthographic ? viewSigns[axis] : 0;
    }
}

void PortalTraversal::ClearCellMap() { std::memset(cellMap, 0, sizeof(cellMap)); }

// Takes a free entry or, when none is left, the one ReclaimEntry gives up; 0 means neither had
// one. The entry comes back with empty coverage and in no list, and the cell map is not told of
// it: the caller links and marks it.
uint16_t PortalTraversal::AllocEntry(uint32_t cell)
{
    poolUntouched = 0;
    uint16_t entry = freeHead;
    if (entry != 0)
        freeHead = entries[entry].next;
    else
        entry = ReclaimEntry();
    if (entry == 0)
        return 0;
    entries[entry].next = 0;
    entries[entry].previous = 0;
    entries[entry].cell = static_cast<uint16_t>(cell);
    entries[entry].coverage = CoverageRect();
    return entry;
}

// Gives a start cell the whole split rectangle as coverage and puts it on its tile's chain. The
// map check makes a second call for a cell already marked do nothing. A drained pool is not
// reported here; Begin sees it from the empty free list.
void PortalTraversal::AddStartEntry(uint16_t compactNode, uint32_t cell)
{
    if (cell >= MaxTileCells || cellMap[cell] >= CellMapState::EntryValueLimit)
        return;
    const uint16_t entry = AllocEntry(cell);
    if (entry == 0)
        return;
    ViewEntry& started = entries[entry];
    started.coverage.x0 = splitBlocks[0];
    started.coverage.y0 = splitBlocks[1];
    started.coverage.x1 = splitBlocks[2];
    started.coverage.y1 = splitBlocks[3];
    // Start entries share the traversal's full masks instead of taking blocks, which lets Begin
    // create them before the coverage pool exists.
    started.coverage.masks = fullCoverage;
    uint16_t& state = walker.compact[compactNode];
    started.next = state & CompactNode::ChainMask;
    // The node's other bits have to survive, so just the chain part is replaced by the new head.
    state = static_cast<uint16_t>((state & ~CompactNode::ChainMask) | entry);
    cellMap[cell] = static_cast<uint16_t>(entry | CellMapState::Ready);
}

}  // namespace Visibility

namespace Visibility {

namespace {

constexpr float PortalColourPassable[4] = {0.2f, 1.0f, 0.2f, 1.0f};
constexpr float PortalColourGated[4] = {1.0f, 0.6f, 0.1f, 1.0f};
// Quantised and pixel coordinates are clamped to this before they become integers.
constexpr float IntegerClamp = 1.0e8f;

int32_t ClampedTruncate(float value)
{
    // Written as a negated comparison so that NaN lands here too and becomes 0. Converting a float
    // outside the integer range is undefined, hence the clamp before the cast.
    if (!(value > -IntegerClamp))
        return value != value ? 0 : -static_cast<int32_t>(IntegerClamp);
    if (value > IntegerClamp)
        return static_cast<int32_t>(IntegerClamp);
    return static_cast<int32_t>(value);
}

int32_t ClampedFloor(float value) { return ClampedTruncate(std::floor(value)); }
int32_t ClampedCeil(float value) { return ClampedTruncate(std::ceil(value)); }

float Refined(float value)
{
    // A tile with no extent along an axis has scale 0; treating it as 1 keeps the reciprocal
    // finite.
    if (value == 0.0f)
        value = 1.0f;
    float r = 1.0f / value;
    // One Newton step, which sharpens the estimate of 1 / value.
    r = r * (2.0f - value * r);
    return r;
}

// Rounds a pixel rectangle outward to whole blocks and clamps it to the coverage grid: 5, 6, 20, 9
// becomes 0, 1, 3, 3.
void ToBlocks(const int32_t pixels[4], uint8_t blocks[4])
{
    auto clampTo = [](int32_t v, int32_t limit) { return static_cast<uint8_t>(v < 0 ? 0 : (v > limit ? limit : v)); };
    blocks[0] = clampTo(pixels[0] >> 3, CoverageColumns);
    blocks[1] = clampTo(pixels[1] >> 2, CoverageRows);
    blocks[2] = clampTo((pixels[2] + 7) >> 3, CoverageColumns);
    blocks[3] = clampTo((pixels[3] + 3) >> 2, CoverageRows);
}

uint32_t PortalAxis(uint32_t word0) { return (word0 >> PortalBits::AxisShift) % 3; }

// The box a gated portal's shape spans: its polygon's bounds, or with fewer than three
// vertices the bounds of its outer disc. The stored shape is the one the sphere test reads.
void GatedShapeBox(const uint8_t* block, const uint8_t* portal, float minimum[3], float maximum[3])
{
    const uint8_t* table = TableAt(block, BlockField::BoxTable);
    const uint32_t word3 = ReadWord(portal, 12);
    const uint32_t units = word3 & 0xFFFu;
    // Word 3 packs two fields: the low 12 bits count the shape's units and the high 20 bits give
    // its first unit in the box table.
    const uint64_t first = uint64_t{word3 >> 12} * BoxTableUnitSize;
    auto read = [&](uint32_t unit, int axis) { return ReadFloat(table, first + uint64_t{unit} * BoxTableUnitSize + 4 * axis); };
    // Units 0 to 2 hold the centre, the normal and the radii, and vertices start at unit 3, so six
    // units are the least that make a polygon.
    if (units >= 6) {
        for (int axis = 0; axis < 3; ++axis) {
            minimum[axis] = maximum[axis] = read(3, axis);
            for (uint32_t unit = 4; unit < units; ++unit) {
                const float v = read(unit, axis);
                minimum[axis] = v < minimum[axis] ? v : minimum[axis];
                maximum[axis] = v > maximum[axis] ? v : maximum[axis];
            }
        }
        return;
    }
    const float outer = std::fmax(read(2, 1), read(2, 2));
    for (int axis = 0; axis < 3; ++axis) {
        const float n = read(1, axis);
        // A disc reaches radius x sqrt(1 - n x n) along an axis where its unit normal has
        // component n: radius 2 and n = 0.6 give 1.6, and n = 1 gives 0. The fmax keeps a normal
        // slightly longer than 1 from giving a negative root.
        const float reach = outer * std::sqrt(std::fmax(0.0f, 1.0f - n * n));
        minimum[axis] = read(0, axis) - reach;
        maximum[axis] = read(0, axis) + reach;
    }
}

}  // namespace

// Returns the coverage blocks and pushes the entry on the free list. The entry must already be out
// of the other lists, since its next link is overwritten, and the cell map is left to the caller.
void PortalTraversal::FreeEntry(uint16_t entry)
{
    if (coveragePool != nullptr)
        CoverageRect::Release(*coveragePool, entries[entry].coverage);
    entries[entry].coverage = CoverageRect();
    entries[entry].previous = 0;
    entries[entry].next = freeHead;
    freeHead = entry;
}

// Takes the most recently processed entry of the current tile for reuse, or gives 0 when none is
// waiting. Each call uses up part of the tile's budget, which Traverse checks before it expands
// the next cell.
uint16_t PortalTraversal::ReclaimEntry()
{
    const uint16_t entry = reclaimHead;
    if (entry == 0)
        return 0;
    reclaimHead = entries[entry].next;
    --reclaimBudget;
    // This has to come first: the entry still holds its cell and coverage here, and both are lost
    // once it is reused.
    CullCellObjects(entry);
    if (coveragePool != nullptr)
        CoverageRect::Release(*coveragePool, entries[entry].coverage);
    entries[entry].coverage = CoverageRect();
    entries[entry].next = 0;
    // Without state bits the value no longer counts as a live entry, so a portal that reaches this
    // cell again allocates a new one.
    cellMap[entries[entry].cell] = entry;
    return entry;
}

// Looks along the target tile's chain for the cell, so that several portals into it share one
// entry. A new entry is returned unchained; PortalStep links it once coverage has been added. A
// result of 0 means no node or no entry was to be had.
uint16_t PortalTraversal::FindOrAllocEntry(int32_t targetTile, uint32_t cell, bool& found, uint16_t& compactNode)
{
    found = false;
    compactNode = TileWalker::NodeForTile(walker, targetTile);
    if (compactNode == 0)
        return 0;
    for (uint16_t e = walker.compact[compactNode] & CompactNode::ChainMask; e != 0; e = entries[e].next)
        if (entries[e].cell == cell) {
            found = true;
            return e;
        }
    return AllocEntry(cell);
}

// ======== Run ========

int32_t PortalTraversal::Run(ResultWriter& resultWriter, bool nearPlaneMode, bool distanceTable,
                             const float boundsMinimum[3], const float boundsMaximum[3])
{
    writer = &resultWriter;
    outputDepth = nullptr;
    // Without a depth output the pointer stays null, and PortalStep then drops portals that lead
    // outside.
    if (resultWriter.output != nullptr && resultWriter.output->depth != nullptr) {
        outputDepth = resultWriter.output->depth;
        std::memset(outputDepth, 0, sizeof(float) * DepthBufferPixels);
    }
    depthWritten = 0;
    farDepth = 0.0f;
    inputDepth = resultWriter.inputDepth;
    inputFarDepth = resultWriter.inputFarDepth;
    inputPending = inputDepth != nullptr ? 1 : 0;
    if (Begin(nearPlaneMode, distanceTable, boundsMinimum, boundsMaximum))
        Traverse();
    return scope->result;
}

bool PortalTraversal::Begin(bool nearPlaneMode, bool distanceTable, const float boundsMinimum[3],
                            const float boundsMaximum[3])
{
    // A pool that no entry has left since its reset (as Construct leaves it) is reset already.
    if (poolUntouched == 0)
        ResetPool();
    // Gathers the coverage of portals that lead outside the data; Traverse turns it into far depth
    // at the end. It belongs to no cell and is never put in a list while the walk runs.
    outsideEntry = AllocEntry(0);
    distanceTableAllowed = distanceTable && view->hasMargin == 0 ? 1 : 0;
    nearDistance = 0.0f;
    const bool orthographic = view->orthographic != 0;
    // There is no single eye point to start from, so the search begins at the near rectangle.
    if (orthographic)
        nearPlaneMode = true;
    if (nearPlaneMode) {
        const float* n = view->planes[0];
        const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
        const double side = double(n[0]) * view->cameraPosition[0] + double(n[1]) * view->cameraPosition[1] +
                            double(n[2]) * view->cameraPosition[2] + n[3];
        // The distance from the camera position to the near plane along its normal, which need not
        // have unit length. With normal (0, 0, 2), offset -6 and the camera at z = 1, side is -4
        // and the result 2.
        nearDistance = length > 0.0 ? static_cast<float>(-side / length) : 0.0f;
    }

    const uint8_t* block = scope->view->block;
    float dataMinimum[3];
    float dataMaximum[3];
    for (int i = 0; i < 3; ++i) {
        dataMinimum[i] = ReadFloat(block, BlockField::BoundsMinimum + 4 * i);
        dataMaximum[i] = ReadFloat(block, BlockField::BoundsMaximum + 4 * i);
    }
    auto inside = [&](const float p[3]) {
        // The negated test also turns NaN coordinates away.
        for (int i = 0; i < 3; ++i)
            if (!(p[i] >= dataMinimum[i] && p[i] <= dataMaximum[i]))
                return false;
        return true;
    };
    SearchRegion region;
    // Bounds with a maximum below the minimum on some axis count as not given, and the near
    // rectangle or the camera point is used instead.
    const bool hasBounds = boundsMinimum != nullptr && boundsMaximum != nullptr && boundsMaximum[0] >= boundsMinimum[0] &&
                           boundsMaximum[1] >= boundsMinimum[1] && boundsMaximum[2] >= boundsMinimum[2];
    bool ok = true;
    if (hasBounds) {
        // Both corners inside an axis-aligned box mean that the whole region is inside; otherwise
        // the query ends with result 5.
        ok = inside(boundsMinimum) && inside(boundsMaximum);
        region.kind = RegionKind::Box;
        region.minimum = Vector3f(boundsMinimum[0], boundsMinimum[1], boundsMinimum[2]);
        region.maximum = Vector3f(boundsMaximum[0], boundsMaximum[1], boundsMaximum[2]);
    } else if (nearPlaneMode) {
        region.kind = RegionKind::NearQuad;
        view->NearCorners(region.quad);
        for (const Vector3f& corner : region.quad) {
            const float p[3] = {corner.x, corner.y, corner.z};
            ok = ok && inside(p);
        }
    } else {
        region.kind = RegionKind::Point;
        region.point = Vector3f(view->cameraPosition[0], view->cameraPosition[1], view->cameraPosition[2]);
        ok = inside(view->cameraPosition);
    }
    if (!ok) {
        scope->result = 5;
        return false;
    }
    SetWalkerOrigin();
    // An empty free list after the search is treated as a pool too small for the start cells,
    // giving 2, even if the last one just fitted. A code set during the search is kept, and a
    // walker with no depth means that no start was found, giving 5.
    if (!StartCellSearch(walker, *view, region, *this, distanceScale) || freeHead == 0)
        scope->result = scope->result != 0 ? scope->result : 2;
    else if (walker.depth == 0 && scope->result == 0)
        scope->result = 5;
    if (scope->result != 0)
        return false;
    coveragePool = static_cast<CoverageBlockPool*>(scope->arena.Alloc(sizeof(CoverageBlockPool)));
    if (coveragePool == nullptr) {
        scope->result = 2;
        return false;
    }
    coveragePool->Init(fullCoverage);
    // The marks served to filter duplicate start cells. EnterTile sets them afresh for the entries
    // chained to the tile it enters.
    ClearCellMap();
    return true;
}

// ======== Traverse ========

void PortalTraversal::Traverse()
{
    for (;;) {
        // Each round handles one tile completely: entries chained to it become ready, are expanded
        // until none is left, and are then culled and freed before the walker moves on.
        int32_t nextTile = -1;
        const uint16_t node = TileWalker::Next(walker, nextTile);
        if (walker.overflowed != 0) {
            scope->result = 2;
            return;
        }
        if (node == 0)
            break;
        EnterTile(node, nextTile);
        for (;;) {
            // Regrown cells can be expanded again, so this limit is what bounds the work per tile
            // and ends the query with result 2.
            if (reclaimBudget < 0) {
                scope->result = 2;
                return;
            }
            const uint16_t entry = NextReadyEntry();
            if (entry == 0)
                break;
            const RecordRange portals = CellPortals(tile, entries[entry].cell);
            for (uint32_t p = 0; p < portals.count && scope->result == 0; ++p)
                PortalStep(entry, portals.records + uint64_t{p} * PortalRecordSize);
            if (scope->result != 0)
                return;
            // The entry joins the reclaim list after its last portal, so an allocation made while
            // it is being expanded cannot take it away.
            entries[entry].next = reclaimHead;
            reclaimHead = entry;
            cellMap[entries[entry].cell] = static_cast<uint16_t>(entry | CellMapState::Processed);
            scope->Count(Statistic::EntriesProcessed);
        }
        // Coverage within the tile is final now, so the remaining cells are culled. The head moves
        // on before FreeEntry, which reuses the same next link for the free list.
        while (reclaimHead != 0) {
            const uint16_t entry = reclaimHead;
            reclaimHead = entries[entry].next;
            CullCellObjects(entry);
            cellMap[entries[entry].cell] = entry;
            FreeEntry(entry);
        }
        coveragePool->top = CoverageBlockCount;
        if (scope->result != 0)
            return;
    }
    if (outputDepth != nullptr) {
        // Screen parts seen through outside portals have nothing in the data behind them and get
        // the far depth 1. Null masks mean that no such portal was reached.
        if (outsideEntry != 0 && entries[outsideEntry].coverage.masks != nullptr)
            WriteCoverageDepth(entries[outsideEntry].coverage, 1.0f);
        // The input depth is still to be combined: per pixel of the split rectangle the nearer
        // value stays, so 0.8 against an input of 0.5 becomes 0.5, while the far depth takes the
        // larger of the two.
        if (inputPending != 0) {
            farDepth = farDepth > inputFarDepth ? farDepth : inputFarDepth;
            const int32_t* rect = view->splitRect;
            for (int32_t y = rect[1]; y < rect[3]; ++y)
                for (int32_t x = rect[0]; x < rect[2]; ++x) {
                    float& depth = outputDepth[DepthIndex(x, y)];
                    const float input = inputDepth[DepthIndex(x, y)];
                    depth = input < depth ? input : depth;
                }
        }
        writer->output->farDepth = farDepth;
    }
    if (outsideEntry != 0)
        FreeEntry(outsideEntry);
    outsideEntry = 0;
}

// Tells whether the camera is on the side from which the portal can be looked through. In
// quantised units, with the plane at 1000, the camera at 1010 and a tolerance of 4, a
// negative-side portal fails (10 > 4) and a positive-side one passes. The tolerance lets both
// sides pass when the camera is close to the plane.
bool PortalTraversal::FacesCamera(const uint8_t* portal) const
{
    const uint32_t word0 = ReadWord(portal, 0);
    const uint32_t axis = PortalAxis(word0);
    const uint32_t side = (word0 & PortalBits::NegativeSide) != 0 ? 1u : 0u;
    if (view->orthographic != 0)
        return side == viewSigns[axis];
    const int32_t d = cameraQuantised[axis] - static_cast<int32_t>(ReadWord(portal, 4) & 0xFFFFu);
    return side == 1 ? d <= tolerance[axis] : -d <= tolerance[axis];
}

// Takes the front of the ready list, but lets a ready neighbour go first when it may still add
// coverage to that cell. This saves expanding the same cell twice. It gives 0 when the list is
// empty.
uint16_t PortalTraversal::NextReadyEntry()
{
    uint16_t candidate = entries[0].next;
    if (candidate == 0)
        return 0;
    UnlinkReady(candidate);
    --readyCount;
    int32_t remaining = readyCount;
    // Each switch defers one cell and deferred cells are not chosen again, so rings of cells
    // cannot loop forever; with three ready cells there are at most two switches.
    while (remaining > 0) {
        uint16_t neighbour = 0;
        const RecordRange portals = CellPortals(tile, entries[candidate].cell);
        for (uint32_t p = 0; p < portals.count; ++p) {
            const uint8_t* portal = portals.records + uint64_t{p} * PortalRecordSize;
            const uint32_t word0 = ReadWord(portal, 0);
            // The scan stops at the first portal that leaves the tile, so own-tile portals count
            // here just as far as they precede the others.
            if ((word0 & PortalBits::Outside) != 0 || static_cast<int32_t>(word0 & PortalBits::TargetTileMask) != tileId)
                break;
            // An ungated portal facing the camera leads onward, away from it, and its target need
            // not go first. The others may lead back to a cell that feeds this one.
            if ((word0 & PortalBits::Gated) == 0 && FacesCamera(portal))
                continue;
            const uint32_t cell = ReadWord(portal, 4) >> 16;
            // Deferred covers both state bits, so this comparison accepts cells that are ready and
            // rejects processed and deferred ones.
            if (cell < MaxTileCells && (cellMap[cell] & CellMapState::Deferred) == CellMapState::Ready) {
                neighbour = cellMap[cell] & CellMapState::EntryMask;
                break;
            }
        }
        if (neighbour == 0)
            break;
        PushReadyFront(candidate);
        cellMap[entries[candidate].cell] = static_cast<uint16_t>(candidate | CellMapState::Deferred);
        UnlinkReady(neighbour);
        candidate = neighbour;
        scope->Count(Statistic::EntriesDeferred);
        --remaining;
    }
    // Deferred cells were pushed to the front one after another, so they form an unbroken run
    // there. Their marks go back to Ready for the next call.
    for (uint16_t e = entries[0].next; e != 0; e = entries[e].next) {
        uint16_t& state = cellMap[entries[e].cell];
        if ((state & CellMapState::Deferred) != CellMapState::Deferred)
            break;
        state = static_cast<uint16_t>(e | CellMapState::Ready);
    }
    return candidate;
}

// Loads the tile's quantisation frame, which FacesCamera and PortalStep rely on, and moves the
// entries chained to its node into the ready list.
void PortalTraversal::EnterTile(uint16_t compactNode, int32_t enteredTile)
{
    scope->Count(Statistic::TilesEntered);
    tileId = enteredTile;
    tile = scope->view->TileRecord(enteredTile);
    const uint8_t* record = tile.record;
    cellCount = record != nullptr ? TileData::CellCount(record) : 0;
    const uint8_t* block = scope->view->block;
    distanceTablePresent = distanceTableAllowed != 0 && (ReadWord(block, BlockField::Flags) & BlockFlagDistanceTables) != 0;
    float grownMinimum[4] = {0, 0, 0, 1};
    float grownMaximum[4] = {0, 0, 0, 1};
    if (record != nullptr) {
        const WorldBox box = TileBox(record);
        const float portalExpansion = ReadFloat(record, TileField::PortalExpansion);
        const float low[3] = {box.minimum.x, box.minimum.y, box.minimum.z};
        const float high[3] = {box.maximum.x, box.maximum.y, box.maximum.z};
        for (int axis = 0; axis < 3; ++axis) {
            tileOrigin[axis] = low[axis];
            tileScale[axis] = static_cast<float>((double(high[axis]) - low[axis]) * QuantisationStep);
            expansion[axis] = portalExpansion + view->margin[axis];
            const float reciprocal = Refined(tileScale[axis]);
            cameraQuantised[axis] = ClampedTruncate((view->cameraPosition[axis] - tileOrigin[axis]) * reciprocal);
            // The expansion in quantised steps, plus one for the fraction lost by truncation. With
            // a step of 0.5, an expansion of 1.2 gives 2 + 1 = 3, and a camera 10 units from the
            // origin sits at 20.
            tolerance[axis] = ClampedTruncate(expansion[axis] * reciprocal) + 1;
            grownMinimum[axis] = low[axis] - expansion[axis];
            grownMaximum[axis] = high[axis] + expansion[axis];
        }
    }
    view->ListPlanesOutside(grownMinimum, grownMaximum, crossing, nullptr);

    uint16_t& state = walker.compact[compactNode];
    for (uint16_t e = state & CompactNode::ChainMask; e != 0;) {
        // Read before AppendReady, which overwrites the link.
        const uint16_t next = entries[e].next;
        AppendReady(e);
        if (entries[e].cell < MaxTileCells)
            cellMap[entries[e].cell] = static_cast<uint16_t>(e | CellMapState::Ready);
        ++readyCount;
        e = next;
    }
    state = 0;
    // A tile of 300 cells allows 600 reclaims; the next one takes the budget below zero and
    // Traverse gives up.
    reclaimBudget = 2 * static_cast<int32_t>(cellCount);
}

// ======== Ready list ========

void PortalTraversal::LinkReady(uint16_t previous, uint16_t next, uint16_t entry)
{
    // The ready list is a ring closed by entry 0, whose next is the front and whose previous is
    // the back. An empty list has both at 0, so linking and unlinking need no special case for the
    // ends.
    entries[entry].previous = previous;
    entries[entry].next = next;
    entries[previous].next = entry;
    entries[next].previous = entry;
}

void PortalTraversal::AppendReady(uint16_t entry) { LinkReady(entries[0].previous, 0, entry); }

void PortalTraversal::PushReadyFront(uint16_t entry) { LinkReady(0, entries[0].next, entry); }

void PortalTraversal::UnlinkReady(uint16_t entry)
{
    const uint16_t previous = entries[entry].previous;
    const uint16_t next = entries[entry].next;
    entries[previous].next = next;
    entries[next].previous = previous;
    entries[entry].next = 0;
    entries[entry].previous = 0;
}

// ======== Portal step ========

void PortalTraversal::PortalStep(uint16_t source, const uint8_t* portal)
{
    const uint32_t word0 = ReadWord(portal, 0);
    const uint32_t axis = PortalAxis(word0);
    const bool gated = (word0 & PortalBits::Gated) != 0;
    const bool outside = (word0 & PortalBits::Outside) != 0;
    const int32_t target = static_cast<int32_t>(word0 & PortalBits::TargetTileMask);
    // Gated portals depend on their gates and not on the side the camera is on; the others are
    // dropped when they face away.
    if (gated ? !PortalGatesOpen(*scope, tile, portal) : !FacesCamera(portal))
        return;
    const bool sameTile = !outside && target == tileId;
    if (!sameTile) {
        // A portal into another tile counts while that tile's bit is set in the walker's open set;
        // the range check comes first because the bit index is taken from the record.
        if (outside ? outputDepth == nullptr
                    : (static_cast<uint32_t>(target) >= walker.tree.nodeCount ||
                       (walker.openTiles[target / 32] >> (target % 32) & 1u) == 0))
            return;
    }

    // The portal as a box in world units, and the face the camera sees of it (-1: none).
    float low[3];
    float high[3];
    int32_t face = -1;
    const float* camera = view->cameraPosition;
    if (gated) {
        GatedShapeBox(scope->view->block, portal, low, high);
        for (int a = 0; a < 3; ++a) {
            low[a] -= expansion[a];
            high[a] += expansion[a];
        }
        if (view->orthographic != 0) {
            face = dominantFace;
        } else {
            // Picks the side on which the camera is farthest outside the box. If it is 2 below the
            // low x side and 3 above the high y side, the face is 2, high y. Inside on all three
            // axes, the face stays -1.
            float best = 0.0f;
            for (int a = 0; a < 3; ++a) {
                if (low[a] - camera[a] > best) {
                    best = low[a] - camera[a];
                    face = 2 * a + 1;
                }
                if (camera[a] - high[a] > best) {
                    best = camera[a] - high[a];
                    face = 2 * a;
                }
            }
        }
    } else {
        const WorldBox rectangle = PortalRectangle(portal, TileBox(tile.record));
        const float rmin[3] = {rectangle.minimum.x, rectangle.minimum.y, rectangle.minimum.z};
        const float rmax[3] = {rectangle.maximum.x, rectangle.maximum.y, rectangle.maximum.z};
        for (int a = 0; a < 3; ++a) {
            // The rectangle stays flat along its own axis and grows in the other two.
            const float grow = static_cast<uint32_t>(a) == axis ? 0.0f : expansion[a];
            low[a] = rmin[a] - grow;
            high[a] = rmax[a] + grow;
        }
        const uint32_t side = (word0 & PortalBits::NegativeSide) != 0 ? 1u : 0u;
        face = static_cast<int32_t>(2 * axis + side);
        const int32_t d = cameraQuantised[axis] - static_cast<int32_t>(ReadWord(portal, 4) & 0xFFFFu);
        // With the camera this close to its plane the portal is seen edge-on, so its own face is
        // of no use. A side face in one of the other two axes is taken instead, or none when the
        // camera is within the opening.
        if (view->orthographic == 0 && (d < 0 ? -d : d) <= tolerance[axis]) {
            face = -1;
            int32_t best = 0;
            const uint32_t word2 = ReadWord(portal, 8);
            const uint32_t word3 = ReadWord(portal, 12);
            const uint32_t axes[2] = {(axis + 1) % 3, (axis + 2) % 3};
            const int32_t minimum[2] = {static_cast<int32_t>(word2 >> 16), static_cast<int32_t>(word3 >> 16)};
            const int32_t maximum[2] = {static_cast<int32_t>(word2 & 0xFFFFu), static_cast<int32_t>(word3 & 0xFFFFu)};
            for (int k = 0; k < 2; ++k) {
                const uint32_t a = axes[k];
                const int32_t below = minimum[k] - cameraQuantised[a] - tolerance[a];
                const int32_t above = cameraQuantised[a] - maximum[k] - tolerance[a];
                if (below > best) {
                    best = below;
                    face = static_cast<int32_t>(2 * a + 1);
                }
                if (above > best) {
                    best = above;
                    face = static_cast<int32_t>(2 * a);
                }
            }
        }
    }

    ViewEntry& from = entries[source];
    const int32_t r[4] = {from.coverage.x0 * 8, from.coverage.y0 * 4, from.coverage.x1 * 8, from.coverage.y1 * 4};
    // The rectangle starts as the source's own coverage and can just shrink, so a portal cannot
    // show more than the cell it is seen from.
    int32_t g[4] = {r[0], r[1], r[2], r[3]};
    ProjectedQuad quad{};
    if (face >= 0) {
        const int32_t a = face / 2;
        const int32_t u = (a + 1) % 3;
        const int32_t v = (a + 2) % 3;
        const float plane = (face & 1) != 0 ? low[a] : high[a];
        quad = ProjectFaceQuad(faces[face], plane, low[u], high[u], low[v], high[v]);
        bool behind = false;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (int k = 0; k < 4; ++k) {
            const float w = quad.vertices[k][2];
            // A corner at or behind the eye has no usable projection, so the source's rectangle is
            // then kept unnarrowed.
            if (!(w > 0.0f))
                behind = true;
            const float reciprocal = 1.0f / (w == 0.0f ? 1.0f : w);
            const float x = quad.vertices[k][0] * reciprocal;
            const float y = quad.vertices[k][1] * reciprocal;
            x0 = k == 0 || x < x0 ? x : x0;
            y0 = k == 0 || y < y0 ? y : y0;
            x1 = k == 0 || x > x1 ? x : x1;
            y1 = k == 0 || y > y1 ? y : y1;
        }
        if (!behind) {
            // Outward to whole pixels, so a partly covered pixel stays in the rectangle.
            const int32_t projected[4] = {ClampedFloor(x0), ClampedFloor(y0), ClampedCeil(x1), ClampedCeil(y1)};
            for (int k = 0; k < 2; ++k) {
                // Intersects with the source: a projection from 10.2 to 20.7 becomes 10 to 21, and
                // against a source from 16 to 64 it leaves 16 to 21.
                g[k] = projected[k] > r[k] ? projected[k] : r[k];
                g[k + 2] = projected[k + 2] < r[k + 2] ? projected[k + 2] : r[k + 2];
            }
        }
    }
    if (g[0] >= g[2] || g[1] >= g[3])
        return;

    // Target entry and its state.
    enum class State { New, Processed, Ready, Deferred } state = State::New;
    uint16_t targetEntry = 0;
    uint16_t targetNode = 0;
    const uint32_t targetCell = ReadWord(portal, 4) >> 16;
    if (sameTile) {
        if (targetCell >= MaxTileCells)
            return;
        const uint16_t value = cellMap[targetCell];
        // Values below the limit carry no state, which covers cells not yet reached as well as
        // those whose entry was reclaimed.
        if (value >= CellMapState::EntryValueLimit) {
            targetEntry = value & CellMapState::EntryMask;
            const uint16_t bits = value & CellMapState::Deferred;
            state = bits == CellMapState::Processed ? State::Processed
                                                    : (bits == CellMapState::Ready ? State::Ready : State::Deferred);
        } else {
            targetEntry = AllocEntry(targetCell);
        }
    } else if (outside) {
        targetEntry = outsideEntry;
        // Counting as Ready lets the outside entry collect coverage and then return before the
        // queueing below.
        state = State::Ready;
    } else {
        bool found = false;
        targetEntry = FindOrAllocEntry(target, targetCell, found, targetNode);
        // An entry found on the chain is already waiting for its tile, so it needs no queueing
        // either.
        state = found ? State::Ready : State::New;
    }
    if (targetEntry == 0) {
        // Skipping the target would report the cells behind it hidden: the query is unusable.
        scope->result = 2;
        return;
    }
    if (targetEntry == source)
        return;

    ViewEntry& to = entries[targetEntry];
    uint8_t blocks[4];
    ToBlocks(g, blocks);
    bool added = true;
    if (CoverageRect::Grow(*coveragePool, to.coverage, blocks, sameTile)) {
        scope->Count(Statistic::PortalsGrewTarget);
        if (!sameTile)
            scope->Count(Statistic::PortalsLeftTile);
        // Without a face to project, the source's coverage passes through whole; otherwise the
        // quad is rasterised against it.
        added = face < 0 ? CoverageRect::Merge(to.coverage, from.coverage, *coveragePool)
                         : RasterisePortal(to.coverage, g, quad, from.coverage, *coveragePool);
        if (!added) {
            // A new entry that gained no coverage is in no list and has no cell mark yet, so it
            // would be lost to the pool if it were not handed back here.
            if (state == State::New) {
                CoverageRect::Release(*coveragePool, to.coverage);
                to.coverage = CoverageRect();
                to.next = freeHead;
                freeHead = targetEntry;
            }
            return;
        }
        if (scope->HasFlag(QueryFlag::DrawPortals) && scope->view->debugSink != nullptr)
            scope->view->debugSink->DrawBox(low, high, gated ? PortalColourGated : PortalColourPassable);
    }

    // The entry is still waiting to be expanded and will carry the added coverage then.
    if (state == State::Ready || state == State::Deferred)
        return;
    // The cell was expanded with less coverage than it has now, so its portals have to be followed
    // again. It must leave the reclaim list first, because both lists use the same next link and
    // ReclaimEntry could otherwise take a ready entry. That list is singly linked, hence the
    // search for the predecessor.
    if (state == State::Processed) {
        scope->Count(Statistic::EntriesRequeued);
        if (reclaimHead == targetEntry) {
            reclaimHead = to.next;
        } else {
            for (uint16_t e = reclaimHead; e != 0; e = entries[e].next)
                if (entries[e].next == targetEntry) {
                    entries[e].next = to.next;
                    break;
                }
        }
        to.next = 0;
    }
    if (sameTile) {
        cellMap[targetCell] = static_cast<uint16_t>(targetEntry | CellMapState::Ready);
        ++readyCount;
        AppendReady(targetEntry);
    } else {
        // A cell of another tile waits on its node's chain until EnterTile moves it to the ready
        // list; its mark is set there too, because the cell map describes the current tile.
        uint16_t& chain = walker.compact[targetNode];
        to.next = chain & CompactNode::ChainMask;
        chain = static_cast<uint16_t>((chain & ~CompactNode::ChainMask) | targetEntry);
        for (int32_t i = 0; i < walker.pathCount; ++i)
            walker.compact[walker.path[i]] |= CompactNode::PendingMark;
    }
}

}  // namespace Visibility
