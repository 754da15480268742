// Object culling and depth writing for a retired view entry of the portal traversal.

#include <cmath>
#include <cstring>

#include "modules/visibility/cell_runs.h"
#include "modules/visibility/portal_traversal.h"

namespace Visibility {

namespace {

constexpr float ObjectColour[4] = {1.0f, 1.0f, 0.2f, 1.0f};
constexpr uint32_t ObjectBatch = 32;



// A coverage block is 8 x 4 pixels with one mask bit per pixel, and the rectangle is in block
// units. Pixel (13, 6) falls in block (1, 1). Pixels outside the rectangle count as uncovered.
bool Covered(const CoverageRect& coverage, int32_t x, int32_t y)
{
    const int32_t bx = x >> 3, by = y >> 2;
    if (coverage.masks == nullptr || bx < coverage.x0 || bx >= coverage.x1 || by < coverage.y0 || by >= coverage.y1)
        return false;
    return (coverage.MaskAt(bx, by) >> CoverageBit(x, y) & 1u) != 0;
}

}  // namespace

// Raises each covered pixel to the given depth if that is farther than what it holds, so the order
// in which entries are written does not matter. farDepth and depthWritten change only if some mask
// bit was set.
void PortalTraversal::WriteCoverageDepth(const CoverageRect& coverage, float depth)
{
    if (outputDepth == nullptr || coverage.masks == nullptr)
        return;
    bool wrote = false;
    for (int32_t by = coverage.y0; by < coverage.y1; ++by)
        for (int32_t bx = coverage.x0; bx < coverage.x1; ++bx) {
            const uint32_t mask = coverage.MaskAt(bx, by);
            if (mask == 0)
                continue;
            for (int32_t bit = 0; bit < 32; ++bit) {
                if ((mask >> bit & 1u) == 0)
                    continue;
                // A mask is two 4 x 4 halves side by side, bits 0 to 15 on the left. In block (1,
                // 1), bit 25 gives x = 8 + 4 + 1 = 13 and y = 4 + 9 / 4 = 6.
                const int32_t x = bx * 8 + (bit / 16) * 4 + bit % 4;
                const int32_t y = by * 4 + (bit % 16) / 4;
                float& stored = outputDepth[DepthIndex(x, y)];
                stored = depth > stored ? depth : stored;
                wrote = true;
            }
        }
    if (wrote) {
        farDepth = depth > farDepth ? depth : farDepth;
        depthWritten = 1;
    }
}

// Handles one view entry in three independent steps: test the cell's objects, write the cell's far
// depth under the entry's coverage, and report its visible cells. Each step is skipped when its
// outputs are absent, but without a writer nothing is done at all, not even the depth.
void PortalTraversal::CullCellObjects(uint16_t entry)
{
    const uint8_t* record = tile.record;
    const ViewEntry& viewEntry = entries[entry];
    if (record == nullptr || writer == nullptr || viewEntry.cell >= cellCount)
        return;
    const uint8_t* cell = TileData::CellRecord(record, viewEntry.cell);
    const uint8_t* block = scope->view->block;
    const CoverageRect& coverage = viewEntry.coverage;
    const int32_t entryPixels[4] = {coverage.x0 * 8, coverage.y0 * 4, coverage.x1 * 8, coverage.y1 * 4};
    const bool crossesPlanes = crossing.count > 0;

    // ---- Objects ----
    const uint32_t objectCount = static_cast<uint32_t>(BlockObjectCount(block));
    const uint32_t objectRuns = ReadWord(cell, 12);
    if ((writer->objectList != nullptr || writer->visibleObjects != nullptr) && writer->processedObjects != nullptr &&
        objectRuns != 0) {
        RunReader reader;
        reader.InitForCell(record, cell, true);
        const uint8_t* boxes = TableAt(block, BlockField::ObjectBoxes);
        const uint8_t* ranges = TableAt(block, BlockField::ObjectRanges);
        // Null here makes TestObject leave out the distance table test.
        const uint8_t* distanceRecords = distanceTablePresent != 0 ? TableAt(record, TileField::DistanceRecords) : nullptr;
        uint32_t batch[ObjectBatch];
        for (;;) {
            uint32_t kept = 0;
            uint32_t id = 0;
            // The id is checked against the object count before it indexes the bit array. The loop
            // ends only on a full batch or an exhausted reader, so kept is 0 only at the end: 70
            // fresh ids give batches of 32, 32 and 6, then 0.
            while (kept < ObjectBatch && reader.Next(id))
                if (id < objectCount && !TestBit(writer->processedObjects, id))
                    batch[kept++] = id;
            if (kept == 0)
                break;
            for (uint32_t k = 0; k < kept; ++k)
                TestObject(batch[k], boxes, ranges, distanceRecords, coverage, entryPixels, crossesPlanes);
        }
    }

    // ---- Depth ----
    if (outputDepth != nullptr) {
        const WorldBox box = DequantiseBox(cell + 24, TileBox(record));
        float minimum[4] = {box.minimum.x - expansion[0], box.minimum.y - expansion[1], box.minimum.z - expansion[2], 1.0f};
        float maximum[4] = {box.maximum.x + expansion[0], box.maximum.y + expansion[1], box.maximum.z + expansion[2], 1.0f};
        if (crossesPlanes) {
            PlaneList cellPlanes;
            if (view->ListPlanesOutside(minimum, maximum, cellPlanes, &crossing)) {
                float clippedMinimum[4];
                float clippedMaximum[4];
                view->ClipBoxBounds(minimum, maximum, &cellPlanes, clippedMinimum, clippedMaximum);
                std::memcpy(minimum, clippedMinimum, sizeof(minimum));
                std::memcpy(maximum, clippedMaximum, sizeof(maximum));
            }
        }
        // Uses the farthest corner, so the stored depth does not hide things inside the cell's own
        // box. The limit of 1 matches the clamp in OcclusionBuffer::TestBox.
        float depth = BoxCornerDepth(*view, minimum, maximum, true);
        depth = depth < 1.0f ? depth : 1.0f;
        WriteCoverageDepth(coverage, depth);
    }

    // ---- Visible cells ----
    IndexList* cells = writer->cellList;
    if (cells != nullptr && writer->visibleCells != nullptr) {
        const uint32_t cellTotal = static_cast<uint32_t>(BlockCellCount(block));
        auto report = [&](uint32_t id) {
            if (id >= cellTotal || TestBit(writer->visibleCells, id))
                return;
            SetBit(writer->visibleCells, id);
            if (cells->count < cells->capacity)
                cells->data[cells->count] = static_cast<int32_t>(id);
            // The count goes on rising past capacity while the data stops there: 6 cells with room
            // for 4 store 4 and count 6. Readers must limit the count before indexing.
            ++cells->count;
        };
        const uint32_t runs = ReadWord(cell, 20);
        // A cell without runs carries its single id directly in the record.
        if (runs == 0) {
            report(ReadWord(cell, 16));
        } else {
            RunReader reader;
            reader.InitForCell(record, cell, false);
            uint32_t id = 0;
            while (reader.Next(id))
                report(id);
        }
    }
}

// Applies the tests in turn: range, frustum, distance table, screen size, then pixels. The first
// four do not depend on the entry's coverage, so a rejection there is final and marks the object
// processed. A pixel failure returns unmarked, because another entry may still show the object.
void PortalTraversal::TestObject(uint32_t id, const uint8_t* boxes, const uint8_t* ranges,
                                 const uint8_t* distanceRecords, const CoverageRect& coverage,
                                 const int32_t entryPixels[4], bool crossesPlanes)
{
    scope->Count(Statistic::ObjectsTested);
    if (boxes == nullptr)
        return;
    float minimum[4];
    float maximum[4];
    ReadObjectBox(boxes, id, minimum, maximum);
    auto decide = [&](Statistic statistic) {
        SetBit(writer->processedObjects, id);
        scope->Count(statistic);
    };

    float rangeMinimum[3] = {minimum[0], minimum[1], minimum[2]};
    float rangeMaximum[3] = {maximum[0], maximum[1], maximum[2]};
    if (ranges != nullptr) {
        float nearLimit = 0.0f;
        float farLimit = 0.0f;
        ReadObjectRange(ranges, id, rangeMinimum, rangeMaximum, nearLimit, farLimit);
        // Works on squared distance, so the limits are compared without a root. The near limit is
        // inclusive and the far one exclusive: with limits 100 and 400, a value of 100 stays and
        // 400 is rejected.
        const float squared = SquaredDistanceToBox(referencePosition, rangeMinimum, rangeMaximum) * squaredDistanceScale;
        if (squared >= farLimit || squared < nearLimit) {
            decide(Statistic::ObjectsOutsideRange);
            return;
        }
    }

    float grownMinimum[4];
    float grownMaximum[4];
    for (int a = 0; a < 3; ++a) {
        grownMinimum[a] = minimum[a] - view->margin[a];
        grownMaximum[a] = maximum[a] + view->margin[a];
    }
    grownMinimum[3] = grownMaximum[3] = 1.0f;
    if (crossesPlanes) {
        bool outside = false;
        for (int32_t i = 0; i < crossing.count && !outside; ++i) {
            const float* plane = view->planes[crossing.indices[i]];
            float corner[3];
            for (int a = 0; a < 3; ++a)
                corner[a] = plane[a] >= 0.0f ? grownMaximum[a] : grownMinimum[a];
            outside = Row(plane, corner) < 0.0f;
        }
        // A box can pass every plane singly and still miss the frustum near its edges; comparing
        // with the view's bounds catches some of these. Boxes that just touch the bounds are kept.
        for (int a = 0; a < 3 && !outside; ++a)
            outside = grownMaximum[a] < view->boundsMinimum[a] || grownMinimum[a] > view->boundsMaximum[a];
        if (outside) {
            decide(Statistic::ObjectsOutsideFrustum);
            return;
        }
    }

    if (distanceRecords != nullptr && DistanceTableCulls(id, distanceRecords)) {
        decide(Statistic::ObjectsCulledByDistanceTable);
        return;
    }

    float ndc[4];
    const float screenSize = ObjectScreenRect(*view, grownMinimum, grownMaximum, ndc);
    if (minimumScreenSize > screenSize) {
        decide(Statistic::ObjectsBelowScreenSize);
        return;
    }
    int32_t pixels[4] = {PixelEdge(ndc[0], false), PixelEdge(ndc[1], false), PixelEdge(ndc[2], true), PixelEdge(ndc[3], true)};
    for (int k = 0; k < 2; ++k) {
        pixels[k] = pixels[k] > entryPixels[k] ? pixels[k] : entryPixels[k];
        pixels[k + 2] = pixels[k + 2] < entryPixels[k + 2] ? pixels[k + 2] : entryPixels[k + 2];
    }
    if (pixels[0] >= pixels[2] || pixels[1] >= pixels[3])
        return;
    bool visible = false;
    if (inputDepth != nullptr) {
        const float nearest = BoxCornerDepth(*view, grownMinimum, grownMaximum, false);
        for (int32_t y = pixels[1]; y < pixels[3] && !visible; ++y)
            for (int32_t x = pixels[0]; x < pixels[2] && !visible; ++x)
                visible = Covered(coverage, x, y) && inputDepth[DepthIndex(x, y)] >= nearest;
    } else {
        visible = CoverageRect::TestRect(coverage, pixels);
    }
    if (!visible)
        return;

    // The distance handed on is the plain square, without the scale used in the range test, and is
    // measured to the range box if one was read.
    RecordVisibleObject(*scope, *writer, id, SquaredDistanceToBox(referencePosition, rangeMinimum, rangeMaximum),
                        screenSize);
    if (scope->HasFlag(QueryFlag::DrawObjects) && scope->view->debugSink != nullptr)
        scope->view->debugSink->DrawBox(minimum, maximum, ObjectColour);
}

bool PortalTraversal::DistanceTableCulls(uint32_t id, const uint8_t* distanceRecords) const
{
    // Widened to 64 bits before multiplying so that a large id cannot overflow the offset.
    const uint64_t at = uint64_t{id} * DistanceRecordSize;
    const float reference[3] = {ReadFloat(distanceRecords, at + 48), ReadFloat(distanceRecords, at + 52),
                                ReadFloat(distanceRecords, at + 56)};
    const bool orthographic = view->orthographic != 0;
    float direction[3];
    // Points from the object's reference point to the camera. An orthographic view has one
    // direction for all objects, the reverse of plane 0's normal.
    for (int a = 0; a < 3; ++a)
        direction[a] = orthographic ? -view->planes[0][a] : view->cameraPosition[a] - reference[a];
    int32_t face = 0;
    int32_t u = 0;
    int32_t v = 0;
    DirectionGridCell(direction, face, u, v);
    // Faces come in pairs per axis, so face 5 gives axis 2. The magnitude is the distance along
    // that axis alone, not the full length.
    const int32_t dominant = face / 2;
    const float magnitude = std::fabs(direction[dominant]);
    uint32_t half = 0;
    // An object without a table value is kept.
    if (!DistancePaletteValue(tile.record, distanceRecords, id, face, u, v, half))
        return false;
    // The stored 16 bits are the upper half of a 32-bit float: 0x4120 becomes 0x41200000, which is
    // 10.0.
    const uint32_t bits = half << 16;
    float sample;
    std::memcpy(&sample, &bits, sizeof(sample));
    // With a sample of 10 and a near distance of 0.5, a magnitude of 12 culls the object and 10.2
    // keeps it.
    if (!orthographic)
        return sample + nearDistance <= magnitude;
    const float* n = view->planes[0];
    // The distance to plane 0 is projected onto the dominant axis so that it compares with the
    // sample: 20 along a normal component of 0.8 gives 16, which culls a sample of 10.
    const float side = Row(n, reference);
    return sample <= std::fabs(side * n[dominant]);
}

}  // namespace Visibility
