/*
 * Feeds hand-built records and render instructions straight to the UIBatching functions and checks
 * what comes back, with no canvas or graphics device in between. The depth tests go through
 * Depths, which sizes the keys and the grid bounds from the records. The batch tests go through
 * the fixture's Batch, which sorts the records first and then builds draw groups, batches,
 * property sheets and vertex job entries from the sorted list. The batch data outlives a call to
 * Batch, so a second call in one test also shows what is reused. The last tests turn render
 * instructions into records and count mesh references, which the test must give back itself.
 */
#include "modules/ui/canvas/ui_batching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_id.h"
#include "math/color_space.h"

namespace {

// Ordered comparisons with a NaN are false, so a test that merely compares edges would not notice
// a bound that holds one.
constexpr float Nan = std::numeric_limits<float>::quiet_NaN();

struct Rect {
    float minX, minY, maxX, maxY;
};

// A flat record at list position index covering the rectangle.
UIBatchRecord FlatRecord(int32_t index, Rect r, int32_t material = 1, int32_t texture = 10, uint32_t vertices = 4)
{
    UIBatchRecord record;
    record.recordIndex = index;
    record.material = material;
    record.texture = texture;
    record.bounds = MinMaxAABB(Vector3f(r.minX, r.minY, 0.0f), Vector3f(r.maxX, r.maxY, 0.0f));
    // The rectangle forms come from the same bounds, so the two cannot disagree; a test that wants
    // them to differ overwrites one afterwards.
    record.rect = RectFormsOfBounds(record.bounds);
    record.submesh.vertexCount = vertices;
    // Six indices for each four vertices, with the division first: 4 vertices give 6 indices and
    // 30000 give 45000. A count that is no multiple of four loses its remainder, so pass whole
    // quads.
    record.submesh.indexCount = vertices / 4 * 6;
    record.visible = 1;
    return record;
}

MinMaxAABB BoundsOf(const std::vector<UIBatchRecord>& records)
{
    // Starts from the empty bounds rather than from zero, so the origin is not drawn into the
    // result; an empty list gives the empty bounds back.
    MinMaxAABB bounds = EmptyCanvasBounds();
    for (const UIBatchRecord& record : records)
        MergeCanvasBounds(bounds, record.bounds);
    return bounds;
}

std::vector<int32_t> Depths(const std::vector<UIBatchRecord>& records, double cellSize = 120.0)
{
    // One key for each record, read back in list order, so the tests can compare position i of the
    // result with record i.
    std::vector<UIBatchSortKey> keys(records.size());
    UIBatching::AssignDepths(records.data(), int32_t(records.size()), cellSize, BoundsOf(records), keys.data());
    std::vector<int32_t> depths;
    for (const UIBatchSortKey& key : keys)
        depths.push_back(key.depth);
    return depths;
}

// The depths of a brute-force pairwise reading of the grid rule, for records that are all flat.
std::vector<int32_t> BruteForceDepths(const std::vector<UIBatchRecord>& records)
{
    // Quadratic on purpose: it looks at every earlier record without any grid, so it can serve as
    // the reference for the real code. Records are visited in list order because each depth
    // depends on the finished depths of those below it.
    std::vector<int32_t> depths;
    for (size_t i = 0; i < records.size(); ++i) {
        // Minus one means that no earlier record overlaps, which is distinct from overlapping a
        // record of depth 0.
        int32_t deepest = -1;
        bool allShare = true;
        for (size_t j = 0; j < i; ++j) {
            const UIBatchRecord& a = records[j];
            const UIBatchRecord& b = records[i];
            // The comparisons are strict, so rectangles that only touch do not overlap: with x
            // from 0 to 10 and from 10 to 20, 10 > 10 is false.
            const bool overlap = a.bounds.min.x < b.bounds.max.x && a.bounds.min.y < b.bounds.max.y &&
                                 a.bounds.max.x > b.bounds.min.x && a.bounds.max.y > b.bounds.min.y;
            if (!overlap)
                continue;
            // Compares whether clipping is on but not the clip rectangles, which is enough for the
            // generated records because they leave clipping at its default.
            const bool shares = a.material == b.material && a.texture == b.texture &&
                                a.clipEnabled == b.clipEnabled && a.textureKindFlag == b.textureKindFlag;
            // A deeper record replaces the verdict of the shallower ones. Over a foreign record at
            // depth 0 and a matching one at depth 1, the result is 1, since just the deepest layer
            // counts.
            if (depths[j] > deepest) {
                deepest = depths[j];
                allShare = shares;
            } else if (depths[j] == deepest) {
                // Several records can lie at the deepest depth, and one that does not share is
                // enough to push the new record above them.
                allShare = allShare && shares;
            }
        }
        // Nothing below gives 0; a deepest layer of 2 gives 2 when everything overlapped there
        // shares, and 3 otherwise.
        depths.push_back(deepest < 0 ? 0 : (allShare ? deepest : deepest + 1));
    }
    return depths;
}

// Holds the output of one Batch run for the tests to inspect. The shader property ids exist from
// SetUp to TearDown, because the sheets are filled and searched by those ids.
class UIBatchingTest : public ::testing::Test {
protected:
    void SetUp() override { InitShaderPropertyIds(); }
    void TearDown() override
    {
        // The batch slots go before the property ids, the reverse of the order in which a test
        // gains them.
        batchData.ReleaseBatchSlots();
        ColorSpace::SetActive(ColorSpace::NoProjectSettings);
        CleanupShaderPropertyIds();
    }

