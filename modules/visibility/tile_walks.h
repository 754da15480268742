#pragma once
// The walks over the block's two trees: the start-cell search that opens the tiles a view can
// reach and queues the cells that hold the camera, and point location. TileWalker::Next (in
// tile_walks.cpp) then hands the traversal its tiles near first.
//
// Open tiles: a tile-tree node's bit in the walker's open-tile set is set while portals may
// still lead into it; the search sets it for every tile it keeps, and the walk clears it as
// it passes a tile for good.

#include <cstdint>

#include "math/vector3.h"
#include "modules/visibility/portal_traversal.h"
#include "modules/visibility/query_view.h"
#include "modules/visibility/tile_data.h"
#include "modules/visibility/work_area.h"

namespace Visibility {

enum class RegionKind : int32_t {
    Box = 0,
    NearQuad = 1,
    Point = 2,
};

// Where the camera's start cells are looked for. The start cell of a leaf that meets the
// region is always the cell that holds the camera position.
struct SearchRegion {
    RegionKind kind = RegionKind::Point;
    Vector3f minimum;  // Box
    Vector3f maximum;
    Vector3f quad[4];  // NearQuad, in QueryView::NearCorners order
    Vector3f point;    // Point
};

// Squared distances get this before their square root in the tile distance test.
constexpr float TileDistanceEpsilon = 1.0e-12f;

// False when the walker's compact tree reached its capacity or a walk outgrew its stack
// (the caller turns both into result 2). A tile without cells or cell tree met by the
// search sets scope result 7. When any start cell was found, the walker's stack holds the
// root again for TileWalker::Next; otherwise it is empty.
bool StartCellSearch(TileWalker& walker, const QueryView& view, const SearchRegion& region,
                     PortalTraversal& traversal, float distanceScale);
// Queues the start cells of one tile; true when it added any.
bool StartCells(PortalTraversal& traversal, const SearchRegion& region, int32_t tileId, uint16_t compactNode);

struct LocatedPoint {
    int32_t tile = -1;
    int32_t cell = -1;
};

// The tile and cell that hold point, each -1 when there is none; a point on a split plane
// belongs to the upper child, and the data bounds include their faces.
LocatedPoint LocatePoint(QueryScope& scope, const Vector3f& point);
// -1 outside the data bounds or when the scope's arena cannot hold the descent.
int32_t LocateTile(QueryScope& scope, const Vector3f& point);
// The leaf of the tile's cell tree that holds point, or -1 outside the tile's box.
int32_t LocateCellLeaf(const TileView& tile, const Vector3f& point);

}  // namespace Visibility
