// Work areas: the arena's bump and return, the head's placement, the query scope's masks and
// statistics, the result writer over a caller's context, and the diagnostic drawings.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "modules/visibility/float_control.h"
#include "tests/modules/visibility/support/visibility_test_support.h"

namespace {

using namespace Visibility;
using namespace VisibilityFixture;

// A block's size is rounded up to a multiple of 16 and the cursor moves on by that much, so the
// cursor stays on 16 from block to block. Release puts the cursor back at the start of the block
// it is given, which is why blocks go back in the reverse order of their allocation.
TEST(WorkAreaTest, TheArenaBumpsBy16AndReturnsLastInFirstOut)
{
    HeapWorkArea work(nullptr);
    WorkArena& arena = work.area->arena;
    uint8_t* start = arena.cursor;
    void* first = arena.Alloc(1);
    EXPECT_EQ(first, start);
    EXPECT_EQ(arena.cursor, start + 16);
    // 40 bytes round up to 48, so the cursor goes from 16 to 64.
    void* second = arena.Alloc(40);
    EXPECT_EQ(arena.cursor, start + 64);
    EXPECT_EQ(arena.Alloc(arena.Remaining() + 1), nullptr);
    // Rounding this size up to 16 in size_t would wrap: SIZE_MAX - 8 + 15 is 6, which masks down
    // to 0 and would look like a request that fits. The answer has to be null, with the cursor
    // left where it was.
    EXPECT_EQ(arena.Alloc(SIZE_MAX - 8), nullptr) << "compared with what remains, not summed onto the cursor";
    EXPECT_EQ(arena.cursor, start + 64);
    arena.Release(second);
    EXPECT_EQ(arena.cursor, start + 16);
    arena.Release(first);
    EXPECT_EQ(arena.cursor, start);
    // Head and arena share one allocation, so the arena's end is counted from the start of the
    // memory and not from the cursor.
    EXPECT_EQ(arena.end, work.memory.get() + WorkAreaSize);
}

TEST(WorkAreaTest, AHeadAtAnOddAddressMovesToTheNextBoundaryAndTheArenaStartsOn16)
{
    std::unique_ptr<uint8_t[]> memory(new uint8_t[WorkAreaSize + 16]);
    // Rounds up to a multiple of 4 and adds 1. An address with remainder 3 moves by 1 + 1, one
    // with remainder 1 by 3 + 1. The shift is at most 4 bytes, within the 16 spare ones.
    uint8_t* base = memory.get() + (4 - reinterpret_cast<uintptr_t>(memory.get()) % 4) % 4 + 1;
    ASSERT_EQ(reinterpret_cast<uintptr_t>(base) % 4, 1u);
    WorkArea* area = WorkArea::Init(base, nullptr);
    const uint8_t* head = reinterpret_cast<const uint8_t*>(area);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(head) % 4, 0u);
    EXPECT_LT(head - base, 8) << "the next boundary the head's pointers allow";
    void* block = area->arena.Alloc(1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    EXPECT_GE(static_cast<uint8_t*>(block) - head, static_cast<ptrdiff_t>(WorkAreaMinimumHead));
    // The end is counted from the address passed in, not from the moved head. The bytes skipped
    // for alignment come out of the arena, so the area never reaches past the caller's
    // WorkAreaSize bytes.
    EXPECT_EQ(area->arena.end, base + WorkAreaSize);
}

TEST(WorkAreaTest, BindingTakesVersion18BlocksOnly)
{
    Built built = BuildBlock(TwoRooms(TwoRoomsLayout::OneTile));
    // The view keeps a pointer to this block, so the block is declared before the work area and
    // outlives it.
    LoadedBlock loaded(built.bytes);
    HeapWorkArea work(loaded.block);
    EXPECT_EQ(work.area->view.block, loaded.block);
    ASSERT_NE(work.area->view.tileOffsets, nullptr);
    EXPECT_EQ(work.area->view.tileOffsets->count, 1u);
    EXPECT_NE(work.area->view.tileOffsets->serial, work.area->view.pathCodes->serial);
    std::vector<uint8_t> old = built.bytes;
    const uint32_t version17 = 0xD6000011u;
    // Just the first four bytes change, so the refusal below can come from nothing but that word,
    // whose low byte is 0x11, or 17.
    std::memcpy(old.data(), &version17, 4);
    LoadedBlock oldBlock(old);
    ASSERT_NE(oldBlock.block, nullptr);
    // The area already holds a good block here. A refused block must also clear that binding, or
    // queries would go on reading the earlier block.
    work.area->BindBlock(oldBlock.block);
    EXPECT_EQ(work.area->view.block, nullptr);
    QueryScope scope;
    scope.Init(work.area, QueryFlag::DrawFrustum);
    EXPECT_FALSE(scope.HasFlag(QueryFlag::DrawFrustum)) << "no block bound";
    scope.Release();
}

TEST(WorkAreaTest, AScopeRestoresTheExceptionMasksExactlyAndKeepsOtherChanges)
{
    HeapWorkArea work(nullptr);
    const uint32_t before = ReadFloatControl();
    // Unmask divide-by-zero for the test's sake; the scope must give exactly this back.
    const uint32_t callerMasks = (before & ~FloatExceptionMaskBits) | (FloatExceptionMaskBits & ~0x200u);
    WriteFloatControl(callerMasks);
    QueryScope scope;
    scope.Init(work.area, 0);
    EXPECT_EQ(ReadFloatControl() & FloatExceptionMaskBits, FloatExceptionMaskBits) << "all masked inside";
    const uint32_t roundDown = 0x2000u;
    // 0x6000 is the two-bit rounding field. It is cleared before the new mode goes in, so that
    // bits of the old mode can't mix with it.
    WriteFloatControl((ReadFloatControl() & ~0x6000u) | roundDown);
    scope.Release();
    const uint32_t after = ReadFloatControl();
    EXPECT_EQ(after & FloatExceptionMaskBits, callerMasks & FloatExceptionMaskBits);
    EXPECT_EQ(after & 0x6000u, roundDown) << "the rounding mode set inside the scope stays";
    // The control word belongs to the thread and would carry over into later tests. The checks
    // above are EXPECTs, which don't return early, so this line is reached even when one fails.
    WriteFloatControl(before);
}

TEST(WorkAreaTest, StatisticsCountFromMinusOneAndAreReportedWhenAsked)
{
    Built built = BuildBlock(TwoRooms(TwoRoomsLayout::OneTile));
    LoadedBlock loaded(built.bytes);
    HeapWorkArea work(loaded.block);
    RecordingSink sink;
    WorkArea::SetDebugSink(work.area, &sink);
    // Taken before Init, because the scope allocates its statistics from this arena and the last
    // check compares with the state before that.
    uint8_t* cursor = work.area->arena.cursor;
    QueryScope scope;
    scope.Init(work.area, QueryFlag::ReportStatistics);
    ASSERT_NE(scope.statistics, nullptr);
    // -1 marks a statistic that was never counted. The first Count goes straight to 1, not to 0,
    // so a reported value is the true number of counts.
    EXPECT_EQ(scope.statistics[static_cast<int>(Statistic::TilesEntered)], -1);
    scope.Count(Statistic::TilesEntered);
    EXPECT_EQ(scope.statistics[static_cast<int>(Statistic::TilesEntered)], 1);
    scope.Count(Statistic::EntriesDeferred);
    scope.Count(Statistic::EntriesDeferred);
    scope.Count(Statistic::ObjectsVisible);
    scope.Release();
    // Three statistics were counted but two arrive: ObjectsVisible is not among the reported ones.
    ASSERT_EQ(sink.statistics.size(), 2u) << "only counted statistics, and only the seven reported ones";
    EXPECT_EQ(sink.statistics[0].second, 1);
    EXPECT_EQ(sink.statistics[1].second, 2);
    EXPECT_EQ(work.area->arena.cursor, cursor) << "the scope's memory went back";
}

// Each member is built from the one before it: the block from the bytes, the work area over the
// block. The declaration order therefore matters.
struct WriterFixture {
    Built built = BuildBlock(LargeBlock(1));
    LoadedBlock loaded{built.bytes};
    HeapWorkArea work{loaded.block};
    QueryScope scope;
    QueryView view;
    WriterFixture()
    {
        scope.Init(work.area, 0);
        view.Construct();
    }
    // Runs before the members are destroyed, so the scope gives its memory back while the work
    // area still exists.
    ~WriterFixture() { scope.Release(); }
};

TEST(WorkAreaTest, AFilterListLeavesEveryProcessedBitSetButItsOwn)
{
    WriterFixture fixture;
    // 1000 and -2 lie outside the 100 objects and must be passed over without touching the bit
    // set.
    std::vector<int32_t> objects(100), filtered{3, 5, 1000, -2};
    // The count starts at 7 so that the reset to 0 by Init can be seen.
    IndexList objectList{objects.data(), 100, 7};
    IndexList filter{filtered.data(), 4, 4};
    VisibilityContext context;
    context.objectList = &objectList;
    context.filterList = &filter;
    ResultWriter writer;
    writer.Init(fixture.scope, context, fixture.view, false);
    ASSERT_EQ(fixture.scope.result, 0);
    ASSERT_NE(writer.processedObjects, nullptr);
    // One bit per object, 32 to a word: object 35 is bit 3 of word 1. A clear bit marks an object
    // still to be handled, so the filter works by marking all others as done beforehand.
    for (int32_t i = 0; i < 100; ++i)
        EXPECT_EQ((writer.processedObjects[i / 32] >> (i % 32)) & 1u, (i == 3 || i == 5) ? 0u : 1u) << i;
    EXPECT_EQ(objectList.count, 0);
    EXPECT_EQ(writer.distances.capacity, 100);
    writer.Finish();
    EXPECT_EQ(fixture.scope.result, 0);
}

TEST(WorkAreaTest, OneBufferAsInputAndOutputIsRefusedUntouched)
{
    WriterFixture fixture;
    std::unique_ptr<uint8_t[]> memory(new uint8_t[OcclusionBufferAllocation]);
    // The buffer is filled with a pattern instead of being initialised, so that a single written
    // byte shows.
    std::memset(memory.get(), 0x5A, OcclusionBufferAllocation);
    OcclusionBuffer* buffer = reinterpret_cast<OcclusionBuffer*>(memory.get());
    VisibilityContext context;
    context.outputBuffer = buffer;
    context.inputBuffer = buffer;
    ResultWriter writer;
    writer.Init(fixture.scope, context, fixture.view, true);
    EXPECT_EQ(fixture.scope.result, 3);
    for (size_t i = 0; i < OcclusionBufferAllocation; ++i)
        ASSERT_EQ(memory[i], 0x5A) << i;
}

TEST(WorkAreaTest, FinishTurnsAnOverflowIntoResult2AndKeepsTheStoredEntries)
{
    WriterFixture fixture;
    std::vector<int32_t> objects(10);
    IndexList objectList{objects.data(), 10, 0};
    std::vector<int32_t> cells(100);
    IndexList cellList{cells.data(), 100, 0};
    std::unique_ptr<uint8_t[]> memory(new uint8_t[OcclusionBufferAllocation]);
    VisibilityContext context;
    context.objectList = &objectList;
    context.cellList = &cellList;
    context.outputBuffer = OcclusionBuffer::InitInPlace(memory.get());
    // Taken after the scope's own Init and before the writer's, so the last check covers the
    // writer's allocations alone.
    uint8_t* cursor = fixture.scope.arena.cursor;
    ResultWriter writer;
    writer.Init(fixture.scope, context, fixture.view, true);
    ASSERT_EQ(fixture.scope.result, 0);
    EXPECT_EQ(writer.output->valid, 1);
    EXPECT_EQ(writer.output->depth, writer.output->inlineDepth);
    // Eleven appends into ten slots: 0 to 9 are stored and 10 finds no room. The list remembers
    // this, and Finish reads it from there.
    for (int32_t i = 0; i < 11; ++i)
        objectList.Append(i);
    writer.Finish();
    EXPECT_EQ(fixture.scope.result, 2);
    EXPECT_EQ(objectList.StoredCount(), 10);
    EXPECT_EQ(objects[9], 9);
    EXPECT_EQ(fixture.scope.arena.cursor, cursor) << "the bit sets went back";
}

TEST(WorkAreaTest, DebugDrawingsOfTheFrustumAndTheDepthBuffer)
{
    WriterFixture fixture;
    RecordingSink sink;
    WorkArea::SetDebugSink(fixture.work.area, &sink);
    CameraDesc camera;
    camera.Construct();
    const float position[3] = {0, 0, 0};
    const float perspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.5f, -1.5f, 0, 0, -1, 0};
    camera.SetMatrix(perspective, position, 0, 1);
    QueryView view;
    view.Init(camera, 0.0f, 0, 1, 0);
    ASSERT_EQ(view.nearFar, 1);
    QueryView::DebugDrawFrustum(fixture.scope, view);
    // Twelve lines are the edges of a closed frustum: four near, four far and four along the
    // sides. Without the near and far planes four remain.
    EXPECT_EQ(sink.lines, 12);
    view.nearFar = 0;
    sink.lines = 0;
    QueryView::DebugDrawFrustum(fixture.scope, view);
    EXPECT_EQ(sink.lines, 4);