    // Sorts the records and builds their groups and batches into batchData.
    void Batch(const std::vector<UIBatchRecord>& records, int32_t cellSize = 120)
    {
        // The sorted list is an array of its own and must have its full size before the call,
        // since SortRecords gets a bare pointer and a count. The caller's records keep their
        // order.
        sorted.assign(records.size(), UIBatchRecord{});
        UIBatching::SortRecords(records.data(), int32_t(records.size()), sorted.data(), cellSize, BoundsOf(records));
        entries.assign(records.size(), UIMeshVertexJobEntry{});
        // Starts the counts of groups and batches afresh, while a slot can keep its property sheet
        // for the next run, as the sheet test below relies on.
        batchData.ResetForRun();
        entryCount = UIBatching::BuildGroups(batchData, sorted.data(), entries.data(), int32_t(sorted.size()), 1.0f,
                                             1.0f, 1.0f, 1.0f);
    }

    void ExpectVector(const PropertySheet& sheet, ShaderPropertyId id, float x, float y, float z, float w)
    {
        const int32_t position = sheet.Find(PropertyKind::Vector, id);
        // A negative position means that the sheet lacks the property. A failed ASSERT leaves just
        // this helper, not the calling test, so it guards the read below and nothing after the
        // call.
        ASSERT_GE(position, 0);
        float value[4];
        sheet.GetVectorAt(position, value);
        EXPECT_EQ(value[0], x);
        EXPECT_EQ(value[1], y);
        EXPECT_EQ(value[2], z);
        EXPECT_EQ(value[3], w);
    }

