#pragma once
// Tile data access: the views and lookups through which the traversals read a bound block
// (visibility_block.h gives the layout). Nothing here interprets an offset that the block's
// load check has not compared with the block's size.

#include <cstdint>

#include "math/vector3.h"
#include "modules/visibility/tile_tree_index.h"
#include "modules/visibility/visibility_block.h"
#include "modules/visibility/work_area.h"

namespace Visibility {

// ======== Cells and leaves ========

namespace TileData {
// The leaf's code: a cell index, -1 for nothing (also for a table offset or width of 0), or a
// BSP root node with 0x80000000 set.
int32_t ReadCode(const uint8_t* tile, uint32_t leafIndex);
// The cell of the leaf that holds point, or -1. A BSP descent stops with -1 after 65536
// steps, the most distinct nodes a 16-bit child index can name. The caller rejects a cell
// that is not below the tile's cell count.
int32_t LocateCell(const uint8_t* tile, uint32_t leafIndex, const Vector3f& point);
// Word 4 of the cell record, or -1 when the tile's cells carry no visible-cell ids.
int32_t ReadRecord36(const uint8_t* tile, uint32_t cell);
// The tile's cell tree.
TreeDescription CellTree(const uint8_t* tile);
inline uint32_t CellCount(const uint8_t* tile) { return ReadWord(tile, TileField::CellCount) & 0xFFFFu; }
inline const uint8_t* CellRecord(const uint8_t* tile, uint32_t cell)
{
    return tile + ReadWord(tile, TileField::Cells) + uint64_t{cell} * CellRecordSize;
}
}  // namespace TileData

// Whether leaf value occurs among the leaves under node. The walk keeps an explicit stack
// of BspStackLimit nodes and visits at most 65536 nodes, so cyclic node data ends it.
constexpr int32_t BspStackLimit = 256;
bool BspContainsLeaf(const uint8_t* tile, uint32_t node, uint32_t leafValue);

// ======== Portals ========

// True when every gate of a gated portal is open: negative gate entries and a missing
// gate-state bit set count as open. A portal without the gated bit has no gates.
bool PortalGatesOpen(const QueryScope& scope, const TileView& tile, const uint8_t* portal);

// Whether a sphere touches a portal's shape. A gated portal's shape comes from the box table:
// the outer disc decides a miss (farDistance, when given, takes the smaller of itself and the
// gap), the inner disc a touch (nearDistance, when given, takes the smaller of itself and the
// depth), and the fan triangles decide between them; a shape without a fan counts as touched.
// A regular portal is its dequantised rectangle.
bool SphereVsPortal(const uint8_t* portal, const TileView& tile, const Vector3f& centre, float radius,
                    float* nearDistance, float* farDistance);

// ======== Boxes ========

struct WorldBox {
    Vector3f minimum;
    Vector3f maximum;
};

// The world box of a cell's quantised box (the record's words 6 to 8).
WorldBox DequantiseBox(const uint8_t* quantisedWords, const WorldBox& tileBox);
WorldBox TileBox(const uint8_t* tile);
// A regular portal's rectangle at its plane coordinate, in world units.
WorldBox PortalRectangle(const uint8_t* portal, const WorldBox& tileBox);

// ======== Ranges ========

struct RecordRange {
    const uint8_t* records = nullptr;
    uint32_t count = 0;
};

// The portal records of a cell; empty when the tile has no portal table.
RecordRange CellPortals(const TileView& tile, uint32_t cell);
// Records first .. first + count - 1 of the block's 16-byte record table.
RecordRange BlockRecords16(const uint8_t* block, uint32_t first, uint32_t count);
// Element index of a table of 24-byte records (the object boxes).
const uint8_t* StridedRecord(const TableView& table, uint32_t index);

// ======== Walker ========

enum class ChildSelect : int32_t {
    Lower = 1,
    Upper = 2,
    Both = 3,
};

struct WalkFrame {
    float minimum[3];
    float maximum[3];
    uint32_t position;
    uint32_t faceMask;  // bit 2 axis: the minimum face lies on the root box; 2 axis + 1: the maximum
    uint32_t code;
    uint32_t whichChild;  // 1 lower, 2 upper, 0 the root
    uint32_t compactIndex;
};

constexpr int32_t WalkStackLimit = 64;
constexpr int32_t PathListLimit = 33;

struct TileWalker {
    TreeDescription tree;
    const DataView* view = nullptr;
    WalkFrame frames[WalkStackLimit];
    int32_t depth = 0;
    uint16_t* compact = nullptr;  // compact node states, entry 0 the empty placeholder
    int32_t compactCapacity = 0;
    int32_t compactCount = 0;
    uint32_t* openTiles = nullptr;  // one bit per node position
    uint16_t path[PathListLimit];
    int32_t pathCount = 0;
    int32_t cachedTile = -1;
    uint16_t cachedNode = 0;
    // Where the walk counts as near: the camera position of a perspective view, or the
    // view-direction signs (component >= 0) of an orthographic one.
    float originPosition[3] = {0.0f, 0.0f, 0.0f};
    uint8_t originHasPosition = 0;
    uint8_t directionSigns[3] = {0, 0, 0};
    // Set when a walk needed more frames than the stack holds; the query then ends with 2.
    uint8_t overflowed = 0;

    // Over the tile tree of the scope's block. The open-tile bits and the compact nodes come
    // from the scope's arena; false when it cannot hold them.
    static bool Init(TileWalker& walker, QueryScope& scope, int32_t capacity);
    // Over a tile's cell tree.
    static bool InitCellTree(TileWalker& walker, QueryScope& scope, const uint8_t* tile, int32_t capacity);
    // Empties the stack and pushes the root frame over the box (compact node 1); a tree of
    // no nodes leaves the stack empty.
    static void PushRoot(TileWalker& walker, const float minimum[3], const float maximum[3]);
    // Splits the top frame at split value; with both children the lower ends on top when
    // lowerOnTop. False when the stack is full.
    static bool ExpandFrame(TileWalker& walker, ChildSelect which, float splitValue, bool lowerOnTop);
    // The compact node of tile id t through its path code; 0 when t has no code or the path
    // leaves the compact tree. The last answer is cached.
    static uint16_t NodeForTile(TileWalker& walker, int32_t tileId);
    // The next tile with pending entries, near child first, closing the tiles it passes that
    // have none: its compact node (0 when the walk is over) and its tile id. The returned
    // tile stays on the stack until its pending chain is empty.
    static uint16_t Next(TileWalker& walker, int32_t& tileId);
};

// Compact node states of the walker's tree.
namespace CompactNode {
constexpr uint16_t Inner = 0x8000u;       // | first child; the children are first and first + 1
constexpr uint16_t PendingMark = 0x4000u;  // on the path nodes of a tile with pending entries
constexpr uint16_t ChainMask = 0x3FFFu;    // a leaf's pending chain head, or an inner node's first child
inline bool HasWork(uint16_t state) { return (state & 0x7FFFu) != 0; }
}  // namespace CompactNode

}  // namespace Visibility
