#pragma once
// Work areas: queries allocate nothing on the heap. Each query entry hands its drivers one
// 102400-byte work area; the head (at the area's first 8-byte aligned address: it holds
// pointers) is the DataView bound
// to a data block, followed by the arena that every working allocation of the query is bumped
// from and returned to last in, first out.
//
// A work area belongs to one query at a time. Scopes nest inside one work area and are
// released in reverse order; a scope masks the floating-point exceptions of the thread that
// opened it and restores them on that thread.
//
// In sanitizer builds the arena poisons its free part, so a read past the last block taken
// is reported. The memory of a work area must then come from the heap (MemAlloc, malloc or
// new), which clears the poison when it is handed out again.

#include <cstddef>
#include <cstdint>

#include "core/services/visibility_records.h"
#include "modules/visibility/query_view.h"

namespace Visibility {

constexpr size_t WorkAreaSize = 102400;
// A head of 4-byte pointers on 32-bit builds was at least this long; the region starts no earlier.
constexpr size_t WorkAreaMinimumHead = 135;
// Space the query statistics take from a scope: a 16-byte header and 13 counters.
constexpr size_t StatisticsBlockSize = 80;
constexpr int32_t StatisticCount = 13;

enum class Statistic : int32_t {
    TilesEntered = 0,
    PortalsGrewTarget = 1,
    PortalsLeftTile = 2,
    EntriesProcessed = 3,
    EntriesDeferred = 4,
    Unused5 = 5,
    EntriesRequeued = 6,
    ObjectsTested = 7,
    ObjectsVisible = 8,
    ObjectsOutsideFrustum = 9,
    ObjectsOutsideRange = 10,
    ObjectsCulledByDistanceTable = 11,
    ObjectsBelowScreenSize = 12,
};

namespace QueryFlag {
constexpr int32_t NearPlaneMode = 0x2;
constexpr int32_t RayCast = 0x4;
constexpr int32_t NoDistanceTable = 0x8;
constexpr int32_t DrawStartCells = 0x10;
constexpr int32_t DrawPortals = 0x20;
constexpr int32_t DrawDepth = 0x40;
constexpr int32_t DrawObjects = 0x80;
constexpr int32_t DrawFrustum = 0x200;
constexpr int32_t ReportStatistics = 0x400;
}  // namespace QueryFlag

// Bump allocator over one region: every block is 16-aligned and a multiple of 16 long, and
// blocks go back last in, first out by moving the cursor back to their start.
struct WorkArena {
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    uint8_t* cursor = nullptr;
    size_t size = 0;

    void Init(uint8_t* regionBegin, uint8_t* regionEnd);
    // Null, with nothing changed, when the rounded request exceeds the space that remains.
    void* Alloc(size_t bytes);
    // Gives back block and every block taken after it.
    void Release(void* block);
    size_t Remaining() const { return static_cast<size_t>(end - cursor); }
};

// A view of one block-wide table, taken from the arena behind a 16-byte header.
struct TableView {
    const void* owner = nullptr;
    const uint8_t* base = nullptr;  // null when the table's offset is 0
    uint32_t elementSize = 0;
    uint32_t count = 0;
    uint32_t serial = 0;
};

// A loaded tile: the traversals read its header through record and the block-wide tables
// through dataBase. A node without a tile record has missing = -1 and every other field 0.
struct TileView {
    int32_t missing = 0;
    const uint8_t* dataBase = nullptr;
    const uint8_t* tableBase = nullptr;
    uint32_t cellIdBase = 0;
    const uint8_t* record = nullptr;
    int32_t tileIndex = 0;
};

struct DataView {
    const uint8_t* block = nullptr;
    const uint8_t* secondData = nullptr;  // always null
    TableView* tileOffsets = nullptr;
    const GateStateBits* gateBits = nullptr;
    TableView* pathCodes = nullptr;
    uint32_t pathCodeWidth = 0;
    VisibilityDebugSink* debugSink = nullptr;
    TileView current;
    uint32_t counters[3] = {1, 1, 1};  // counters[0] numbers the table views
    int32_t marker = -1;

    // The table at entry of the tile offset table, or the empty view.
    TileView TileRecord(int32_t tileIndex) const;
    // Clears the current tile and points both data bases at the block; out gets the same.
    void SelectTile(TileView& out, int32_t tileIndex);
};

struct WorkArea {
    DataView view;
    WorkArena arena;

    // The head at area's first 8-byte aligned address, the arena over the rest of the 102400 bytes,
    // and the block bound (a block that is not version 18 leaves the area unbound).
    static WorkArea* Init(void* area, const uint8_t* block);
    // Clears the head and spans the arena from the first 16-byte boundary of region.
    void InitArena(uint8_t* region, size_t regionSize);
    // Returns the table views and binds block when it is version 18; else leaves no block.
    void BindBlock(const uint8_t* block);
    static void SetGateBits(WorkArea* area, const GateStateBits* bits);
    static void SetDebugSink(WorkArea* area, VisibilityDebugSink* sink);
};

static_assert(sizeof(WorkArea) >= WorkAreaMinimumHead, "the region never starts before the head ended");

struct QueryScope {
    DataView* view = nullptr;
    WorkArea* area = nullptr;
    WorkArena arena;  // the whole free part of the area's arena while the scope is open
    int32_t result = 0;
    int32_t flags = 0;
    int32_t nesting = 0;
    uint32_t savedMasks = 0;
    int32_t* statistics = nullptr;  // StatisticCount counters, -1 = not counted