    UIBatchData batchData;
    std::vector<UIBatchRecord> sorted;
    std::vector<UIMeshVertexJobEntry> entries;
    int32_t entryCount = 0;
};

TEST_F(UIBatchingTest, FlatRecordsTakeGridDepthsByOverlapAndSharing)
{
    struct Case {
        const char* name;
        std::vector<UIBatchRecord> records;
        std::vector<int32_t> depths;
    };
    // The two clip rectangles differ by twice the tolerance in one component, so the records
    // overlap with equal material and texture and still must not share.
    UIBatchRecord clippedA = FlatRecord(0, {0, 0, 10, 10});
    clippedA.clipEnabled = 1;
    UIBatchRecord clippedB = FlatRecord(1, {5, 5, 15, 15});
    clippedB.clipEnabled = 1;
    clippedB.clipRect[2] = 2.0f * UIBatching::ClipTolerance;
    // In the stack case, records 1 and 2 have material 2 over a record of material 1. Record 1
    // rises to depth 1; record 2 overlaps both, but the deepest of them shares its state, so it
    // stays at 1.
    const std::vector<Case> cases = {
        {"same state, overlapping", {FlatRecord(0, {0, 0, 10, 10}), FlatRecord(1, {5, 5, 15, 15})}, {0, 0}},
        {"other texture, overlapping", {FlatRecord(0, {0, 0, 10, 10}), FlatRecord(1, {5, 5, 15, 15}, 1, 11)}, {0, 1}},
        {"other material, apart", {FlatRecord(0, {0, 0, 10, 10}), FlatRecord(1, {20, 0, 30, 10}, 2, 11)}, {0, 0}},
        {"touching edge only", {FlatRecord(0, {0, 0, 10, 10}), FlatRecord(1, {10, 0, 20, 10}, 2, 11)}, {0, 0}},
        {"clip rects beyond tolerance", {clippedA, clippedB}, {0, 1}},
        {"over a stack, under the top one",
         {FlatRecord(0, {0, 0, 10, 10}), FlatRecord(1, {0, 0, 10, 10}, 2), FlatRecord(2, {0, 0, 10, 10}, 2)},
         {0, 1, 1}},
        {"zero-width rectangle on a cell line", {FlatRecord(0, {0, 0, 10, 10}), FlatRecord(1, {120, 0, 120, 10}, 2)},
         {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Depths(c.records), c.depths) << c.name;
}

TEST_F(UIBatchingTest, NonFlatRecordRunsAboveEverythingAndRestartsTheGrid)
{
    std::vector<UIBatchRecord> records = {FlatRecord(0, {0, 0, 10, 10}), FlatRecord(1, {0, 0, 10, 10}, 1, 11),
                                          FlatRecord(2, {50, 50, 60, 60}), FlatRecord(3, {50, 50, 60, 60}),
                                          FlatRecord(4, {0, 0, 10, 10}, 1, 12), FlatRecord(5, {0, 0, 10, 10}, 1, 12)};
    // Clearing flat and setting nested are two separate ways out of the grid. Records 2 and 3
    // overlap with equal material and texture, yet each gets a depth of its own.
    records[2].flat = 0;
    records[3].nested = 1;
    // 0 and 1 stack (0, 1); the run takes 2 and 3; the grid restarts empty at base 4, so 4
    // does not see 0 or 1 and 5 shares with 4.
    EXPECT_EQ(Depths(records), (std::vector<int32_t>{0, 1, 2, 3, 4, 4}));
}

TEST_F(UIBatchingTest, GridDepthsAgreeWithBruteForceOverManyRecords)
{
    std::vector<UIBatchRecord> records;
    // A fixed seed makes the records repeat from run to run. The unsigned arithmetic wraps by
    // definition, and the shift drops the low bits, which repeat with short periods in a generator
    // modulo a power of two.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int32_t i = 0; i < 600; ++i) {
        const float x = float(next() % 1000);
        const float y = float(next() % 600);
        // Width and height run from 1 to 200, so no rectangle is empty.
        const float w = float(1 + next() % 200);
        const float h = float(1 + next() % 200);
        // The language leaves open which of the two next() calls here runs first. Material and
        // texture could trade values, but the expected depths are worked out from the same
        // records, so the comparison holds either way.
        records.push_back(FlatRecord(i, {x, y, x + w, y + h}, int32_t(next() % 3), int32_t(next() % 3)));
    }
    const std::vector<int32_t> expected = BruteForceDepths(records);
    // The cell size may change the cost but not the depths. A cell of 7 spreads most rectangles
    // over many cells, while 5000 exceeds the largest possible extent of 1199 and leaves the grid
    // nothing to separate.
    for (const double cell : {7.0, 120.0, 5000.0})
        EXPECT_EQ(Depths(records, cell), expected) << "cell size " << cell;
}

TEST_F(UIBatchingTest, TinyGridOverHugeBoundsStaysBoundedAndKeepsDepths)
{
    // A grid size of 1 on bounds a billion wide would lay a billion cells per axis.
    std::vector<UIBatchRecord> records = {FlatRecord(0, {-1.0e9f, -1.0e9f, 1.0e9f, 1.0e9f}),
                                          FlatRecord(1, {0, 0, 10, 10}, 1, 11), FlatRecord(2, {20, 20, 30, 30})};
    const MinMaxAABB bounds = BoundsOf(records);
    const double cell = UIBatching::GridCellSize(1.0, bounds);
    // The extent is taken in double. The requested size of 1 would need two billion cells here, so
    // GridCellSize has to return a larger cell.
    EXPECT_LE((double(bounds.max.x) - double(bounds.min.x)) / cell, double(UIBatching::MaxGridCellsPerAxis));
    EXPECT_EQ(UIBatching::GridCellSize(120.0, MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1920, 1080, 0))), 120.0)
        << "ordinary canvases keep their cell size";
    // Record 1 differs in texture from the huge record 0 and rises to 1; record 2 has the same
    // state as record 0 and does not touch record 1, so it stays at 0.
    EXPECT_EQ(Depths(records, 1.0), (std::vector<int32_t>{0, 1, 0}));
}

