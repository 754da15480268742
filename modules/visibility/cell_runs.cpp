/*
 * Unpacks a tile's packed tables and scores objects against a view for the visibility traversals.
 * A RunReader is pointed at one cell with InitForCell, then Next is called until it fails, each
 * success yielding one index decoded through ReadRunBits. For an object id, the box and range
 * readers fetch its bounds, the depth, distance and screen-rectangle helpers measure them, and
 * RecordVisibleObject stores the outcome in the caller's ResultWriter. The direction grid and
 * palette lookups pair up: the face and cell from the first select the sample read by the second.
 */
#include "modules/visibility/cell_runs.h"

#include <cmath>

#include "modules/visibility/portal_traversal.h"

namespace Visibility {

uint32_t ReadRunBits(const uint8_t* stream, uint64_t bit, uint32_t width)
{
    // An empty field returns before the stream is touched.
    if (width == 0)
        return 0;
    const uint64_t word = bit / 32;
    const uint32_t shift = static_cast<uint32_t>(bit % 32);
    uint64_t value = ReadWord(stream, word * 4) >> shift;
    // A field can straddle two words: at bit 30 with width 5, two bits come from the first word
    // and three from the next, moved up by 2. This branch implies a shift of at least 1, so the
    // left shift stays below 32.
    if (shift + width > 32)
        value |= uint64_t{ReadWord(stream, (word + 1) * 4)} << (32 - shift);
    return width == 32 ? static_cast<uint32_t>(value) : static_cast<uint32_t>(value & ((1ull << width) - 1));
}

void RunReader::InitForCell(const uint8_t* tile, const uint8_t* cell, bool objects)
{
    // One word packs four 5-bit widths: start and length for object runs in bits 0 to 9, the same
    // pair for cell runs in bits 10 to 19.
    const uint32_t widths = ReadWord(tile, TileField::RunWidths) >> (objects ? 0 : 10);
    stream = TableAt(tile, objects ? TileField::ObjectRuns : TileField::CellRuns);
    startWidth = widths & 31u;
    lengthWidth = (widths >> 5) & 31u;
    // The cell stores the index of its first run, not a bit position. Runs have a fixed size
    // within a stream, so multiplying gives the offset, in 64 bits because the product can exceed
    // 32.
    bit = uint64_t{startWidth + lengthWidth} * ReadWord(cell, objects ? 8 : 16);
    runsLeft = ReadWord(cell, objects ? 12 : 20);
    value = 0;
    lengthLeft = 0;
}

bool RunReader::Next(uint32_t& out)
{
    // A loop rather than a test, so that runs of length zero are skipped. A run with start 7 and
    // length 3 yields 7, 8 and 9 over three calls before the next run is decoded.
    while (lengthLeft == 0) {
        if (runsLeft == 0 || stream == nullptr)
            return false;
        value = ReadRunBits(stream, bit, startWidth);
        lengthLeft = ReadRunBits(stream, bit + startWidth, lengthWidth);
        bit += uint64_t{startWidth} + lengthWidth;
        --runsLeft;
    }
    out = value++;
    --lengthLeft;
    return true;
}

float BoxCornerDepth(const QueryView& view, const float minimum[3], const float maximum[3], bool farthest)
{
    float p[3];
    // The sign of each normal component picks the box end on that axis. For a normal of (1, -1,
    // 0), the farthest corner takes maximum x, minimum y and maximum z; the nearest takes the
    // opposite ends.
    for (int a = 0; a < 3; ++a)
        p[a] = (view.planes[0][a] >= 0.0f) == farthest ? maximum[a] : minimum[a];
    const float depth = Row(view.clipMatrix + 8, p);
    if (!(depth > 0.0f))
        return 0.0f;
    return depth / Row(view.clipMatrix + 12, p);
}

float SquaredDistanceToBox(const float point[3], const float minimum[3], const float maximum[3])
{
    double sum = 0.0;
    for (int a = 0; a < 3; ++a) {
        // Clamping the point to the box gives the closest box point, so a point inside has
        // distance 0. On an axis spanning 0 to 2, a point at 5 contributes 9.
        const float c = point[a] < minimum[a] ? minimum[a] : (point[a] > maximum[a] ? maximum[a] : point[a]);
        const double d = double(point[a]) - c;
        sum += d * d;
    }
    return static_cast<float>(sum);
}

float ObjectScreenRect(const QueryView& view, const float minimum[3], const float maximum[3], float ndc[4])
{
    // Row of each corner, from the products of each axis's two ends taken once: the same
    // products summed in Row's order give Row's values bit for bit.
    const float* rows[3] = {view.clipMatrix, view.clipMatrix + 4, view.clipMatrix + 12};
    double products[3][3][2];
    for (int r = 0; r < 3; ++r)
        for (int a = 0; a < 3; ++a) {
            products[r][a][0] = double(rows[r][a]) * minimum[a];
            products[r][a][1] = double(rows[r][a]) * maximum[a];
        }
    // The low three bits of k choose the end on x, y and z: k = 5 is maximum x, minimum y, maximum
    // z.
    const auto row = [&](int r, int k) {
        return static_cast<float>(products[r][0][k & 1] + products[r][1][(k >> 1) & 1] + products[r][2][(k >> 2) & 1] +
                                  rows[r][3]);
    };
    // The running bounds stay in locals: ndc may alias the view, so bounds kept in it would
    // be stored and read back for every corner.
    bool allInFront = true;
    float lowX = 0.0f, lowY = 0.0f, highX = 0.0f, highY = 0.0f;
    for (int k = 0; k < 8; ++k) {
        const float w = row(2, k);
        // Dividing by a w that is zero, negative or NaN would give a meaningless bound, so one
        // such corner abandons the whole rectangle.
        if (!(w > 0.0f)) {
            allInFront = false;
            break;
        }
        const float x = row(0, k) / w;
        const float y = row(1, k) / w;
        lowX = k == 0 || x < lowX ? x : lowX;
        lowY = k == 0 || y < lowY ? y : lowY;
        highX = k == 0 || x > highX ? x : highX;
        highY = k == 0 || y > highY ? y : highY;
    }
    if (allInFront) {
        ndc[0] = lowX;
        ndc[1] = lowY;
        ndc[2] = highX;
        ndc[3] = highY;
    } else {
        ndc[0] = ndc[1] = -1.0f;
        ndc[2] = ndc[3] = 1.0f;
    }
    auto clamp1 = [](float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); };
    // Only the size uses clamped edges; ndc keeps the unclamped ones. A box wholly to one side
    // collapses to zero width, for example x from 1.5 to 2 becomes 1 to 1.
    return (clamp1(ndc[2]) - clamp1(ndc[0])) * (clamp1(ndc[3]) - clamp1(ndc[1])) * ScreenSizeScale;
}

