/*
 * Turns canvas instructions into records, orders them by depth and cuts the ordered list into draw
 * groups, batches and vertex job entries. Records are filled first, by BuildRecord or
 * RangeRecordBuilder; SortRecordSegments then places them in a DepthGrid, sorts small keys instead
 * of whole records and copies the records out in key order. BuildGroups must run on that sorted
 * output, since it compares a record just with the start of the current group or batch. A
 * BatchContext carries running vertex, index and entry totals across the whole walk, and each mesh
 * reference passes from record to entry as its record is drawn.
 */
#include "modules/ui/canvas/ui_batching.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>
#include <vector>

#include "core/log/report.h"
#include "core/log/report_once.h"
#include "core/memory/stl_allocator.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_property_registry_generation.h"
#include "math/color.h"
#include "math/color_space.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"

namespace UIBatching {

namespace {

constexpr const char* OversizedSubmeshMessage =
    "A canvas renderer's submesh has more than 65535 vertices, which no 16-bit batch can address; it is not drawn";
constexpr float ByteScale = 255.0f;
constexpr int32_t TextureDimension2D = 2;

// The order here is a contract: GetBatchPropertyIds looks the names up by position and fills the
// fields of BatchPropertyIds in declaration order. Moving a name without moving its field would
// bind a value to the wrong property.
constexpr const char* BatchPropertyNames[6] = {"_CanvasMainTexture", "_CanvasMainTextureParameters",
                                               "_CanvasAlphaTexture", "_CanvasTextureKind",
                                               "_CanvasClipEnabled",  "_CanvasClipRect"};

bool AllFinite(const float* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

bool BoundsFinite(const MinMaxAABB& bounds)
{
    const float corners[6] = {bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z};
    return AllFinite(corners, 6);
}

// Strict overlap as one four-lane less-than: the entry's low form against the record's high form.
bool RectsOverlap(const UIRectForms& entry, const UIRectForms& record)
{
    // The comparisons are strict, so rectangles that merely touch along an edge do not overlap and
    // can stay at the same depth.
    return entry.low[0] < record.high[0] && entry.low[1] < record.high[1] && entry.low[2] < record.high[2] &&
           entry.low[3] < record.high[3];
}

// Decides whether two overlapping records may lie at one depth. It tests the same state as
// EndsBatch, apart from nesting, because nested records are not placed in the grid. The two must
// stay in step: state compared in EndsBatch alone would let overlapping records share a depth and
// then be reordered by the sort.
bool CanShareBatch(const UIBatchRecord& a, const UIBatchRecord& b)
{
    if (&a == &b)
        return true;
    if (a.material != b.material || a.clipEnabled != b.clipEnabled || a.texture != b.texture ||
        a.textureKindFlag != b.textureKindFlag)
        return false;
    return a.clipEnabled == 0 || ClipRectsEqual(a.clipRect, b.clipRect);
}

// ---- Depth grid -------------------------------------------------------------------------------

struct GridEntry {
    // Inside the grid, key.depth is relative to the grid's base, unlike the absolute depth Place
    // returns.
    UIBatchSortKey key;
    // A copy of the record's rectangle, so the overlap test reads the entry alone; the record
    // itself is looked up just for entries that do overlap.
    UIRectForms rect;
};

using GridEntryList = std::vector<GridEntry, StlAllocator<GridEntry, LabelNewDelete>>;
using GridCellMap = std::unordered_map<uint64_t, GridEntryList, std::hash<uint64_t>, std::equal_to<uint64_t>,
                                       StlAllocator<std::pair<const uint64_t, GridEntryList>, LabelNewDelete>>;

// The cells a rectangle covers on one axis, half-open, laid over the run's bounds: coordinates
// are taken in 64 bits and clamped to the grid's window before they are narrowed, so that a
// rectangle reaching past the bounds (or a huge one) covers at most the window.
struct CellSpan {
    int64_t first = 0;
    int64_t end = 0;
};

// Finds a record's depth by comparing it with earlier records in the cells it covers. Records must
// be placed in drawing order, because a record is compared only with those placed before it. The
// storage passed to Place must stay put between calls, since entries refer back to it by
// recordIndex.
class DepthGrid {
public:
    DepthGrid(double cellSize, const MinMaxAABB& bounds) : cell(cellSize)
    {
        // The grid's window starts at the cell holding the low corner of the bounds. With a cell
        // of 120 and a low x of -50, floor gives -1, so the window begins one cell left of zero.
        originX = IsEmptyCanvasBounds(bounds) ? 0 : ClampCoordinate(std::floor(double(bounds.min.x) / cell));
        originY = IsEmptyCanvasBounds(bounds) ? 0 : ClampCoordinate(std::floor(double(bounds.min.y) / cell));
    }

    // Starts a new stretch of depths. The old entries have to go, because their depths are
    // relative to the old base; dropping them loses nothing as long as newBase lies above every
    // depth given so far, which AssignDepthsInOrder sees to.
    void Clear(int32_t newBase)
    {
        cells.clear();
        base = newBase;
    }

    // The record's depth; its key and rectangle then join every cell it covers.
    int32_t Place(const UIBatchRecord* records, const UIBatchRecord& record, UIBatchSortKey key)
    {
        const CellSpan xs = Span(record.bounds.min.x, record.bounds.max.x, originX);
        const CellSpan ys = Span(record.bounds.min.y, record.bounds.max.y, originY);
        // Each cell proposes a depth and the largest wins. If one cell proposes 1 and another 2,
        // the record takes 2, as it must lie above what it overlaps in the second cell. A record
        // that meets nothing stays at the base.
        int32_t candidate = 0;
        for (int64_t x = xs.first; x < xs.end; ++x)
            for (int64_t y = ys.first; y < ys.end; ++y) {
                auto found = cells.find(CellKey(x, y));
                if (found != cells.end())
                    candidate = std::max(candidate, CellCandidate(records, record, found->second));
            }
        key.depth = base + candidate;
        const GridEntry entry{{key.recordIndex, candidate, key.material, key.texture,
                               {key.textureParameters[0], key.textureParameters[1], key.textureParameters[2],
                                key.textureParameters[3]}},
                              record.rect};
        // The entry is added after the search, so a record is not compared with itself. It joins
        // every covered cell, so a later record overlapping any part of it can meet it there.
        for (int64_t x = xs.first; x < xs.end; ++x)
            for (int64_t y = ys.first; y < ys.end; ++y)
                cells[CellKey(x, y)].push_back(entry);
        return key.depth;
    }

private:
    static int64_t ClampCoordinate(double value)
    {
        // Converting a double outside the range of int64_t is undefined, so the value is clamped
        // to 2^40 either way first. That also leaves ample room to add the window's size to an
        // origin.
        constexpr double limit = double(int64_t(1) << 40);
        return int64_t(std::clamp(value, -limit, limit));
    }

    CellSpan Span(float low, float high, int64_t origin) const
    {
        CellSpan span;
        // The first cell is rounded down and the end rounded up. With a cell of 120, the range 100
        // to 250 gives first 0 and end 3, covering cells 0, 1 and 2.
        span.first = ClampCoordinate(std::floor(double(low) / cell));
        span.end = ClampCoordinate(std::ceil(double(high) / cell));
        // The window is one cell wider than MaxGridCellsPerAxis because bounds 256 cells long that
        // begin in the middle of a cell touch 257 of them.
        span.first = std::clamp(span.first, origin, origin + MaxGridCellsPerAxis + 1);
        span.end = std::clamp(span.end, origin, origin + MaxGridCellsPerAxis + 1);
        return span;
    }

    static uint64_t CellKey(int64_t x, int64_t y)
    {
        // Packs x into the high and y into the low 32 bits. Narrowing may drop high bits of a
        // distant coordinate, but the keys of one grid stay distinct, because its window is just
        // 257 consecutive values on each axis. The casts through uint32_t keep a negative y from
        // spreading its sign over x.
        return (uint64_t(uint32_t(int32_t(x))) << 32) | uint64_t(uint32_t(int32_t(y)));
    }

    // The depth (relative to the base) the record takes on account of one cell.
    static int32_t CellCandidate(const UIBatchRecord* records, const UIBatchRecord& record, const GridEntryList& entries)
    {
        // Only the deepest overlapped entries decide. If the record overlaps entries at depths 0
        // and 1 and can share a batch with all of those at 1, it takes depth 1; if one of them
        // cannot share, it takes 2. Entries at 0 do not matter, as they are drawn beneath either
        // way.
        int32_t deepest = -1;
        bool allShare = true;
        for (const GridEntry& entry : entries) {
            if (!RectsOverlap(entry.rect, record.rect))
                continue;
            const bool shares = CanShareBatch(records[entry.key.recordIndex], record);
            if (entry.key.depth > deepest) {
                // A deeper entry starts the verdict afresh: what was learned about shallower
                // entries no longer counts.
                deepest = entry.key.depth;
                allShare = shares;
            } else if (entry.key.depth == deepest) {
                allShare = allShare && shares;
            }
        }
        if (deepest < 0)
            return 0;
        return allShare ? deepest : deepest + 1;
    }

    double cell;
    int64_t originX = 0;
    int64_t originY = 0;
    int32_t base = 0;
    GridCellMap cells;
};

// The grid stores depths relative to its base: a candidate compares with the entries of the
// same grid only, which all share that base.

void SetBatchProperties(PropertySheet& sheet, const UIBatchRecord& record)
{
    const BatchPropertyIds ids = GetBatchPropertyIds();
    sheet.SetTexture(ids.mainTexture, uint32_t(record.texture), TextureDimension2D);
    const float parameters[4] = {record.textureParameters[0], record.textureParameters[1],
                                 record.textureParameters[2], record.textureParameters[3]};
    sheet.SetVector(ids.mainTextureParameters, parameters);
    sheet.SetTexture(ids.alphaTexture, uint32_t(record.alphaTexture), TextureDimension2D);
    const float kind = record.textureKindFlag != 0 ? 1.0f : 0.0f;
    // The flag is spread over the first three components as 0 or 1, and the fourth stays 0.
    const float kindVector[4] = {kind, kind, kind, 0.0f};
    sheet.SetVector(ids.textureKind, kindVector);
    sheet.SetFloat(ids.clipEnabled, record.clipEnabled != 0 ? 1.0f : 0.0f);
    if (record.clipEnabled != 0) {
        // The record's clip rectangle is position and size, while the sheet receives two corners:
        // {10, 20, 100, 50} becomes {10, 20, 110, 70}.
        const float clip[4] = {record.clipRect[0], record.clipRect[1], record.clipRect[0] + record.clipRect[2],
                               record.clipRect[1] + record.clipRect[3]};
        sheet.SetVector(ids.clipRect, clip);
    } else {
        // The sheet was cleared when its slot was taken, so an unclipped batch also sets the
        // rectangle, here a huge one, and all six properties are present in either case.
        const float clip[4] = {-UnclippedExtent, -UnclippedExtent, UnclippedExtent, UnclippedExtent};
        sheet.SetVector(ids.clipRect, clip);
    }
}

// A slot whose sheet another holder still references gets a sheet of its own.
UIDrawBatch* AppendBatchSlot(UIBatchData& batchData)
{
    if (uint32_t(batchData.batchesUsed) >= batchData.drawBatches.Size()) {
        UIDrawBatch fresh;
        fresh.range.topology = -1;
        if (!batchData.drawBatches.PushBack(fresh))
            return nullptr;
    }
    UIDrawBatch& slot = batchData.drawBatches[uint32_t(batchData.batchesUsed)];
    // The slot itself holds one reference, so a count of 2 or more means someone else still reads
    // this sheet and it must not be rewritten.
    if (slot.sheet != nullptr && slot.sheet->GetRefCount() >= 2) {
        slot.sheet->Release();
        slot.sheet = nullptr;
    }
    if (slot.sheet == nullptr)
        slot.sheet = PropertySheet::Construct(CanvasPropertySheetLabel);
    if (slot.sheet == nullptr)
        return nullptr;
    slot.sheet->Clear();
    slot.sheet->Reserve(6);
    // The slot counts as used only once its sheet is ready. After a failed allocation the slot
    // stays in the array uncounted, and the next call tries the same one again.
    ++batchData.batchesUsed;
    return &slot;
}

void AddVertexJobEntry(BatchContext& context, UIBatchRecord& record, int32_t baseVertex)
{
    // Every field of the entry is assigned below, so whatever the slot held before does not
    // matter.
    UIMeshVertexJobEntry& entry = context.entries[context.entryCount++];
    entry.meshData = record.meshData;
    record.meshData = nullptr;  // the reference moves to the entry
    entry.firstVertex = record.submesh.firstVertex;
    entry.vertexCount = record.submesh.vertexCount;
    entry.firstIndexByte = record.submesh.firstByte;
    entry.indexCount = record.submesh.indexCount;
    entry.matrix = record.matrix;
    CombineColor(context, record, entry.colour);
    // This is the start of the batch, not of the record. In a batch starting at vertex 24, two
    // quads of 4 vertices begin at 24 and 28, yet both entries carry 24.
    entry.batchBaseVertex = baseVertex;
    entry.active = 1;
    // The totals advance only after the entry is filled. BuildBatch reads them before its first
    // entry and again after its last to get the batch's range.
    context.totalVertices += int32_t(record.submesh.vertexCount);
    context.totalIndices += int32_t(record.submesh.indexCount);
}

// Compares with the batch's first record, not the previous one, so differences within the clip
// tolerance cannot add up. With clip x values 0, 0.0008 and 0.0016, the third ends the batch
// although it is within 0.001 of the second.
bool EndsBatch(const UIBatchRecord& first, const UIBatchRecord& next)
{
    return next.nested != 0 || next.material != first.material || next.clipEnabled != first.clipEnabled ||
           next.texture != first.texture || next.textureKindFlag != first.textureKindFlag ||
           (first.clipEnabled != 0 && !ClipRectsEqual(first.clipRect, next.clipRect));
}

// Builds one batch from record s on; answers the first record it did not take.
int32_t BuildBatch(UIBatchData& batchData, BatchContext& context, UIBatchRecord* records, int32_t s, int32_t count)
{
    UIDrawBatch* slot = AppendBatchSlot(batchData);
    if (slot == nullptr)
        return count;
    SetBatchProperties(*slot->sheet, records[s]);
    DeviceDrawRange& range = slot->range;
    range = DeviceDrawRange{};
    range.topology = 0;
    // Indices are 16 bits wide, hence two bytes each. After 24 vertices and 36 indices, the batch
    // starts at vertex 24 and index byte 72.
    range.firstIndexByte = uint32_t(context.totalIndices) * 2;
    range.baseVertex = uint32_t(context.totalVertices);
    range.firstVertex = 0;
    uint32_t batchVertices = 0;
    int32_t next = s;
    while (next < count) {
        UIBatchRecord& record = records[next];
        if (next != s && EndsBatch(records[s], record))
            break;
        // Indices count from the batch's base vertex, so the limit applies to the batch and not to
        // the canvas. With 65533 vertices already taken, a quad of 4 would make 65537 and is left
        // to open the next batch.
        if (batchVertices + record.submesh.vertexCount > MaxBatchVertices) {
            // Records too large for any batch are invisible; this guard only keeps the walk moving.
            if (next == s) {
                // No entry takes over the mesh reference of a skipped record, so it is given up
                // here.
                if (record.meshData != nullptr) {
                    record.meshData->Release();
                    record.meshData = nullptr;
                }
                ++next;
            }
            break;
        }
        AddVertexJobEntry(context, record, int32_t(range.baseVertex));
        batchVertices += record.submesh.vertexCount;
        MergeCanvasBounds(context.bounds, record.bounds);
        ++next;
    }
    range.vertexCount = uint32_t(context.totalVertices) - range.baseVertex;
    range.indexCount = uint32_t(context.totalIndices) - range.firstIndexByte / 2;
    return next;
}

}  // namespace

bool ClipRectsEqual(const float (&a)[4], const float (&b)[4])
{
    // The test is written as a negated "at most", so a difference that is not a number counts as
    // unequal.
    for (int32_t i = 0; i < 4; ++i)
        if (!(std::fabs(a[i] - b[i]) <= ClipTolerance))
            return false;
    return true;
}

bool MaterialIsLive(int32_t materialId, void*)
{
    InstanceIdMap* map = InstanceIdMap::Get();
    if (map == nullptr)
        return false;
    // The lock covers just the lookup, and no pointer leaves the function: the answer holds for
    // the moment of asking, and the object may be gone afterwards.
    ObjectLockScope lock;
    return map->Find(materialId) != nullptr;
}

namespace {

// BuildRecord without the mesh reference: a visible record keeps the instruction's mesh, for
// the caller to take the reference of.
template <class LiveQuery>
void FillRecord(int32_t submeshIndex, const UIRenderInstruction& instruction, UIBatchRecord& record,
                bool requireArea, LiveQuery&& isLive)
{
    const bool active = submeshIndex < instruction.activeCount;
    // A submesh index at or past activeCount has no material of its own to read, so the record
    // gets id 0 and a default submesh.
    record.material = active ? instruction.materials[submeshIndex] : 0;
    record.texture = instruction.texture;
    record.alphaTexture = instruction.alphaTexture;
    std::memcpy(record.textureParameters, instruction.textureParameters, sizeof(record.textureParameters));
    record.meshData = instruction.meshData;
    if (active)
        record.submesh = instruction.submeshes[submeshIndex];
    else
        record.submesh.InitDefault();
    // This is the instruction's index, which several submeshes share. The sort reads recordIndex
    // as the record's place in storage, so it has to be renumbered before SortRecordSegments runs.
    record.recordIndex = instruction.instructionIndex;
    record.matrix = instruction.matrix;
    record.rect = instruction.rect;
    record.bounds = instruction.canvasBounds;
    std::memcpy(record.colour, instruction.colour, sizeof(record.colour));
    record.groupAlpha = instruction.groupAlpha;
    std::memcpy(record.clipRect, instruction.clipRect, sizeof(record.clipRect));
    record.textureKindFlag = instruction.textureKindFlag;
    record.clipEnabled = instruction.clipEnabled;
    record.nested = instruction.nested;
    record.flat = instruction.flat;
    record.cull = instruction.cull;
    record.ownerInstanceId = instruction.ownerInstanceId;

    // Bounds or rectangles that are not finite would poison the grid and the run's bounds.
    bool visible = BoundsFinite(record.bounds) && AllFinite(record.rect.low, 4) && AllFinite(record.rect.high, 4);
    // A nested record only marks a place in the order, so finite bounds and rectangles are enough;
    // the tests for area, mesh, alpha and material are skipped.
    if (visible && record.nested == 0) {
        if (requireArea)
            visible = record.rect.high[0] > record.rect.low[0] && record.rect.high[1] > record.rect.low[1];
        visible = visible && record.cull == 0 && record.meshData != nullptr && record.submesh.vertexCount != 0 &&
                  record.submesh.indexCount != 0;
        visible = visible && record.groupAlpha > 0.0f && record.colour[3] > 0.0f;
        if (visible && record.submesh.vertexCount > MaxBatchVertices) {
            ReportOnce(OversizedSubmeshMessage, ReportMode::Warning, record.ownerInstanceId);
            visible = false;
        }
        // Asked last, because the answer may need the object lock: a record already ruled out by
        // the cheaper tests never asks.
        visible = visible && isLive(record.material);
    }
    record.visible = visible ? 1 : 0;
    // Clearing the pointer is what keeps invisible records free of references: BuildRecord retains
    // whatever pointer is left.
    if (!visible)
        record.meshData = nullptr;
}

}  // namespace

void BuildRecord(int32_t submeshIndex, const UIRenderInstruction& instruction, UIBatchRecord& record,
                 bool requireArea, MaterialLiveQuery isLive, void* liveContext)
{
    FillRecord(submeshIndex, instruction, record, requireArea,
               [isLive, liveContext](int32_t material) { return isLive(material, liveContext); });
    if (record.meshData != nullptr)
        record.meshData->Retain();
}

bool RangeRecordBuilder::IsLive(int32_t materialId)
{
    // An answer is reused while it stays in its slot, so a material destroyed meanwhile still
    // counts as live for this builder. When all eight slots are full, the ninth id replaces slot
    // 0, the tenth slot 1, and so on round.
    for (int32_t i = 0; i < answerCount; ++i)
        if (answeredIds[i] == materialId)
            return answers[i];
    const bool live = query(materialId, context);
    int32_t slot = answerCount;
    if (answerCount < AnswerSlots) {
        ++answerCount;
    } else {
        slot = nextReplaced;
        nextReplaced = (nextReplaced + 1) % AnswerSlots;
    }
    answeredIds[slot] = materialId;
    answers[slot] = live;
    return live;
}

void RangeRecordBuilder::Build(int32_t submeshIndex, const UIRenderInstruction& instruction, UIBatchRecord& record,
                               bool requireArea)
{
    // Made here: the record may lie in raw storage.
    UIBatchRecord& made = *new (&record) UIBatchRecord;
    FillRecord(submeshIndex, instruction, made, requireArea, [this](int32_t material) { return IsLive(material); });
    references.Add(made.meshData);
}

int32_t ComputeCellSize(int32_t recordCount, const MinMaxAABB& bounds, float sortingGridSize, int32_t minimumCellSize)
{
    int32_t cell = DefaultCellSize;
    if (recordCount > 0 && !IsEmptyCanvasBounds(bounds)) {
        const double width = double(bounds.max.x) - double(bounds.min.x);
        const double height = double(bounds.max.y) - double(bounds.min.y);
        const double side = width >= height ? width : height;
        const double scaled = std::trunc(double(sortingGridSize) * side);
        // Clamped before the cast, as converting an out-of-range double to int32_t is undefined. A
        // grid size of 0.5 over bounds of 800 by 600 gives a cell of 400.
        cell = int32_t(std::clamp(scaled, double(std::numeric_limits<int32_t>::min()),
                                  double(std::numeric_limits<int32_t>::max())));
    }
    return std::max(cell, minimumCellSize);
}

double GridCellSize(double cellSize, const MinMaxAABB& bounds)
{
    // A tiny grid size over huge bounds would lay an unbounded number of cells.
    double cell = cellSize > 0.0 ? cellSize : 1.0;
    if (!IsEmptyCanvasBounds(bounds)) {
        const double side = std::max(double(bounds.max.x) - double(bounds.min.x),
                                     double(bounds.max.y) - double(bounds.min.y));
        // Bounds 25600 wide with a cell size of 1 would need 25600 columns; the cell is raised to
        // 25600 / 256 = 100 instead.
        cell = std::max(cell, side / double(MaxGridCellsPerAxis));
    }
    return cell;
}

namespace {

// The records of a run in order, lying in segments of one array. Places are asked for in
// order, never going back.
class RecordSequence {
public:
    RecordSequence(const UIBatchRecord* storage, const RecordSegment* segments, int32_t segmentCount)
        : storage(storage), segments(segments), segmentCount(segmentCount),
          segmentEnd(segmentCount > 0 ? segments[0].count : 0)
    {
    }