TEST_F(UIBatchingTest, CellSizeFollowsTheContent)
{
    struct Case {
        int32_t recordCount;
        MinMaxAABB bounds;
        float gridSize;
        int32_t minimum;
        int32_t expected;
    };
    const MinMaxAABB wide(Vector3f(0, 0, 0), Vector3f(1000, 400, 0));
    const MinMaxAABB tall(Vector3f(0, 0, 0), Vector3f(300, 900, 0));
    // The larger side times the grid size gives the cell: 1000 * 0.1 is 100 and 900 * 0.1 is 90.
    // The minimum then applies, so 100 becomes 150 and 1.23 ends as 1. No records or empty bounds
    // give 120, and a product beyond int32_t is held at its largest value.
    const std::vector<Case> cases = {
        {0, wide, 0.5f, 1, 120},
        {3, EmptyCanvasBounds(), 0.5f, 1, 120},
        {3, wide, 0.1f, 1, 100},
        {3, tall, 0.1f, 1, 90},
        {3, wide, 0.00123f, 1, 1},
        {3, wide, 0.1f, 150, 150},
        {3, MinMaxAABB(Vector3f(0, 0, 0), Vector3f(3.0e38f, 1, 0)), 1.0f, 1, std::numeric_limits<int32_t>::max()},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(UIBatching::ComputeCellSize(c.recordCount, c.bounds, c.gridSize, c.minimum), c.expected) << "case " << i;
    }
}

TEST_F(UIBatchingTest, SortOrdersByDepthMaterialUnsignedTextureAndPosition)
{
    // Materials compare as signed numbers, so -4 comes first, while textures compare as unsigned
    // ones, so -1 comes after 3. Depth outranks both: record 3 has the lower material 1 but comes
    // last.
    std::vector<UIBatchRecord> records = {
        FlatRecord(0, {0, 0, 10, 10}, 2, 5), FlatRecord(1, {20, 0, 30, 10}, 1, -1),
        FlatRecord(2, {40, 0, 50, 10}, 1, 3), FlatRecord(3, {0, 0, 10, 10}, 1, 3),  // over record 0: depth 1
        FlatRecord(4, {60, 0, 70, 10}, -4, 9)};
    std::vector<UIBatchRecord> out(records.size());
    UIBatching::SortRecords(records.data(), 5, out.data(), 120, BoundsOf(records));
    const std::vector<float> expectedMinX = {60, 40, 20, 0, 0};  // -4; 1 with 3 before 0xffffffff; 2; then depth 1
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].bounds.min.x, expectedMinX[i]) << i;
        // Sorting rewrites recordIndex to the new position, so it no longer names the place in the
        // input list.
        EXPECT_EQ(out[i].recordIndex, int32_t(i));
    }
    // The last two records both start at x 0, so the position check above cannot tell them apart;
    // their materials can.
    EXPECT_EQ(out[3].material, 2);
    EXPECT_EQ(out[4].material, 1);
}

