#pragma once
// The portal traversal's record: the pool of view entries (cells that received coverage),
// the cell map of the current tile, the tile walker and the per-face projection data. It
// lives in the query's work area, taken from the scope that constructed it, and is released
// with everything taken after it.
//
// Entry 0 of the pool is a sentinel that means "no entry"; an entry sits on exactly one of
// the free list, the reclaim list, a tile's pending chain or the ready list.

#include <cstdint>

#include "modules/visibility/coverage.h"
#include "modules/visibility/query_view.h"
#include "modules/visibility/tile_data.h"
#include "modules/visibility/visibility_block.h"
#include "modules/visibility/work_area.h"

namespace Visibility {

constexpr int32_t EntryPoolCapacity = 1024;
constexpr int32_t TileWalkerCapacity = 4096;

struct ViewEntry {
    uint16_t next = 0;
    uint16_t previous = 0;
    uint16_t cell = 0;
    CoverageRect coverage;  // rectangle in blocks and its masks
};

// A cell map value below EntryValueLimit names no entry; otherwise its low 14 bits are the
// entry and its top two bits the entry's state.
namespace CellMapState {
constexpr uint16_t EntryValueLimit = 0x4000u;
constexpr uint16_t EntryMask = 0x3FFFu;
constexpr uint16_t Processed = 0x4000u;
constexpr uint16_t Ready = 0x8000u;
constexpr uint16_t Deferred = 0xC000u;
}  // namespace CellMapState

// The caller's tuning of object culling; the camera query passes none.
struct TraversalOptions {
    float referencePosition[3] = {0.0f, 0.0f, 0.0f};
    float distanceScale = 1.0f;  // values <= 0 mean 1
    int32_t useReferencePosition = 0;
    float minimumScreenSize = 0.0f;
};

// The screen size of an object is its clamped normalised rectangle's area times this, so the
// whole view has size 1.
constexpr float ScreenSizeScale = 0.25f;
// The distance table's 16 x 16 grid per face: u = trunc(c / |dominant| x K + K).
constexpr float DistanceGridConstant = 8.0f;

// One open inner node of the start-cell search and how many of its children are unfinished.
struct SearchPathEntry {
    uint16_t node = 0;
    uint8_t childrenLeft = 0;
};

struct alignas(16) PortalTraversal {
    QueryScope* scope = nullptr;
    const QueryView* view = nullptr;
    ResultWriter* writer = nullptr;
    CoverageBlockPool* coveragePool = nullptr;

    int32_t poolCapacity = 0;
    ViewEntry* entries = nullptr;
    uint16_t freeHead = 0;
    uint16_t reclaimHead = 0;
    int32_t readyCount = 0;
    int32_t reclaimBudget = 0;
    uint16_t outsideEntry = 0;
    uint8_t poolUntouched = 0;  // no entry taken since the last ResetPool

    uint16_t cellMap[MaxTileCells];

    uint8_t splitBlocks[4] = {0, 0, 0, 0};  // the view's split rectangle in blocks, outward
    alignas(16) uint32_t fullCoverage[CoverageMaskCount];

    uint8_t viewSigns[3] = {0, 0, 0};  // view-direction component >= 0
    int32_t dominantFace = 0;          // 2 axis + (sign >= 0) of the largest view component
    float distanceScale = 0.0f;
    FaceRasterData faces[6];

    // Object culling (cell_culling.cpp).
    float minimumScreenSize = 0.0f;
    float referencePosition[3] = {0.0f, 0.0f, 0.0f};
    float squaredDistanceScale = 1.0f;
    uint8_t distanceTableAllowed = 0;
    uint8_t distanceTablePresent = 0;
    float nearDistance = 0.0f;

    // Depth target.
    float* outputDepth = nullptr;
    float farDepth = 0.0f;
    uint8_t depthWritten = 0;
    const float* inputDepth = nullptr;
    float inputFarDepth = 0.0f;
    uint8_t inputPending = 0;

