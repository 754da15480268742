/*
 * Lays out the memory a visibility query runs in and prepares the buffers it reports into.
 * WorkArea::Init places a head at the start of one allocation and gives the rest to a WorkArena, a
 * stack allocator; BindBlock puts the block's table views there, and a QueryScope takes nearly all
 * that remains as its own arena until it is released. ResultWriter draws its bit arrays from that
 * scope, resets the caller's lists and turns an overflow into the scope's result code. Releases
 * belong in reverse order of allocation, because giving back a block also gives back everything
 * allocated after it.
 */
#include "modules/visibility/work_area.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/base/bit_words.h"
#include "core/memory/sanitizer_poison.h"
#include "modules/visibility/float_control.h"
#include "modules/visibility/geometry_primitives.h"
#include "modules/visibility/visibility_block.h"

namespace Visibility {

namespace {

// A full 16 bytes keep the payload aligned; the first four of them hold the payload's length in
// 32-bit words.
constexpr size_t SizedHeader = 16;

template <typename T>
T* AlignUp(void* address, uintptr_t alignment)
{
    // Works for powers of two only: with 16, address 0x1009 becomes 0x1010, and 0x1010 stays.
    const uintptr_t value = reinterpret_cast<uintptr_t>(address);
    return reinterpret_cast<T*>((value + alignment - 1) & ~(alignment - 1));
}

uint32_t* BitWords(QueryScope& scope, uint32_t bits, bool fillWithOnes)
{
    // Zero bits still give a non-null pointer, as AllocSized takes room for its prefix, so null
    // means the arena is full.
    const size_t bytes = size_t{WordsForBits(bits)} * sizeof(uint32_t);
    uint32_t* words = static_cast<uint32_t*>(scope.AllocSized(bytes));
    if (words != nullptr)
        std::memset(words, fillWithOnes ? 0xFF : 0, bytes);
    return words;
}

// The statistics reported when a scope closes, in report order, with their labels.
struct ReportedStatistic {
    Statistic statistic;
    const char* label;
};
constexpr ReportedStatistic ReportedStatistics[7] = {
    {Statistic::TilesEntered, "tiles entered"},
    {Statistic::PortalsGrewTarget, "portals that grew a target"},
    {Statistic::PortalsLeftTile, "portals into another tile or outside"},
    {Statistic::EntriesProcessed, "entries processed"},
    {Statistic::EntriesRequeued, "entries re-queued"},
    {Statistic::EntriesDeferred, "entries deferred"},
    {Statistic::ObjectsCulledByDistanceTable, "objects culled by distance table"},
};

}  // namespace

// ======== WorkArena ========

void WorkArena::Init(uint8_t* regionBegin, uint8_t* regionEnd)
{
    // An end below the beginning gives an empty arena. Everything starts poisoned, so that
    // touching memory Alloc has not handed out is caught where the sanitizer is active.
    begin = regionBegin;
    end = regionEnd < regionBegin ? regionBegin : regionEnd;
    cursor = begin;
    size = static_cast<size_t>(end - begin);
    PoisonMemory(begin, size);
}

void* WorkArena::Alloc(size_t bytes)
{
    // The request is compared with what remains, never summed onto a pointer first.
    const size_t remaining = Remaining();
    if (bytes > remaining)
        return nullptr;
    // Rounding to 16 keeps later blocks as aligned as the arena's start, and it cannot wrap
    // because bytes is at most remaining here. A request for 20 takes 32, and fails with 24 left
    // although 20 would fit.
    const size_t rounded = (bytes + 15) & ~size_t{15};
    if (rounded > remaining || (bytes == 0 && remaining < 16))
        return nullptr;
    // Zero bytes still take 16, so two live blocks never share an address.
    const size_t step = rounded == 0 ? 16 : rounded;
    uint8_t* block = cursor;
    cursor += step;
    UnpoisonMemory(block, step);
    return block;
}

void WorkArena::Release(void* block)
{
    // Moves the cursor back to the block, so everything allocated after it is gone too. A pointer
    // at or above the cursor, such as a block already given back this way, is ignored.
    uint8_t* start = static_cast<uint8_t*>(block);
    if (start == nullptr || start < begin || start >= cursor)
        return;
    PoisonMemory(start, static_cast<size_t>(cursor - start));
    cursor = start;
}

// ======== WorkArea ========

WorkArea* WorkArea::Init(void* area, const uint8_t* block)
{
    uint8_t* start = static_cast<uint8_t*>(area);
    // The head holds pointers: it sits on 8 bytes where 4-byte pointers needed only 4.
    WorkArea* head = new (AlignUp<void>(area, alignof(WorkArea))) WorkArea;
    uint8_t* region = reinterpret_cast<uint8_t*>(head) + sizeof(WorkArea);
    // The size is measured from the raw start, so the bytes skipped for alignment come off the
    // region and its end stays inside the allocation. BindBlock follows because it allocates from
    // this arena.
    head->InitArena(region, static_cast<size_t>(start + WorkAreaSize - region));
    head->BindBlock(block);
    return head;
}

void WorkArea::InitArena(uint8_t* region, size_t regionSize)
{
    view = DataView();
    uint8_t* regionEnd = region + regionSize;
    arena.Init(AlignUp<uint8_t>(region, 16), regionEnd);
}

void WorkArea::BindBlock(const uint8_t* block)
{
    // Giving back the whole arena drops the table views of an earlier block, so a rebind must not
    // happen while a scope still uses the area.
    arena.Release(arena.begin);
    view.block = nullptr;
    view.secondData = nullptr;
    view.tileOffsets = nullptr;
    view.pathCodes = nullptr;
    if (block == nullptr || BlockVersionOf(block) != BlockVersion || ReadWord(block, 0) == DeadBlockWord)
        return;
    view.block = block;
    // Each table view gets the same length prefix as an AllocSized block. Its owner points into
    // this head, so the work area must not be moved once bound.
    auto takeView = [&](uint32_t field, uint32_t count) -> TableView* {
        void* memory = arena.Alloc(SizedHeader + sizeof(TableView));
        if (memory == nullptr)
            return nullptr;
        const uint32_t words = static_cast<uint32_t>((sizeof(TableView) + 3) / 4);
        std::memcpy(memory, &words, sizeof(words));
        TableView* table = new (static_cast<uint8_t*>(memory) + SizedHeader) TableView;
        table->owner = &view;
        table->base = TableAt(block, field);
        table->elementSize = 4;
        table->count = count;
        table->serial = view.counters[0]++;
        return table;
    };
    view.tileOffsets = takeView(BlockField::TileOffsets, BlockTileTreeNodeCount(block));
    // The bit total is rounded up to whole words: 10 ids of width 5 make 50 bits and so 2 words.
    // The product is formed in 64 bits because two 32-bit factors can exceed 32.
    const uint64_t pathBits = uint64_t{ReadWord(block, BlockField::TileIdCount)} * ReadWord(block, BlockField::PathCodeWidth);
    view.pathCodes = takeView(BlockField::PathCodes, static_cast<uint32_t>((pathBits + 31) / 32));
    view.pathCodeWidth = ReadWord(block, BlockField::PathCodeWidth);
    view.current = TileView();
    view.current.dataBase = block;
    view.current.tableBase = block;
}

void WorkArea::SetGateBits(WorkArea* area, const GateStateBits* bits)
{
    if (area != nullptr)
        area->view.gateBits = bits;
}

void WorkArea::SetDebugSink(WorkArea* area, VisibilityDebugSink* sink)
{
    if (area != nullptr)
        area->view.debugSink = sink;
}

// ======== QueryScope ========

int32_t QueryScope::OpenOnBlock(WorkArea* head, int32_t queryFlags)
{
    if (head == nullptr)
        return 6;
    // A missing head returns before this, as there is no scope to close; a missing block is
    // noticed after it and leaves through Close.
    Init(head, queryFlags);
    return view->block != nullptr ? 0 : Close(6);
}

void QueryScope::Init(WorkArea* head, int32_t queryFlags)
{
    area = head;
    view = &head->view;
    WorkArena& parent = head->arena;
    // Takes nearly everything the area has left and moves the parent's cursor past it, so a second
    // scope opened meanwhile on the same area gets an empty arena. With 1000 bytes left, 984
    // rounds down to 976 and 24 stay behind, too few for another scope.
    const size_t available = parent.Remaining();
    if (available >= 2 * SizedHeader) {
        const size_t size = (available - SizedHeader) & ~size_t{15};
        arena.Init(parent.cursor, parent.cursor + size);
        parent.cursor += size;
    } else {
        arena.Init(parent.cursor, parent.cursor);
    }
    result = 0;
    flags = queryFlags;
    nesting = 0;
    const uint32_t control = ReadFloatControl();
    // Only the mask bits are remembered, so Release can put them back without undoing other
    // changes to the control word. Setting the masks keeps floating-point exceptions from trapping
    // while the query computes.
    savedMasks = control & FloatExceptionMaskBits;
    WriteFloatControl(control | FloatExceptionMaskBits);
    statistics = nullptr;
    void* block = arena.Alloc(StatisticsBlockSize);
    if (block != nullptr) {
        const uint32_t words = StatisticCount;
        std::memcpy(block, &words, sizeof(words));
        statistics = reinterpret_cast<int32_t*>(static_cast<uint8_t*>(block) + SizedHeader);
        // -1 marks a statistic that was not counted, which Release leaves out of its report; the
        // first Count turns it into 1.
        for (int32_t i = 0; i < StatisticCount; ++i)
            statistics[i] = -1;
    }
}

void QueryScope::Release()
{
    // A null view marks a closed scope, so a second Release does nothing.
    if (view == nullptr)
        return;
    if (view->debugSink != nullptr && (flags & QueryFlag::ReportStatistics) != 0 && statistics != nullptr)
        for (const ReportedStatistic& reported : ReportedStatistics) {
            const int32_t value = statistics[static_cast<int32_t>(reported.statistic)];
            if (value >= 0)
                view->debugSink->ReportStatistic(reported.label, value);
        }
    // The statistics were the scope's first allocation, so this gives back its whole arena; the
    // report has to come before it.
    if (statistics != nullptr)
        arena.Release(reinterpret_cast<uint8_t*>(statistics) - SizedHeader);
    statistics = nullptr;
    WriteFloatControl((ReadFloatControl() & ~FloatExceptionMaskBits) | savedMasks);
    WorkArena& parent = area->arena;
    // Hands the scope's space back to the area. Scopes on one area have to close in reverse order
    // of opening, or this would pull the cursor below one still in use.
    if (arena.begin >= parent.begin && arena.begin <= parent.cursor)
        parent.cursor = arena.begin;
    view = nullptr;
}

void QueryScope::Count(Statistic statistic)
{
    if (statistics == nullptr)
        return;
    int32_t& value = statistics[static_cast<int32_t>(statistic)];
    value = (value > 0 ? value : 0) + 1;
}

void* QueryScope::AllocSized(size_t bytes)
{
    // Tested before the prefix is added, so a huge request cannot wrap to a small one.
    if (bytes > arena.Remaining())
        return nullptr;
    void* block = arena.Alloc(SizedHeader + bytes);
    if (block == nullptr)
        return nullptr;
    const uint32_t words = static_cast<uint32_t>((bytes + 3) / 4);
    std::memcpy(block, &words, sizeof(words));
    return static_cast<uint8_t*>(block) + SizedHeader;
}

void QueryScope::ReleaseSized(void* block)
{
    if (block != nullptr)
        arena.Release(static_cast<uint8_t*>(block) - SizedHeader);
}

// ======== OcclusionBuffer ========

OcclusionBuffer* OcclusionBuffer::InitInPlace(void* memory)
{
    OcclusionBuffer* buffer = AlignUp<OcclusionBuffer>(memory, 16);
    buffer->view.Construct();
    buffer->depth = nullptr;
    buffer->valid = 0;
    buffer->farDepth = 0.0f;
    return buffer;
}

void OcclusionBuffer::CopyFrom(const OcclusionBuffer& other)
{
    valid = other.valid;
    view.CopyFrom(other.view);
    farDepth = other.farDepth;
    if (other.depth != nullptr) {
        // depth has to point at this record's own pixels; copying the pointer would tie the copy
        // to the other record's lifetime. The test below keeps pixels already here from being
        // copied onto themselves.
        depth = inlineDepth;
        if (other.depth != inlineDepth)
            std::memcpy(inlineDepth, other.depth, sizeof(inlineDepth));
    } else {
        depth = nullptr;
    }
}

void OcclusionBuffer::DebugDraw(const OcclusionBuffer& buffer, const QueryScope& scope)
{
    VisibilityDebugSink* sink = scope.view != nullptr ? scope.view->debugSink : nullptr;
    if (sink == nullptr || buffer.depth == nullptr)
        return;
    float inverse[16];
    InvertMatrix4x4(buffer.view.clipMatrix, inverse);
    auto unproject = [&](float px, float py, float depthValue, float out[3]) {
        // Maps pixel positions 0 to 64 onto -1 to 1, so 32 is the centre.
        const float clip[4] = {px * (2.0f / 64.0f) - 1.0f, py * (2.0f / 64.0f) - 1.0f, depthValue, 1.0f};
        float world[4];
        for (int r = 0; r < 4; ++r)
            world[r] = inverse[4 * r] * clip[0] + inverse[4 * r + 1] * clip[1] + inverse[4 * r + 2] * clip[2] +
                       inverse[4 * r + 3] * clip[3];
        const float w = world[3] != 0.0f ? world[3] : 1.0f;
        for (int i = 0; i < 3; ++i)
            out[i] = world[i] / w;
    };
    // The view direction in world space, for the shading of each quad.
    float towards[3];
    {
        float nearPoint[3];
        float farPoint[3];
        unproject(32.0f, 32.0f, 0.0f, nearPoint);
        unproject(32.0f, 32.0f, 1.0f, farPoint);
        for (int i = 0; i < 3; ++i)
            towards[i] = farPoint[i] - nearPoint[i];
    }
    auto emit = [&](float corners[4][3]) {
        const float e0[3] = {corners[1][0] - corners[0][0], corners[1][1] - corners[0][1], corners[1][2] - corners[0][2]};
        const float e1[3] = {corners[3][0] - corners[0][0], corners[3][1] - corners[0][1], corners[3][2] - corners[0][2]};
        const float n[3] = {e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2], e0[0] * e1[1] - e0[1] * e1[0]};
        const double nn = double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2];
        const double tt = double(towards[0]) * towards[0] + double(towards[1]) * towards[1] +
                          double(towards[2]) * towards[2];
        // Stays 0 for a quad without area, where the division below would be by zero; such a quad
        // is drawn at brightness 0.25.
        double facing = 0.0;
        if (nn > 0.0 && tt > 0.0)
            facing = std::fabs(double(n[0]) * towards[0] + double(n[1]) * towards[1] + double(n[2]) * towards[2]) /
                     std::sqrt(nn * tt);
        // Brightness between a quarter and three quarters of the scale.
        const float brightness = static_cast<float>(0.25 + 0.5 * facing);
        const float colour[4] = {brightness, brightness, brightness, 1.0f};
        sink->DrawQuad(corners, colour);
    };
    // A quad in the plane of the buffer between pixel positions, or a side quad at pixel
    // edge x between two depths.
    auto flatQuad = [&](float x0, float x1, float y0, float y1, float depthValue) {
        float corners[4][3];
        unproject(x0, y0, depthValue, corners[0]);
        unproject(x1, y0, depthValue, corners[1]);
        unproject(x1, y1, depthValue, corners[2]);
        unproject(x0, y1, depthValue, corners[3]);
        emit(corners);
    };
    auto sideQuad = [&](float x, float y0, float y1, float nearDepth, float farDepthValue) {
        float corners[4][3];
        unproject(x, y0, nearDepth, corners[0]);
        unproject(x, y1, nearDepth, corners[1]);
        unproject(x, y1, farDepthValue, corners[2]);
        unproject(x, y0, farDepthValue, corners[3]);
        emit(corners);
    };
    const float* depth = buffer.depth;
    constexpr int32_t MaxRun = 16;
    for (int32_t g = 0; g + 1 < DepthBufferSize; ++g) {
        // Each pair of rows draws the band between their pixel centres.
        const float y0 = static_cast<float>(g) + 0.5f;
        const float y1 = y0 + 1.0f;
        float previous = 0.0f;
        for (int32_t x = 0; x < DepthBufferSize;) {
            const float first = depth[DepthIndex(x, g)];
            int32_t end = x + 1;
            // A run grows while both rows hold exactly the first depth, so a flat area becomes one
            // quad of at most 16 pixels. If the row below already differs at x, the run stays one
            // pixel wide.
            while (end < DepthBufferSize && end - x < MaxRun && depth[DepthIndex(end, g)] == first &&
                   depth[DepthIndex(end, g + 1)] == first && depth[DepthIndex(x, g + 1)] == first)
                ++end;
            const float x0 = static_cast<float>(x);
            const float x1 = static_cast<float>(end);
            flatQuad(x0, x1, y0, y1, first);
            // Bands run between pixel centres, so the first and the last need a half-pixel strip
            // to reach the buffer's edge.
            if (g == 0)
                flatQuad(x0, x1, 0.0f, y0, first);
            if (g + 2 == DepthBufferSize)
                flatQuad(x0, x1, y1, static_cast<float>(DepthBufferSize), first);
            // Side quads close the steps in depth between runs, and at the outer edges they reach
            // to depth 1. At x 0 previous has no run behind it yet, so it is not read.
            if (x == 0)
                sideQuad(0.0f, y0, y1, first, 1.0f);
            else if (previous != first)
                sideQuad(x0, y0, y1, previous, first);
            if (end == DepthBufferSize)
                sideQuad(static_cast<float>(DepthBufferSize), y0, y1, first, 1.0f);
            previous = first;
            x = end;
        }
    }
}