TEST_F(UIBatchingTest, OverlappingRecordsOfOneTextureShareABatch)
{
    Batch({FlatRecord(0, {0, 0, 10, 10}), FlatRecord(1, {5, 5, 15, 15})});
    ASSERT_EQ(batchData.drawGroups.Size(), 1u);
    EXPECT_EQ(batchData.drawGroups[0].batchCount, 1);
    ASSERT_EQ(batchData.batchesUsed, 1);
    // Two quads of 4 vertices and 6 indices merge into one range of 8 and 12.
    const DeviceDrawRange& range = batchData.drawBatches[0].range;
    EXPECT_EQ(range.topology, 0);
    EXPECT_EQ(range.baseVertex, 0u);
    EXPECT_EQ(range.vertexCount, 8u);
    EXPECT_EQ(range.indexCount, 12u);
    EXPECT_EQ(entryCount, 2);
    // This is the base of the batch and not of the record, so the second quad of the batch reports
    // 0 as well.
    EXPECT_EQ(entries[1].batchBaseVertex, 0);
    EXPECT_EQ(batchData.bounds.max.x, 15.0f);

    // A different texture splits the batch but not the group: both batches remain in one draw
    // group.
    Batch({FlatRecord(0, {0, 0, 10, 10}), FlatRecord(1, {5, 5, 15, 15}, 1, 11)});
    ASSERT_EQ(batchData.batchesUsed, 2);
    EXPECT_EQ(batchData.drawGroups.Size(), 1u);
    EXPECT_EQ(batchData.drawBatches[1].range.baseVertex, 4u);
    // The offset is in bytes: the first batch's 6 indices of two bytes each end at byte 12.
    EXPECT_EQ(batchData.drawBatches[1].range.firstIndexByte, 12u);
}

TEST_F(UIBatchingTest, NestedRecordIsAGroupOfItsOwnAndBreaksTheMaterialRun)
{
    // The three records cover the same rectangle with the same state, so without the nested one in
    // the middle they would all share a batch.
    std::vector<UIBatchRecord> records = {FlatRecord(0, {0, 0, 10, 10}), FlatRecord(1, {0, 0, 10, 10}),
                                          FlatRecord(2, {0, 0, 10, 10})};
    records[1].nested = 1;
    records[1].flat = 0;
    Batch(records);
    ASSERT_EQ(batchData.drawGroups.Size(), 3u);
    EXPECT_EQ(batchData.drawGroups[0].nested, 0);
    EXPECT_EQ(batchData.drawGroups[1].nested, 1);
    EXPECT_EQ(batchData.drawGroups[2].nested, 0);
    // The nested group adds no batch, so the record after it owns batch 1, not 2.
    EXPECT_EQ(batchData.drawGroups[2].firstBatch, 1);
    EXPECT_EQ(entryCount, 3);
    // A nested record still takes a place in the entry list, which keeps entries and sorted
    // records in step, but its entry is inactive.
    EXPECT_EQ(entries[1].active, 0);
    // The nested place takes no vertex space: the third record starts at vertex 4.
    EXPECT_EQ(batchData.drawBatches[1].range.baseVertex, 4u);
}