    // The current tile.
    int32_t tileId = -1;
    TileView tile;
    uint32_t cellCount = 0;
    float tileOrigin[3] = {0.0f, 0.0f, 0.0f};
    float tileScale[3] = {0.0f, 0.0f, 0.0f};
    float expansion[3] = {0.0f, 0.0f, 0.0f};
    int32_t cameraQuantised[3] = {0, 0, 0};
    int32_t tolerance[3] = {0, 0, 0};
    PlaneList crossing;

    TileWalker walker;
    // Only its frames and tree are used: the cell-tree walk of one tile's start-cell search.
    TileWalker cellWalker;
    SearchPathEntry searchPath[WalkStackLimit];
    int32_t searchPathCount = 0;

    // From the scope's arena: the record, the entry pool and the walker's compact tree and
    // open-tile bits. Null when the arena cannot hold them (nothing is kept then).
    static PortalTraversal* Construct(QueryScope& scope, const QueryView& view, float distanceScale,
                                      const TraversalOptions* options, int32_t poolCapacity, int32_t walkerCapacity);
    // Gives back the traversal's arena blocks and every block taken after them.
    static void Release(QueryScope& scope, PortalTraversal* traversal);

    // Every entry but the sentinel on the free list in increasing order; no reclaim or ready
    // entries; every entry as a fresh ViewEntry apart from its link.
    void ResetPool();
    // A free entry for cell, reclaiming a processed one when none is free; 0 when neither.
    uint16_t AllocEntry(uint32_t cell);
    // Gives an entry's coverage back (never the full-coverage block) and frees it.
    void FreeEntry(uint16_t entry);
    // A start cell of the tile at compact node: an entry with the split rectangle at full
    // coverage on the tile's pending chain. Ignored when the cell already has an entry or
    // none can be had.
    void AddStartEntry(uint16_t compactNode, uint32_t cell);
    void ClearCellMap();

    // Binds the writer, clears the output depth and runs Begin and Traverse; the scope's
    // result code. Empty bounds (a maximum below its minimum) mean none.
    int32_t Run(ResultWriter& resultWriter, bool nearPlaneMode, bool distanceTable, const float boundsMinimum[3],
                const float boundsMaximum[3]);
    // False when the scope's result code has been set.
    bool Begin(bool nearPlaneMode, bool distanceTable, const float boundsMinimum[3], const float boundsMaximum[3]);
    void Traverse();
    uint16_t NextReadyEntry();
    void EnterTile(uint16_t compactNode, int32_t enteredTile);
    uint16_t ReclaimEntry();
    // The entry of (tile, cell) on that tile's pending chain (found = true) or a new one.
    uint16_t FindOrAllocEntry(int32_t targetTile, uint32_t cell, bool& found, uint16_t& compactNode);
    // Decides the objects of the entry's cell, writes its depth and reports its visible cells.
    void CullCellObjects(uint16_t entry);
    // Every covered pixel's depth becomes at least depth.
    void WriteCoverageDepth(const CoverageRect& coverage, float depth);

    // The walker's near point: the camera of a perspective view, the view-direction signs of
    // an orthographic one.
    void SetWalkerOrigin();

private:
    bool FacesCamera(const uint8_t* portal) const;
    void PortalStep(uint16_t source, const uint8_t* portal);
    // The ready list is circular through entry 0: its next is the head, its previous the tail.
    void LinkReady(uint16_t previous, uint16_t next, uint16_t entry);
    void AppendReady(uint16_t entry);
    void PushReadyFront(uint16_t entry);
    void UnlinkReady(uint16_t entry);
    void TestObject(uint32_t id, const uint8_t* boxes, const uint8_t* ranges, const uint8_t* distanceRecords,
                    const CoverageRect& coverage, const int32_t entryPixels[4], bool crossesPlanes);
    bool DistanceTableCulls(uint32_t id, const uint8_t* distanceRecords) const;
};

}  // namespace Visibility