    void Init(WorkArea* head, int32_t queryFlags);
    // The opening of an entry that needs a loaded block: 0 with the scope open, or 6 with
    // nothing left open when there is no area or the area has no block.
    int32_t OpenOnBlock(WorkArea* head, int32_t queryFlags);
    void Release();
    // Release, answering code: the last step of an entry's every exit.
    int32_t Close(int32_t code)
    {
        Release();
        return code;
    }
    bool HasFlag(int32_t flag) const { return view != nullptr && view->block != nullptr && (flags & flag) != 0; }
    void Count(Statistic statistic);
    // A block of bytes that carries a 16-byte header with its length in words; null when the
    // scope's arena is exhausted.
    void* AllocSized(size_t bytes);
    void ReleaseSized(void* block);
};

constexpr int32_t DepthBufferPixels = DepthBufferSize * DepthBufferSize;

// Pixel (x, y) of the 64 x 64 depth buffer: 4 x 4 tiles, row by row of tiles.
constexpr int32_t DepthIndex(int32_t x, int32_t y)
{
    return (x % 4) + 4 * (y % 4) + 16 * (x / 4) + 256 * (y / 4);
}

struct alignas(16) OcclusionBuffer {
    QueryView view;
    float* depth;      // null or inlineDepth
    uint8_t valid;
    float farDepth;
    alignas(16) float inlineDepth[DepthBufferPixels];

    // Constructs a buffer at memory's 16-byte aligned address.
    static OcclusionBuffer* InitInPlace(void* memory);
    void CopyFrom(const OcclusionBuffer& other);
    // Quads of the depth surface, unprojected through the inverse clip matrix.
    static void DebugDraw(const OcclusionBuffer& buffer, const QueryScope& scope);

    // Box tests against a finished query (box_visibility.cpp). Boxes are grown by the view's
    // margin; screenSize, when given, receives the box's screen size.
    bool TestBox(const float minimum[3], const float maximum[3], float* screenSize) const;
    // Entirely inside the frustum and in front of the stored depth at every pixel it covers.
    bool TestBoxInside(const float minimum[3], const float maximum[3]) const;
    // Some (every) pixel of the rectangle, clamped to the view, holds a depth >= depth.
    bool TestRect(const int32_t rect[4], float depth) const;
    bool TestRectInside(const int32_t rect[4], float depth) const;
    // Joins a valid source into this valid buffer (occlusion_merge.cpp).
    void Merge(const OcclusionBuffer& source);
};

// 0 hidden, 1 visible, 3 (only with flag bit 0) visible and entirely in front; a buffer that
// is not valid makes every box visible. The caller's floating-point exception masks are kept.
int32_t TestBoxVisibility(const void* bufferStorage, const float minimum[3], const float maximum[3], int32_t flags,
                          float* screenSize);
// The same for a caller that already holds a FloatMaskScope on this thread (one for a whole
// batch of boxes rather than one per box).
int32_t TestBoxVisibilityMasked(const void* bufferStorage, const float minimum[3], const float maximum[3],
                                int32_t flags, float* screenSize);
// Joins the source buffer into the target; both are read at their 16-byte aligned addresses.
void MergeOcclusionBuffers(void* targetStorage, const void* sourceStorage);

// The caller's output buffer lives in an allocation of this many bytes.
constexpr size_t OcclusionBufferAllocation = 67584;
static_assert(sizeof(OcclusionBuffer) + 15 <= OcclusionBufferAllocation, "the output buffer fits its allocation");

template <typename T>
struct BoundArray {
    T* data = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
};

// Binds the caller's VisibilityContext to one query: results go to the caller's lists and
// buffers; the bit sets of decided objects and reported cells live in the scope's arena.
struct ResultWriter {
    QueryScope* scope = nullptr;
    IndexList* objectList = nullptr;
    IndexList* cellList = nullptr;
    uint32_t* processedObjects = nullptr;
    uint32_t* visibleObjects = nullptr;
    uint32_t* visibleCells = nullptr;
    OcclusionBuffer* output = nullptr;
    const float* inputDepth = nullptr;
    float inputFarDepth = 0.0f;
    BoundArray<float> distances;
    BoundArray<float> screenSizes;
    void* headerCopyBack = nullptr;
    OcclusionBuffer* headerBlock = nullptr;  // arena block returned with the copy-back

    void Init(QueryScope& boundScope, const VisibilityContext& context, const QueryView& view, bool inlineDepth);
    void Finish();
};

}  // namespace Visibility