void ReadObjectBox(const uint8_t* boxes, uint32_t id, float minimum[4], float maximum[4])
{
    for (int a = 0; a < 3; ++a) {
        minimum[a] = ReadFloat(boxes, uint64_t{id} * ObjectBoxSize + 4 * a);
        maximum[a] = ReadFloat(boxes, uint64_t{id} * ObjectBoxSize + 12 + 4 * a);
    }
    minimum[3] = maximum[3] = 1.0f;
}

void ReadObjectRange(const uint8_t* ranges, uint32_t id, float minimum[3], float maximum[3], float& nearSquared,
                     float& farSquared)
{
    // Each record interleaves corners and limits: minimum at 0, near limit at 12, maximum at 16,
    // far limit at 28.
    const uint64_t at = uint64_t{id} * ObjectRangeSize;
    for (int a = 0; a < 3; ++a) {
        minimum[a] = ReadFloat(ranges, at + 4 * a);
        maximum[a] = ReadFloat(ranges, at + 16 + 4 * a);
    }
    nearSquared = ReadFloat(ranges, at + 12);
    farSquared = ReadFloat(ranges, at + 28);
}

void RecordVisibleObject(QueryScope& scope, ResultWriter& writer, uint32_t id, float squaredDistance, float screenSize)
{
    scope.Count(Statistic::ObjectsVisible);
    SetBit(writer.processedObjects, id);
    if (IndexList* list = writer.objectList) {
        // The count passes capacity on purpose, so it reports how much room was needed: with
        // capacity 2 and three objects from an empty list, two ids are stored and count is 3.
        if (list->count < list->capacity)
            list->data[list->count] = static_cast<int32_t>(id);
        ++list->count;
    }
    if (writer.visibleObjects != nullptr)
        SetBit(writer.visibleObjects, id);
    if (writer.distances.data != nullptr) {
        if (writer.distances.count < writer.distances.capacity)
            writer.distances.data[writer.distances.count] = squaredDistance;
        ++writer.distances.count;
    }
    if (writer.screenSizes.data != nullptr) {
        if (writer.screenSizes.count < writer.screenSizes.capacity)
            writer.screenSizes.data[writer.screenSizes.count] = screenSize;
        ++writer.screenSizes.count;
    }
}

}  // namespace Visibility