    // A constant-depth buffer seen through the identity: clip x and y are world x and y.
    std::unique_ptr<uint8_t[]> memory(new uint8_t[OcclusionBufferAllocation]);
    OcclusionBuffer* buffer = OcclusionBuffer::InitInPlace(memory.get());
    // The drawing reads through this pointer, so it is aimed at the inline array first, as the
    // writer's Init does for an output buffer.
    buffer->depth = buffer->inlineDepth;
    for (float& depth : buffer->inlineDepth)
        depth = 0.5f;
    OcclusionBuffer::DebugDraw(*buffer, fixture.scope);
    int32_t surface = 0;
    // Clip space is 2 wide over 64 pixels, so a pixel is 0.03125 and a run of 16 is 0.5.
    const float pixel = 2.0f / 64.0f;
    for (const RecordingSink::Quad& quad : sink.quads) {
        float low = quad.corners[0][0], high = low;
        float lowY = quad.corners[0][1], highY = lowY;
        for (const auto& corner : quad.corners) {
            low = std::min(low, corner[0]);
            high = std::max(high, corner[0]);
            lowY = std::min(lowY, corner[1]);
            highY = std::max(highY, corner[1]);
        }
        EXPECT_LE(high - low, 16 * pixel + 1e-5f) << "runs are at most 16 pixels";
        // Counts the quads of full run length that are one pixel high. Quads of other shapes in
        // the same drawing are left out.
        if (high - low > 15.5f * pixel && std::abs(highY - lowY - pixel) < 1e-5f)
            ++surface;
    }
    // 64 rows make 63 neighbouring pairs, and 64 / 16 gives four runs for each: 252 quads.
    EXPECT_EQ(surface, 63 * 4) << "four runs of 16 per row pair";
}

}  // namespace