TEST_F(UIBatchingTest, ClipStateSplitsBatchesAndFillsTheClipProperties)
{
    // The records lie apart and have equal material and texture, so both have depth 0 and the clip
    // state alone decides whether they share.
    UIBatchRecord a = FlatRecord(0, {0, 0, 10, 10});
    UIBatchRecord b = FlatRecord(1, {20, 0, 30, 10});
    a.clipEnabled = b.clipEnabled = 1;
    a.clipRect[0] = 1.0f;
    a.clipRect[2] = 8.0f;
    b.clipRect[0] = 1.0f + 0.5f * UIBatching::ClipTolerance;
    b.clipRect[2] = 8.0f;
    Batch({a, b});
    ASSERT_EQ(batchData.batchesUsed, 1) << "clip rects within the tolerance share";
    const UIBatching::BatchPropertyIds ids = UIBatching::GetBatchPropertyIds();
    const PropertySheet& clipped = *batchData.drawBatches[0].sheet;
    // The record stores x, y, width and height, while the property holds the minimum and maximum
    // corners: x 1 with width 8 gives 1 and 9. The exact 1 also shows that the batch takes the
    // rectangle of its first record.
    ExpectVector(clipped, ids.clipRect, 1.0f, 0.0f, 9.0f, 0.0f);
    EXPECT_EQ(clipped.GetFloatAt(clipped.Find(PropertyKind::Float, ids.clipEnabled)), 1.0f);

    // Three tolerances apart is too far to share. Do not read the sheet referenced above after
    // this run, because an unshared sheet is refilled in place.
    b.clipRect[0] = 1.0f + 3.0f * UIBatching::ClipTolerance;
    Batch({a, b});
    EXPECT_EQ(batchData.batchesUsed, 2);

    UIBatchRecord plain = FlatRecord(0, {0, 0, 10, 10});
    plain.textureKindFlag = 1;
    Batch({plain});
    const PropertySheet& open = *batchData.drawBatches[0].sheet;
    // With clipping off the property still gets a value, a rectangle reaching the unclipped extent
    // on each side, and the flag is written as 0 instead of being left out.
    const float l = UIBatching::UnclippedExtent;
    ExpectVector(open, ids.clipRect, -l, -l, l, l);
    ExpectVector(open, ids.textureKind, 1.0f, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(open.GetFloatAt(open.Find(PropertyKind::Float, ids.clipEnabled)), 0.0f);
}

TEST_F(UIBatchingTest, NoBatchHoldsMoreThan65535Vertices)
{
    // Two records make 60000 vertices and a third would make 90000, past the limit of 65535. Five
    // records therefore fill batches of 60000, 60000 and 30000, all in one group because their
    // state is equal.
    std::vector<UIBatchRecord> records;
    for (int32_t i = 0; i < 5; ++i)
        records.push_back(FlatRecord(i, {float(i) * 20, 0, float(i) * 20 + 10, 10}, 1, 10, 30000));
    Batch(records);
    ASSERT_EQ(batchData.drawGroups.Size(), 1u);
    EXPECT_EQ(batchData.drawGroups[0].batchCount, 3);
    uint32_t total = 0;
    for (int32_t b = 0; b < batchData.batchesUsed; ++b) {
        EXPECT_LE(batchData.drawBatches[uint32_t(b)].range.vertexCount, UIBatching::MaxBatchVertices);
        total += batchData.drawBatches[uint32_t(b)].range.vertexCount;
    }
    EXPECT_EQ(total, 150000u);
    // The third record opens the second batch, whose vertices begin after the first 60000.
    EXPECT_EQ(entries[2].batchBaseVertex, 60000);
}

TEST_F(UIBatchingTest, SharedPropertySheetIsReplacedAndTheHolderKeepsIt)
{
    Batch({FlatRecord(0, {0, 0, 10, 10})});
    PropertySheet* held = batchData.drawBatches[0].sheet;
    // The extra reference marks the sheet as shared. The next run must then give the slot another
    // sheet instead of overwriting this one, and drops its own reference, which leaves a count of
    // 1.
    held->AddRef();
    Batch({FlatRecord(0, {0, 0, 10, 10}, 1, 77)});
    EXPECT_NE(batchData.drawBatches[0].sheet, held);
    EXPECT_EQ(held->GetRefCount(), 1);
    const UIBatching::BatchPropertyIds ids = UIBatching::GetBatchPropertyIds();
    EXPECT_GE(held->Find(PropertyKind::Texture, ids.mainTexture), 0);
    // Gives back the last reference, so held must not be used from here on.
    held->Release();
    PropertySheet* own = batchData.drawBatches[0].sheet;
    Batch({FlatRecord(0, {0, 0, 10, 10})});
    EXPECT_EQ(batchData.drawBatches[0].sheet, own) << "an unshared sheet is reused";
}

TEST_F(UIBatchingTest, EntryColourCombinesCanvasRecordAndGroupAlpha)
{
    // Canvas alpha 0.5 is 127.5 of 255 and rounds to 128, giving 128/255. Record alpha and group
    // alpha, 0.5 each, multiply that by 0.25. The group alpha leaves red alone, which stays 0.5.
    UIBatching::BatchContext context;
    UIBatchRecord record = FlatRecord(0, {0, 0, 1, 1});
    record.colour[0] = 0.5f;
    record.colour[3] = 0.5f;
    record.groupAlpha = 0.5f;
    context.canvasColour[3] = 0.5f;
    float colour[4];
    UIBatching::CombineColor(context, record, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.5f);
    EXPECT_FLOAT_EQ(colour[1], 1.0f);
    EXPECT_FLOAT_EQ(colour[3], (128.0f / 255.0f) * 0.25f) << "the canvas alpha goes through a byte";

    context.linearColour = 1;
    UIBatching::CombineColor(context, record, colour);
    EXPECT_FLOAT_EQ(colour[0], GammaToLinear(0.5f));
}

bool AllLive(int32_t, void*) { return true; }
bool NoneLive(int32_t, void*) { return false; }

TEST_F(UIBatchingTest, RecordsThatDrawNothingAreInvisibleAndHoldNoMeshReference)
{
    // The test owns this first reference. Instructions only point at the mesh without counting, so
    // the count stays 1 however many copies of base exist.
    SharedMeshData* mesh = SharedMeshData::Create();
    ASSERT_NE(mesh, nullptr);
    UIRenderInstruction base;
    base.meshData = mesh;
    base.activeCount = 1;
    base.materials[0] = 5;
    base.submeshes[0].vertexCount = 4;
    base.submeshes[0].indexCount = 6;
    base.canvasBounds = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(10, 10, 0));
    base.rect = RectFormsOfBounds(base.canvasBounds);

    struct Case {
        const char* name;
        // Lambdas without captures convert to plain function pointers, so each row can carry its
        // own edit.
        void (*edit)(UIRenderInstruction&);
        bool requireArea;
        UIBatching::MaterialLiveQuery live;
        uint8_t visible;
    };
    const std::vector<Case> cases = {
        {"drawn", [](UIRenderInstruction&) {}, true, AllLive, 1},
        {"zero vertices", [](UIRenderInstruction& i) { i.submeshes[0].vertexCount = 0; }, true, AllLive, 0},
        {"zero indices", [](UIRenderInstruction& i) { i.submeshes[0].indexCount = 0; }, true, AllLive, 0},
        {"cull", [](UIRenderInstruction& i) { i.cull = 1; }, true, AllLive, 0},
        {"alpha 0", [](UIRenderInstruction& i) { i.colour[3] = 0.0f; }, true, AllLive, 0},
        {"group alpha 0", [](UIRenderInstruction& i) { i.groupAlpha = 0.0f; }, true, AllLive, 0},
        {"material gone", [](UIRenderInstruction&) {}, true, NoneLive, 0},
        {"no mesh", [](UIRenderInstruction& i) { i.meshData = nullptr; }, true, AllLive, 0},
        {"no area, area required",
         [](UIRenderInstruction& i) { i.rect = RectFormsOfBounds(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(0, 10, 0))); },
         true, AllLive, 0},
        {"no area, world space",
         [](UIRenderInstruction& i) { i.rect = RectFormsOfBounds(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(0, 10, 0))); },
         false, AllLive, 1},
        {"bounds not finite", [](UIRenderInstruction& i) { i.canvasBounds.max.y = Nan; }, true, AllLive, 0},
        {"rect not finite", [](UIRenderInstruction& i) { i.rect.low[0] = -std::numeric_limits<float>::infinity(); },
         true, AllLive, 0},
        {"submesh past 16-bit", [](UIRenderInstruction& i) { i.submeshes[0].vertexCount = 70000; }, true, AllLive, 0},
        {"nested marker", [](UIRenderInstruction& i) { i.nested = 1; i.cull = 1; }, true, NoneLive, 1},
    };
    for (const Case& c : cases) {
        // Each case edits a fresh copy, so no edit reaches the next row.
        UIRenderInstruction instruction = base;
        c.edit(instruction);
        UIBatchRecord record;
        UIBatching::BuildRecord(0, instruction, record, c.requireArea, c.live);
        EXPECT_EQ(record.visible, c.visible) << c.name;
        const bool holds = record.meshData != nullptr;
        // One reference is the test's, and a record with a mesh pointer must own a second. It is
        // released straight away so that the next case starts from 1 again.
        EXPECT_EQ(mesh->RefCount(), holds ? 2 : 1) << c.name;
        if (holds)
            record.meshData->Release();
    }
    // A submesh past the active count draws nothing: its material is 0 and its description empty.
    UIBatchRecord beyond;
    UIBatching::BuildRecord(1, base, beyond, true, AllLive);
    EXPECT_EQ(beyond.material, 0);
    EXPECT_EQ(beyond.visible, 0);
    mesh->Release();
}