    const UIBatchRecord& At(int32_t place)
    {
        // With segments {0, 3} and {10, 2}, places 0 to 2 read storage 0 to 2 and place 3 reads
        // storage 10. The loop, rather than a single step, also passes over empty segments. Asking
        // again for the same place is fine, but an earlier segment cannot be reached again.
        while (place >= segmentEnd && segment + 1 < segmentCount) {
            segmentFirst = segmentEnd;
            segmentEnd += segments[++segment].count;
        }
        return storage[segments[segment].start + (place - segmentFirst)];
    }

private:
    const UIBatchRecord* storage;
    const RecordSegment* segments;
    int32_t segmentCount;
    int32_t segment = 0;
    int32_t segmentFirst = 0;
    int32_t segmentEnd;
};

// The grid finds the records it compares with by their recordIndex, their place in storage.
void AssignDepthsInOrder(const UIBatchRecord* storage, RecordSequence records, int32_t count, double cellSize,
                         const MinMaxAABB& bounds, UIBatchSortKey* keys)
{
    DepthGrid grid(GridCellSize(cellSize, bounds), bounds);
    int32_t maximum = 0;
    int32_t i = 0;
    while (i < count) {
        const UIBatchRecord& record = records.At(i);
        UIBatchSortKey key;
        key.recordIndex = record.recordIndex;
        if (record.flat != 0 && record.nested == 0) {
            key.material = record.material;
            key.texture = uint32_t(record.texture);
            std::memcpy(key.textureParameters, record.textureParameters, sizeof(key.textureParameters));
            key.depth = grid.Place(storage, record, key);
            maximum = std::max(maximum, key.depth);
            keys[i] = key;
            ++i;
            continue;
        }
        // A run of unique depths above everything so far.
        while (i < count && (records.At(i).flat == 0 || records.At(i).nested != 0)) {
            UIBatchSortKey runKey;
            runKey.recordIndex = records.At(i).recordIndex;
            // Each record here gets a depth of its own, so sorting cannot move it past its
            // neighbours. If flat records reached depth 1, two nested ones take 2 and 3, and the
            // flat record after them starts a cleared grid at base 4.
            runKey.depth = ++maximum;
            keys[i] = runKey;
            ++i;
        }
        if (i < count) {
            ++maximum;
            grid.Clear(maximum);
        }
    }
}

}  // namespace

void AssignDepths(const UIBatchRecord* records, int32_t count, double cellSize, const MinMaxAABB& bounds,
                  UIBatchSortKey* keys)
{
    const RecordSegment whole{0, count};
    AssignDepthsInOrder(records, RecordSequence(records, &whole, 1), count, cellSize, bounds, keys);
}

void SortKeys(UIBatchSortKey* keys, int32_t count)
{
    // The record index settles ties, so with distinct indices the result is fully determined even
    // though std::sort is not stable. Textures compare unsigned: id -1 becomes 4294967295 and
    // sorts after the positive ids.
    std::sort(keys, keys + (count > 0 ? count : 0), [](const UIBatchSortKey& a, const UIBatchSortKey& b) {
        if (a.depth != b.depth)
            return a.depth < b.depth;
        if (a.material != b.material)
            return a.material < b.material;
        if (a.texture != b.texture)
            return a.texture < b.texture;
        return a.recordIndex < b.recordIndex;
    });
}

void SortRecords(const UIBatchRecord* records, int32_t count, UIBatchRecord* sortedOut, int32_t cellSize,
                 const MinMaxAABB& bounds)
{
    const RecordSegment whole{0, count};
    SortRecordSegments(records, &whole, 1, count, sortedOut, cellSize, bounds);
}

void SortRecordSegments(const UIBatchRecord* storage, const RecordSegment* segments, int32_t segmentCount,
                        int32_t count, UIBatchRecord* sortedOut, int32_t cellSize, const MinMaxAABB& bounds)
{
    if (count <= 0)
        return;
    std::vector<UIBatchSortKey, StlAllocator<UIBatchSortKey, LabelNewDelete>> keys(static_cast<size_t>(count));
    AssignDepthsInOrder(storage, RecordSequence(storage, segments, segmentCount), count, double(cellSize), bounds,
                        keys.data());
    SortKeys(keys.data(), count);
    for (int32_t i = 0; i < count; ++i) {
        // The copy takes the mesh pointer along without changing its count, so the source and the
        // copy share one reference and only one of them may give it up. Because the source is read
        // while the output is written, sortedOut must not overlap storage.
        UIBatchRecord* sorted = new (sortedOut + i) UIBatchRecord(storage[keys[size_t(i)].recordIndex]);
        sorted->recordIndex = i;
    }
}

void CombineColor(const BatchContext& context, const UIBatchRecord& record, float (&out)[4])
{
    float canvas[4];
    float own[3] = {record.colour[0], record.colour[1], record.colour[2]};
    for (int32_t c = 0; c < 4; ++c)
        canvas[c] = float(FloatToIntRounded(context.canvasColour[c])) / ByteScale;
    if (context.linearColour != 0)
        for (int32_t c = 0; c < 3; ++c) {
            canvas[c] = GammaToLinear(canvas[c]);
            // Only red, green and blue are converted; the loop stops before alpha, which is
            // multiplied as it stands.
            own[c] = GammaToLinear(own[c]);
        }
    out[0] = canvas[0] * own[0];
    out[1] = canvas[1] * own[1];
    out[2] = canvas[2] * own[2];
    out[3] = canvas[3] * record.colour[3] * record.groupAlpha;
}

int32_t BuildGroups(UIBatchData& batchData, UIBatchRecord* sortedRecords, UIMeshVertexJobEntry* entries,
                    int32_t count, float r, float g, float b, float a)
{
    BatchContext context;
    context.linearColour = ColorSpace::GetActive() == ColorSpace::Linear ? 1 : 0;
    context.canvasColour[0] = r;
    context.canvasColour[1] = g;
    context.canvasColour[2] = b;
    context.canvasColour[3] = a;
    context.entries = entries;
    int32_t s = 0;
    while (s < count) {
        UIDrawGroup group;
        if (sortedRecords[s].nested != 0) {
            group.nested = 1;
            // A nested place still takes an entry, left inactive, so entries stay in the order of
            // the sorted records.
            entries[context.entryCount++] = UIMeshVertexJobEntry{};
            ++s;
            batchData.drawGroups.PushBack(group);
            continue;
        }
        group.material = sortedRecords[s].material;
        group.firstBatch = batchData.batchesUsed;
        const int32_t material = group.material;
        // A group lasts as long as the material does. A change of texture or clip state, or a full
        // batch, only starts another batch in it, so the group's batches lie side by side from
        // firstBatch on.
        do {
            const int32_t before = s;
            s = BuildBatch(batchData, context, sortedRecords, s, count);
            ++group.batchCount;
            if (s == before)
                break;
        } while (s < count && sortedRecords[s].nested == 0 && sortedRecords[s].material == material);
        batchData.drawGroups.PushBack(group);
    }
    batchData.bounds = context.bounds;
    return context.entryCount;
}

// Kept for one start of the property registry (per thread: the batch jobs ask from workers). The
// ids start again with the shader system, and an id kept from an earlier start may name another
// property there, so the sheets would carry values no canvas shader reads.
BatchPropertyIds GetBatchPropertyIds()
{
    thread_local uint32_t keptGeneration = 0;
    thread_local BatchPropertyIds kept;
    const uint32_t generation = ShaderPropertyRegistryGeneration();
    // Generation 0 is never treated as a match, so while it lasts the ids are looked up on every
    // call.
    if (generation == 0 || generation != keptGeneration) {
        const auto id = [](int32_t index) { return ShaderPropertyNameToID(BatchPropertyNames[index]); };
        kept = BatchPropertyIds{id(0), id(1), id(2), id(3), id(4), id(5)};
        // Read again after the lookups, so that if a lookup changed the generation, the ids are
        // kept under the new one.
        keptGeneration = ShaderPropertyRegistryGeneration();
    }
    return kept;
}

}  // namespace UIBatching