// ======== ResultWriter ========

void ResultWriter::Init(QueryScope& boundScope, const VisibilityContext& context, const QueryView& view,
                        bool inlineDepth)
{
    *this = ResultWriter();
    scope = &boundScope;
    objectList = IndexList::AtAligned(context.objectList);
    cellList = IndexList::AtAligned(context.cellList);
    // The output's header is rewritten further down before the input is read, so one buffer cannot
    // serve as both. The refusal comes before any list is reset.
    if (context.inputBuffer != nullptr && context.inputBuffer == context.outputBuffer) {
        boundScope.result = 3;
        return;
    }
    const uint8_t* block = boundScope.view != nullptr ? boundScope.view->block : nullptr;
    const int32_t objects = block != nullptr ? BlockObjectCount(block) : 0;
    const int32_t cells = block != nullptr ? BlockCellCount(block) : 0;
    const uint32_t objectBits = objects > 0 ? static_cast<uint32_t>(objects) : 0u;
    const uint32_t cellBits = cells > 0 ? static_cast<uint32_t>(cells) : 0u;

    visibleObjects = context.visibleObjects;
    if (visibleObjects != nullptr)
        std::memset(visibleObjects, 0, size_t{WordsForBits(objectBits)} * sizeof(uint32_t));
    if (objectList != nullptr || visibleObjects != nullptr) {
        // With a filter all bits start set and those of the listed objects are cleared, so a clear
        // bit marks an object still open. For 40 objects and a filter of 3 and 35, bit 3 is
        // cleared in each of the two words.
        const IndexList* filter = IndexList::AtAligned(context.filterList);
        processedObjects = BitWords(boundScope, objectBits, filter != nullptr);
        if (processedObjects == nullptr) {
            boundScope.result = 2;
            return;
        }
        if (filter != nullptr)
            for (int32_t i = 0; i < filter->StoredCount(); ++i) {
                const int32_t object = filter->data[i];
                if (object >= 0 && object < objects)
                    processedObjects[object >> 5] &= ~(1u << (object & 31));
            }
        if (objectList != nullptr)
            objectList->SetCount(0);
        distances = {context.distances, objects, 0};
        screenSizes = {context.screenSizes, objectList != nullptr ? objectList->capacity : 0, 0};
    }
    if (cellList != nullptr) {
        visibleCells = BitWords(boundScope, cellBits, false);
        if (visibleCells == nullptr) {
            boundScope.result = 2;
            return;
        }
        cellList->SetCount(0);
    }
    if (context.outputBuffer != nullptr) {
        output = AlignUp<OcclusionBuffer>(context.outputBuffer, 16);
        output->valid = 1;
        output->view.CopyFrom(view);
        output->depth = inlineDepth ? output->inlineDepth : nullptr;
        output->farDepth = 0.0f;
    }
    if (context.inputBuffer != nullptr) {
        const OcclusionBuffer* input = AlignUp<OcclusionBuffer>(context.inputBuffer, 16);
        // An input that is not valid counts as none: inputDepth and inputFarDepth keep their reset
        // values.
        if (input->valid != 0) {
            inputDepth = input->depth;
            inputFarDepth = input->farDepth;
        }
    }
}

void ResultWriter::Finish()
{
    if (scope == nullptr)
        return;
    if (headerCopyBack != nullptr && output != nullptr) {
        // Only the fields before inlineDepth are copied; the pixels stay where they are.
        std::memcpy(headerCopyBack, output, offsetof(OcclusionBuffer, inlineDepth));
        if (headerBlock != nullptr)
            scope->ReleaseSized(headerBlock);
    }
    // visibleCells was allocated after processedObjects, so it goes back first. ReleaseSized
    // accepts null, which covers a writer whose Init stopped early.
    scope->ReleaseSized(visibleCells);
    scope->ReleaseSized(processedObjects);
    visibleCells = nullptr;
    processedObjects = nullptr;
    // The first failure stands: a writer that refused its context never reset the counts.
    if (scope->result == 0 && ((objectList != nullptr && objectList->count > objectList->capacity) ||
                               (cellList != nullptr && cellList->count > cellList->capacity)))
        scope->result = 2;
}

}  // namespace Visibility