// Live when the id is odd; counts the questions.
bool OddLive(int32_t materialId, void* context)
{
    // The context must point at an int32_t, which is how the tests below count the queries.
    ++*static_cast<int32_t*>(context);
    return (materialId & 1) != 0;
}

TEST_F(UIBatchingTest, RangeBuilderBuildsTheRecordsBuildRecordBuildsAskingOncePerMaterial)
{
    SharedMeshData* meshes[2] = {SharedMeshData::Create(), SharedMeshData::Create()};
    ASSERT_NE(meshes[0], nullptr);
    ASSERT_NE(meshes[1], nullptr);
    // Runs of one mesh broken by the other and by instructions without a mesh; twelve
    // materials cycle, more than the builder keeps answers for.
    constexpr int32_t Count = 60;
    std::vector<UIRenderInstruction> instructions(Count);
    for (int32_t i = 0; i < Count; ++i) {
        UIRenderInstruction& instruction = instructions[size_t(i)];
        // The mesh changes every five instructions, and indices 3, 10, 17 and so on have none, so
        // runs also break in the middle.
        instruction.meshData = i % 7 == 3 ? nullptr : meshes[(i / 5) % 2];
        instruction.activeCount = 1;
        // The first thirty use materials 1 to 3, few enough to be remembered; the rest cycle
        // through 1 to 12.
        instruction.materials[0] = i < 30 ? 1 + i % 3 : 1 + i % 12;
        instruction.submeshes[0].vertexCount = 4;
        instruction.submeshes[0].indexCount = 6;
        instruction.instructionIndex = i;
        instruction.canvasBounds = MinMaxAABB(Vector3f(float(i), 0, 0), Vector3f(float(i) + 10, 10, 0));
        instruction.rect = RectFormsOfBounds(instruction.canvasBounds);
    }
    std::vector<UIBatchRecord> expected(Count);
    int32_t oneByOneQuestions = 0;
    for (int32_t i = 0; i < Count; ++i)
        UIBatching::BuildRecord(0, instructions[size_t(i)], expected[size_t(i)], true, OddLive, &oneByOneQuestions);
    // Taken after the expected records are built and before the builder runs. With k records
    // holding a mesh the count is 1 + k, and a second equal set makes it 1 + 2k, which is twice
    // the earlier count minus one: 11 becomes 21.
    const int32_t referencesBefore[2] = {meshes[0]->RefCount(), meshes[1]->RefCount()};

    std::vector<UIBatchRecord> built(Count);
    int32_t questions = 0;
    {
        UIBatching::RangeRecordBuilder firstHalf(OddLive, &questions);
        for (int32_t i = 0; i < 30; ++i)
            firstHalf.Build(0, instructions[size_t(i)], built[size_t(i)], true);
        // The first builder settles its outstanding references by an explicit Finish and the
        // second by its destructor. The counts below cover both ways, and also that a finished
        // builder takes nothing twice when it is destroyed.
        firstHalf.Finish();
        EXPECT_EQ(questions, 3) << "three materials, each asked once";
        UIBatching::RangeRecordBuilder secondHalf(OddLive, &questions);
        for (int32_t i = 30; i < Count; ++i)
            secondHalf.Build(0, instructions[size_t(i)], built[size_t(i)], true);
        // The builder's end takes what it still owes.
    }
    // Asks for fewer queries, not for one per material, because twelve cycling materials push
    // answers out before they come round again.
    EXPECT_LT(questions, oneByOneQuestions);
    for (int32_t i = 0; i < Count; ++i) {
        EXPECT_EQ(built[size_t(i)].visible, expected[size_t(i)].visible) << i;
        EXPECT_EQ(built[size_t(i)].meshData, expected[size_t(i)].meshData) << i;
        EXPECT_EQ(built[size_t(i)].material, expected[size_t(i)].material) << i;
    }
    // Every visible record holds its reference, as one built alone does.
    for (int32_t m = 0; m < 2; ++m)
        EXPECT_EQ(meshes[m]->RefCount(), 2 * referencesBefore[m] - 1) << m;
    for (std::vector<UIBatchRecord>* records : {&expected, &built})
        for (UIBatchRecord& record : *records)
            if (record.meshData != nullptr)
                record.meshData->Release();
    // With both sets released, just the reference from Create remains on each mesh; one reference
    // too many or too few would show here.
    EXPECT_EQ(meshes[0]->RefCount(), 1);
    EXPECT_EQ(meshes[1]->RefCount(), 1);
    meshes[0]->Release();
    meshes[1]->Release();
}

}  // namespace
