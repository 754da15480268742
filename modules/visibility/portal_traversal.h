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

// One open inner node of the start-cell search and how many of its children are unfinished.
struct SearchPathEntry {
    uint16_t node = 0;
    uint8_t childrenLeft = 0;
};

struct alignas(16) PortalTraversal {
    QueryScope* scope = nullptr;
    const QueryView* view = nullptr;

    int32_t poolCapacity = 0;
    ViewEntry* entries = nullptr;
    uint16_t freeHead = 0;
    uint16_t reclaimHead = 0;
    int32_t readyCount = 0;
    int32_t reclaimBudget = 0;
    uint16_t outsideEntry = 0;

    uint16_t cellMap[MaxTileCells];

    uint8_t splitBlocks[4] = {0, 0, 0, 0};  // the view's split rectangle in blocks, outward
    alignas(16) uint32_t fullCoverage[CoverageMaskCount];

    uint8_t viewSigns[3] = {0, 0, 0};  // view-direction component >= 0
    int32_t dominantFace = 0;          // 2 axis + (sign >= 0) of the largest view component
    float distanceScale = 0.0f;
    FaceRasterData faces[6];

    TileWalker walker;
    // Only its frames and tree are used: the cell-tree walk of one tile's start-cell search.
    TileWalker cellWalker;
    SearchPathEntry searchPath[WalkStackLimit];
    int32_t searchPathCount = 0;

    // From the scope's arena: the record, the entry pool and the walker's compact tree and
    // open-tile bits. Null when the arena cannot hold them (nothing is kept then).
    static PortalTraversal* Construct(QueryScope& scope, const QueryView& view, float distanceScale,
                                      int32_t poolCapacity, int32_t walkerCapacity);
    // Gives back the traversal's arena blocks and every block taken after them.
    static void Release(QueryScope& scope, PortalTraversal* traversal);

    // Every entry but the sentinel on the free list in increasing order; no reclaim or ready
    // entries.
    void ResetPool();
    // A free entry for cell, or 0 when none is free.
    uint16_t AllocEntry(uint32_t cell);
    // A start cell of the tile at compact node: an entry with the split rectangle at full
    // coverage on the tile's pending chain. Ignored when the cell already has an entry or
    // none can be had.
    void AddStartEntry(uint16_t compactNode, uint32_t cell);
    void ClearCellMap();
    // The walker's near point: the camera of a perspective view, the view-direction signs of
    // an orthographic one.
    void SetWalkerOrigin();
};

}  // namespace Visibility