namespace Visibility {

void DirectionGridCell(const float direction[3], int32_t& face, int32_t& u, int32_t& v)
{
    int32_t dominant = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(direction[a]) > std::fabs(direction[dominant]))
            dominant = a;
    const float magnitude = std::fabs(direction[dominant]);
    face = 0;
    u = 0;
    v = 0;
    // Written as a negated comparison so that a NaN magnitude also leaves with the zero results
    // set above.
    if (!(magnitude > 0.0f))
        return;
    face = 2 * dominant + (direction[dominant] >= 0.0f ? 1 : 0);
    auto cellOf = [&](float component) {
        const float c = component * DistanceGridConstant / magnitude + DistanceGridConstant;
        // A component as large as the dominant one lands on 16: the grid ends at 15. NaN
        // goes to 0 before the conversion.
        return c >= 0.0f ? (c < 15.0f ? static_cast<int32_t>(c) : 15) : 0;
    };
    // The two other axes follow in cyclic order, so a dominant y takes u from z and v from x.
    // PrepareFaceRasterData uses the same order for its faces.
    u = cellOf(direction[(dominant + 1) % 3]);
    v = cellOf(direction[(dominant + 2) % 3]);
}

bool DistancePaletteValue(const uint8_t* tileRecord, const uint8_t* distanceRecords, uint32_t id, int32_t face,
                          int32_t u, int32_t v, uint32_t& value)
{
    const uint8_t* samples = TableAt(tileRecord, TileField::DistanceSamples);
    const uint8_t* palette = TableAt(tileRecord, TileField::DistancePalette);
    if (samples == nullptr || palette == nullptr || distanceRecords == nullptr)
        return false;
    const uint64_t at = uint64_t{id} * DistanceRecordSize;
    const int64_t stride = ReadInt(tileRecord, TileField::DistanceRowStride);
    // The stride is the distance in nibbles between neighbouring grid cells, and the record adds a
    // signed base for each face. With stride 6, base 1 and cell (2, 1), the index is 18 x 6 + 1 =
    // 109: word 13, nibble 5.
    const int64_t nibbleIndex = int64_t{u + 16 * v} * stride + ReadInt(distanceRecords, at + 8 * uint64_t(face));
    if (nibbleIndex < 0)
        return false;
    const uint32_t nibble = (ReadWord(samples, uint64_t(nibbleIndex / 8) * 4) >> (4 * (nibbleIndex % 8))) & 0xFu;
    // The nibble is only an offset from the face's second record field. Palette entries are packed
    // two to a word, so index 5 is the upper half of word 2.
    const uint64_t paletteIndex = nibble + uint64_t(ReadInt(distanceRecords, at + 8 * uint64_t(face) + 4));
    value = (ReadWord(palette, (paletteIndex / 2) * 4) >> (16 * (paletteIndex % 2))) & 0xFFFFu;
    return true;
}

}  // namespace Visibility
