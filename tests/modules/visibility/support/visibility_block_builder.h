#pragma once
// Writes version-18 visibility data blocks for fixture scenes, in the stored layout that
// modules/visibility/visibility_block.h reads, optionally in the other byte order. The tests,
// the benchmarks and the fuzz seed routine compile it.
//
// A scene is tiles of cells with world boxes. The builder splits the data bounds into a tile
// tree and each tile into a cell tree at box faces that separate the boxes; cells that no
// axis plane separates share a leaf that names them through a small BSP (and a tile asked for
// it gets a single leaf over a BSP of all its cells). Tile ids are tile-tree node positions.

#include <cstdint>
#include <vector>

#include "math/vector3.h"

namespace VisibilityFixture {

struct Box {
    Vector3f minimum;
    Vector3f maximum;
};

struct Portal {
    int32_t targetTile = -1;  // scene tile index; -1 = the portal's own tile
    int32_t targetCell = 0;   // cell index within the target tile
    uint32_t axis = 0;
    bool negativeSide = false;  // the front faces the negative direction of the axis
    float plane = 0.0f;         // world coordinate on the axis
    // Rectangle along the next axis ((axis + 1) mod 3) and the third ((axis + 2) mod 3).
    float nextMinimum = 0.0f, nextMaximum = 0.0f, thirdMinimum = 0.0f, thirdMaximum = 0.0f;
    bool outside = false;
    bool rayCastIgnored = false;
    bool gated = false;
    std::vector<int32_t> gates;
    // A gated portal's convex polygon, in order; empty: the rectangle's corners.
    std::vector<Vector3f> polygon;
};

struct Cell {
    Box box;
    std::vector<int32_t> objects;       // global object ids
    std::vector<int32_t> visibleCells;  // global cell ids; empty: the cell's own id
    std::vector<Portal> portals;
};

struct Tile {
    Box box;
    std::vector<Cell> cells;
    float portalExpansion = 0.0f;
    bool bspLeaf = false;
};

struct Object {
    Box box;
    int32_t userId = 0;
    float nearSquared = 0.0f;
    float farSquared = 1.0e30f;
};

struct Scene {
    Box bounds;
    std::vector<Tile> tiles;
    std::vector<Object> objects;
    std::vector<int32_t> gateUserIds;
    float referenceDistance = 1.0f;
    bool rangeRecords = false;
    bool distanceTables = false;
    bool directionBits = false;
    bool tileDistances = false;
    uint32_t version = 18;
};

struct Built {
    std::vector<uint8_t> bytes;
    std::vector<int32_t> tileIds;             // per scene tile: its tile id
    std::vector<uint32_t> tileOffsets;        // per scene tile: its record's byte offset
    std::vector<uint32_t> firstGlobalCell;    // per scene tile
    // Per scene tile and cell: the byte offset of each portal record, in the cell's order.
    std::vector<std::vector<std::vector<uint32_t>>> portalOffsets;
};

Built BuildBlock(const Scene& scene, bool otherByteOrder = false);

// Room A [0, 10] x [0, 4] x [0, 10] and room B [10, 20] x [0, 4] x [0, 10], joined by a door
// on x = 10 (y 0 to 3, z 4 to 6) gated by gate 0. Two objects in each room.
enum class TwoRoomsLayout {
    OneTile,
    TwoTiles,
    OneTileWithWindow,  // A also has a window on z = 0 (x 2 to 4, y 1 to 3) leading out
};
Scene TwoRooms(TwoRoomsLayout layout);

// 10 x 10 rooms with doors in 2 x 2 tiles, objectsPerRoom objects in each room.
Scene LargeBlock(int32_t objectsPerRoom = 100);

}  // namespace VisibilityFixture
