/*
 * Fills a 64 x 64 depth buffer, and gathers visible cells and objects on the way, by sending one
 * ray per pixel from the camera to the far plane. Run sets the writer, finds the camera's cell
 * through Start, then for each pixel sets up the ray, seeds the stack with that cell and calls
 * CastRay. CastRay floods from cell to cell through portals, raising reach as it goes, and
 * TestCellObjects checks the objects it meets. Run turns the final reach into a depth. The visited
 * bits belong to one ray, while the writer's bits and lists build up across rays.
 */
#include "modules/visibility/ray_cast_traversal.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/base/bit_words.h"
#include "modules/visibility/cell_runs.h"
#include "modules/visibility/geometry_primitives.h"
#include "modules/visibility/tile_walks.h"

namespace Visibility {

namespace {

constexpr float RayColour[4] = {0.8f, 0.8f, 1.0f, 1.0f};
constexpr float CrossSize = 0.05f;
// Stands in for 1 / 0 in the ray's reciprocals, so no slab product is 0 x infinity.
constexpr float ReciprocalLimit = 1.0e30f;

float SafeReciprocal(float value)
{
    // Magnitudes up to 1e-30 are clamped, so 1e-31 gives 1e30 instead of 1e31. signbit rather than
    // a comparison keeps the direction of a negative zero.
    if (std::fabs(value) * ReciprocalLimit <= 1.0f)
        return std::signbit(value) ? -ReciprocalLimit : ReciprocalLimit;
    return 1.0f / value;
}

// Maps a pixel's centre to clip space, -1 to 1: pixel 0 gives 0.5 / 32 - 1 = -0.984375 and pixel
// 63 gives 0.984375, so no ray runs exactly along the border of the view.
float PixelToNormalised(int32_t pixel) { return (static_cast<float>(pixel) + 0.5f) / 32.0f - 1.0f; }

}  // namespace

// Null also when the scope has no data block, since the visited bits are sized from the block's
// cell count. The scope and the view are kept as pointers and must outlive the record.
RayCastTraversal* RayCastTraversal::Construct(QueryScope& scope, const QueryView& view, const TraversalOptions* options)
{
    const uint8_t* block = scope.view != nullptr ? scope.view->block : nullptr;
    if (block == nullptr)
        return nullptr;
    void* memory = scope.arena.Alloc(sizeof(RayCastTraversal));
    if (memory == nullptr)
        return nullptr;
    RayCastTraversal* traversal = new (memory) RayCastTraversal();
    traversal->stack = static_cast<RayCell*>(scope.arena.Alloc(sizeof(RayCell) * RayCellStackCapacity));
    const int32_t cells = BlockCellCount(block);
    traversal->visitedWords = WordsForBits(static_cast<uint32_t>(cells < 0 ? 0 : cells));
    // The extra 4 bytes keep the request above zero for a block without cells. A failed stack
    // leaves visitedCells null as well, so the one test below covers both allocations.
    traversal->visitedCells =
        traversal->stack != nullptr ? static_cast<uint32_t*>(scope.arena.Alloc(size_t{traversal->visitedWords} * 4 + 4))
                                    : nullptr;
    if (traversal->visitedCells == nullptr) {
        scope.arena.Release(memory);
        return nullptr;
    }
    traversal->scope = &scope;
    traversal->view = &view;
    InvertMatrix4x4(view.clipMatrix, traversal->inverseClip);
    traversal->camera = Vector3f(view.cameraPosition[0], view.cameraPosition[1], view.cameraPosition[2]);
    traversal->minimumScreenSize = options != nullptr ? options->minimumScreenSize : 0.0f;
    // Null options or a scale of zero or less mean 1. The scale is squared because it multiplies
    // squared distances: with a scale of 2, an object 10 away is judged as 10 * 10 * 4 = 400, that
    // is as if 20 away.
    const float scale = options != nullptr && options->distanceScale > 0.0f ? options->distanceScale : 1.0f;
    traversal->squaredDistanceScale = scale * scale;
    return traversal;
}

void RayCastTraversal::Release(QueryScope& scope, RayCastTraversal* traversal)
{
    if (traversal == nullptr)
        return;
    // The record goes last because the other two pointers are read from it.
    scope.arena.Release(traversal->visitedCells);
    scope.arena.Release(traversal->stack);
    scope.arena.Release(traversal);
}

int32_t RayCastTraversal::Start(RayCell& out)
{
    // Reads writer, so Run must set it before this call. The failing returns come before the depth
    // buffer is cleared and leave it as it was.
    const LocatedPoint located = LocatePoint(*scope, camera);
    if (located.tile < 0 || located.cell < 0)
        return 5;
    const TileView startTile = scope->view->TileRecord(located.tile);
    if (startTile.record == nullptr || ReadWord(startTile.record, TileField::Cells) == 0)
        return 3;
    const uint8_t* ranges = TableAt(scope->view->block, BlockField::TileRangeTable);
    out.entry = 0.0f;
    out.tile = located.tile;
    out.cell = static_cast<uint32_t>(located.cell);
    // The range table holds the global number of a tile's first cell: with a first cell of 120,
    // cell 5 of the tile is global cell 125. The visited bits are indexed by this number.
    out.globalCell = (ranges != nullptr ? ReadWord(ranges, uint64_t(located.tile) * 4) : 0u) + out.cell;
    // The start tile's expansion is used for the portals of the whole query, also for those in
    // other tiles.
    expansion = ReadFloat(startTile.record, TileField::PortalExpansion);
    if (writer->output != nullptr && writer->output->depth != nullptr)
        std::memset(writer->output->depth, 0, sizeof(float) * DepthBufferPixels);
    return 0;
}

int32_t RayCastTraversal::Run(ResultWriter& resultWriter)
{
    if (view->orthographic != 0)
        return 7;
    // Start and CastRay reach the caller's buffers through this pointer, so it is set before
    // either runs.
    writer = &resultWriter;
    const int32_t code = Start(start);
    if (code != 0)
        return code;
    float* depth = writer->output != nullptr ? writer->output->depth : nullptr;
    // The footprint: half the gap between neighbouring rays at the far end, on every axis.
    const Vector3f a = UnprojectPoint(inverseClip, PixelToNormalised(0), PixelToNormalised(0), RayFarDepth);
    const Vector3f b = UnprojectPoint(inverseClip, PixelToNormalised(1), PixelToNormalised(1), RayFarDepth);
    // Both pixel coordinates step by one between the two points, so the gap is the diagonal
    // between neighbouring rays at the far plane. It is measured once, at pixel (0, 0), and used
    // for the entire image.
    const float gap = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    VisibilityDebugSink* sink = scope->HasFlag(QueryFlag::DrawDepth) ? scope->view->debugSink : nullptr;
    for (int32_t y = 0; y < DepthBufferSize; ++y)
        for (int32_t x = 0; x < DepthBufferSize; ++x) {
            const Vector3f far = UnprojectPoint(inverseClip, PixelToNormalised(x), PixelToNormalised(y), RayFarDepth);
            // Left unnormalised on purpose: the vector runs from the camera to the far point, so
            // distances along the ray are fractions where 0 is the camera and 1 the far point. The
            // entry and reach values and the tests against 1 depend on this.
            direction = Vector3f(far.x - camera.x, far.y - camera.y, far.z - camera.z);
            const double squared = double(direction.x) * direction.x + double(direction.y) * direction.y +
                                   double(direction.z) * direction.z;
            ray.origin = camera;
            ray.direction = direction;
            ray.reciprocal = Vector3f(SafeReciprocal(direction.x), SafeReciprocal(direction.y), SafeReciprocal(direction.z));
            // One over the squared ray length, summed in double; a direction of (300, 0, 400)
            // gives 1 / 250000. A ray of no length gets 0 instead of a division by zero.
            ray.distanceFactor = squared > 0.0 ? static_cast<float>(1.0 / squared) : 0.0f;
            ray.margin = Vector3f(gap * 0.5f, gap * 0.5f, gap * 0.5f);
            reach = 0.0f;
            stack[0] = start;
            stackCount = 1;
            // Cleared for every ray, since a cell that one ray passed must stay open to the next.
            std::memset(visitedCells, 0, size_t{visitedWords} * 4);
            // An overflow ends the whole query. Pixels not yet reached keep the 0 written by
            // Start, and cells and objects already recorded stay in the writer.
            if (!CastRay())
                return 2;
            const Vector3f end(camera.x + reach * direction.x, camera.y + reach * direction.y,
                               camera.z + reach * direction.z);
            if (depth != nullptr) {
                // A ray that reached the far point, or went past it, stores 1 without projecting
                // anything.
                float value = 1.0f;
                if (reach < 1.0f) {
                    const float p[3] = {end.x, end.y, end.z};
                    const float z = Row(view->clipMatrix + 8, p);
                    // Clip z over clip w, from the third and fourth matrix rows. A z of zero or
                    // less stores 0, the nearest depth, and skips the division.
                    value = z > 0.0f ? z / Row(view->clipMatrix + 12, p) : 0.0f;
                }
                depth[DepthIndex(x, y)] = value;
            }
            if (sink != nullptr) {
                const float from[3] = {camera.x, camera.y, camera.z};
                const float to[3] = {end.x, end.y, end.z};
                sink->DrawLine(from, to, RayColour);
                // Marks the end point with three axis-aligned lines, each 0.1 long and centred on
                // it.
                for (int axis = 0; axis < 3; ++axis) {
                    float low[3] = {end.x, end.y, end.z};
                    float high[3] = {end.x, end.y, end.z};
                    low[axis] -= CrossSize;
                    high[axis] += CrossSize;
                    sink->DrawLine(low, high, RayColour);
                }
            }
        }
    return 0;
}

void RayCastTraversal::SelectTile(int32_t id)
{
    // Keeps the last tile's view, also from one ray to the next, so a run of cells in the same
    // tile costs a single lookup.
    if (id == tileId)
        return;
    tileId = id;
    tile = scope->view->TileRecord(id);
}

// Depth-first flood for the ray set up by Run, which must have put the start cell on the stack and
// cleared reach and the visited bits. A cell is marked when it is popped, not when it is pushed,
// so it can wait on the stack twice; the test after the pop drops the second copy.
bool RayCastTraversal::CastRay()
{
    const uint8_t* ranges = TableAt(scope->view->block, BlockField::TileRangeTable);
    const uint32_t totalCells = static_cast<uint32_t>(BlockCellCount(scope->view->block));
    while (stackCount > 0) {
        const RayCell current = stack[--stackCount];
        if (current.globalCell >= totalCells || TestBit(visitedCells, current.globalCell))
            continue;
        SetBit(visitedCells, current.globalCell);
        SelectTile(current.tile);
        const uint8_t* record = tile.record;
        if (record == nullptr || current.cell >= TileData::CellCount(record))
            continue;
        const uint8_t* cell = TileData::CellRecord(record, current.cell);

        IndexList* cells = writer->cellList;
        // The upper half of the cell count word tells whether the tile's cell records carry the
        // words at 16 and 20. Without them the cell is not listed, but the ray still passes
        // through it.
        if (cells != nullptr && writer->visibleCells != nullptr && (ReadWord(record, TileField::CellCount) >> 16) != 0) {
            uint32_t id = ReadWord(cell, 16);
            // With a zero here the word at 16 is the id itself. Otherwise the id is the first one
            // the reader delivers, and an empty run sets id to totalCells, which the range test
            // below rejects.
            if (ReadWord(cell, 20) != 0) {
                RunReader reader;
                reader.InitForCell(record, cell, false);
                if (!reader.Next(id))
                    id = totalCells;
            }
            if (id < totalCells && !TestBit(writer->visibleCells, id)) {
                SetBit(writer->visibleCells, id);
                // The count goes on past the capacity so that the caller can see the overflow: 130
                // cells in a list of 100 store 100 entries and leave a count of 130.
                if (cells->count < cells->capacity)
                    cells->data[cells->count] = static_cast<int32_t>(id);
                ++cells->count;
            }
        }
        if ((writer->objectList != nullptr || writer->visibleObjects != nullptr) && writer->processedObjects != nullptr)
            TestCellObjects(cell);

        const WorldBox tileBox = TileBox(record);
        const WorldBox box = DequantiseBox(cell + 24, tileBox);
        float entry = 0.0f;
        float exit = 0.0f;
        // The exact ray: the footprint would carry the depth past the cell's far side.
        RayBoxState exact = ray;
        exact.margin = Vector3f(0.0f, 0.0f, 0.0f);
        // reach only grows, so the ray ends at the farthest exit among the cells it flooded,
        // whatever order the stack gives them in.
        if (RayBoxInterval(exact, box.minimum, box.maximum, entry, exit))
            reach = exit > reach ? exit : reach;

        const RecordRange portals = CellPortals(tile, current.cell);
        for (uint32_t p = 0; p < portals.count; ++p) {
            const uint8_t* portal = portals.records + uint64_t{p} * PortalRecordSize;
            const uint32_t word0 = ReadWord(portal, 0);
            if ((word0 & PortalBits::RayCastIgnored) != 0)
                continue;
            const uint32_t axis = (word0 >> PortalBits::AxisShift) % 3;
            if ((word0 & PortalBits::Gated) != 0) {
                // A gated portal lets the ray through on its gates alone. Its words 2 and 3 name
                // runs in block tables, not a rectangle the ray could be tested against.
                if (!PortalGatesOpen(*scope, tile, portal))
                    continue;
            } else {
                const float plane = AxisValue(PortalRectangle(portal, tileBox).minimum, axis);
                const float cameraOnAxis = AxisValue(camera, axis);
                const bool negative = (word0 & PortalBits::NegativeSide) != 0;
                // Regular portals work from one side only. With the plane at 10 and the
                // negative-side bit clear, a camera at 8 is refused and one at 12 passes; with the
                // bit set it is the other way round. A camera exactly on the plane passes in both
                // cases.
                if (negative ? cameraOnAxis > plane : cameraOnAxis < plane)
                    continue;
                WorldBox rectangle = PortalRectangle(portal, tileBox);
                // Widens the rectangle within its plane only; along the portal's axis it stays
                // flat.
                for (uint32_t a = 0; a < 3; ++a)
                    if (a != axis) {
                        SetAxisValue(rectangle.minimum, a, AxisValue(rectangle.minimum, a) - expansion);
                        SetAxisValue(rectangle.maximum, a, AxisValue(rectangle.maximum, a) + expansion);
                    }
                // A portal the ray leaves before it entered this cell lies behind it: after an
                // entry at 0.4, a portal with an exit of 0.3 is skipped, so the flood does not
                // turn back.
                if (!RayBoxInterval(ray, rectangle.minimum, rectangle.maximum, entry, exit) ||
                    exit < current.entry)
                    continue;
            }
            if ((word0 & PortalBits::Outside) != 0) {
                // Nothing beyond the opening stops the ray, so the pixel gets the far depth. The
                // remaining portals and stacked cells are still processed for the cells and
                // objects behind them.
                reach = 1.0f;
                continue;
            }
            RayCell next;
            // Taking the larger value keeps the entry from falling along a chain of cells, which
            // the test against current.entry relies on.
            next.entry = entry > current.entry ? entry : current.entry;
            next.tile = static_cast<int32_t>(word0 & PortalBits::TargetTileMask);
            // The upper half of word 1 is the target cell within its tile; the lower half is the
            // portal's plane coordinate.
            next.cell = ReadWord(portal, 4) >> 16;
            next.globalCell = (ranges != nullptr ? ReadWord(ranges, uint64_t(next.tile) * 4) : 0u) + next.cell;
            if (next.globalCell >= totalCells || TestBit(visitedCells, next.globalCell))
                continue;
            // A ray whose cells do not fit would stop short and report a nearer depth, which
            // hides more: the query is unusable instead.
            if (stackCount >= RayCellStackCapacity)
                return false;
            stack[stackCount++] = next;
        }
    }
    return true;
}

// Tests the cell's objects against the widened ray, not the exact one, so that an object lying
// between two pixel centres can still be hit. An object that fails a test is not marked here and
// can be found by a later ray.
void RayCastTraversal::TestCellObjects(const uint8_t* cell)
{
    const uint8_t* block = scope->view->block;
    const uint8_t* boxes = TableAt(block, BlockField::ObjectBoxes);
    const uint8_t* ranges = TableAt(block, BlockField::ObjectRanges);
    const uint32_t objectCount = static_cast<uint32_t>(BlockObjectCount(block));
    if (boxes == nullptr)
        return;
    RunReader reader;
    reader.InitForCell(tile.record, cell, true);
    uint32_t id = 0;
    const float cameraPoint[3] = {camera.x, camera.y, camera.z};
    while (reader.Next(id)) {
        if (id >= objectCount || TestBit(writer->processedObjects, id))
            continue;
        float minimum[4];
        float maximum[4];
        ReadObjectBox(boxes, id, minimum, maximum);
        float ndc[4];
        const float screenSize = ObjectScreenRect(*view, minimum, maximum, ndc);
        if (screenSize < minimumScreenSize)
            continue;
        float entry = 0.0f;
        float exit = 0.0f;
        if (!RayBoxInterval(ray, Vector3f(minimum[0], minimum[1], minimum[2]), Vector3f(maximum[0], maximum[1], maximum[2]),
                            entry, exit))
            continue;
        // The object's own box serves for the distance unless a range table supplies another one.
        float rangeMinimum[3] = {minimum[0], minimum[1], minimum[2]};
        float rangeMaximum[3] = {maximum[0], maximum[1], maximum[2]};
        if (ranges != nullptr) {
            float nearLimit = 0.0f;
            float farLimit = 0.0f;
            ReadObjectRange(ranges, id, rangeMinimum, rangeMaximum, nearLimit, farLimit);
            const float squared = SquaredDistanceToBox(cameraPoint, rangeMinimum, rangeMaximum) * squaredDistanceScale;
            // The limits are compared with squared distances, and the interval is half open: with
            // limits of 100 and 400, a value of 100 passes and 400 does not. The negated form also
            // rejects a NaN.
            if (!(squared >= nearLimit && squared < farLimit))
                continue;
        }
        if (!view->BoxInFrustum(minimum, maximum))
            continue;
        // The distance handed on is without the scale, which only affects the range test above.
        RecordVisibleObject(*scope, *writer, id, SquaredDistanceToBox(cameraPoint, rangeMinimum, rangeMaximum),
                            screenSize);
    }
}

}  // namespace Visibility
