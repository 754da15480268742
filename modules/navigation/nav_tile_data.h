#pragma once
// The navigation tile blob: a 72-byte header followed without gaps by six arrays (vertices,
// polygons, detail meshes, detail vertices, detail triangles, BV nodes). Magic 0x444E4156,
// version 16, written in the byte order of the platform that produced it.
//
// This is the one stored layout that is mapped rather than read field by field: the format is
// defined for use in place, so the store points into the caller's blob. The records below are
// fixed-width fields without pointers, read only after NavMesh::SwapTileHeaderEndian and
// NavMesh::SwapTileDataEndian have made the byte order native, and only from a 4-byte aligned
// blob that NavCheckTileData has accepted.

#include <cstddef>
#include <cstdint>

#include "modules/navigation/nav_types.h"

constexpr uint32_t NavTileMagic = 0x444E4156u;
constexpr uint32_t NavTileMagicSwapped = 0x56414E44u;
constexpr int32_t NavTileVersion = 16;
constexpr uint32_t NavTileVersionSwapped = 0x10000000u;
constexpr int NavMaxVertsPerPoly = 6;
constexpr int NavAreaCount = 32;

// Neighbour codes of polygon edges: 0 wall, 1..0x7FFF index + 1 of a polygon of the same tile,
// NavBorderEdge | side for an edge on a tile border.
constexpr uint16_t NavBorderEdge = 0x8000;

struct NavTileHeader {
    uint32_t magic;
    int32_t version;
    int32_t x;  // tile column (world x)
    int32_t y;  // tile row (world z)
    uint32_t carried;  // kept and copied, never interpreted
    int32_t polyCount;
    int32_t vertCount;
    int32_t detailMeshCount;
    int32_t detailVertCount;
    int32_t detailTriCount;
    int32_t bvNodeCount;
    float bmin[3];
    float bmax[3];
    float bvQuantFactor;
};

struct NavPoly {
    uint16_t verts[NavMaxVertsPerPoly];
    uint16_t neis[NavMaxVertsPerPoly];
    uint32_t flags;
    uint8_t vertCount;
    uint8_t area;
    uint8_t spare[2];  // neither interpreted nor byte-swapped
};

struct NavPolyDetail {
    uint32_t vertBase;
    uint32_t triBase;
    uint16_t vertCount;
    uint16_t triCount;
};

// Index below the polygon's vertCount: the polygon's own vertex; above: an extra detail
// vertex. flags: bits 0, 2 and 4 mark the edges that lie on the polygon outline.
struct NavDetailTri {
    uint16_t verts[3];
    uint16_t flags;
};

// index >= 0: a leaf of that polygon; negative: an inner node whose subtree spans -index nodes.
struct NavBVNode {
    uint16_t bmin[3];
    uint16_t bmax[3];
    int32_t index;
};

static_assert(sizeof(NavTileHeader) == 72 && offsetof(NavTileHeader, polyCount) == 20 &&
                  offsetof(NavTileHeader, bvNodeCount) == 40 && offsetof(NavTileHeader, bmin) == 44 &&
                  offsetof(NavTileHeader, bmax) == 56 && offsetof(NavTileHeader, bvQuantFactor) == 68,
              "tile header layout");
static_assert(sizeof(NavPoly) == 32 && offsetof(NavPoly, neis) == 12 && offsetof(NavPoly, flags) == 24 &&
                  offsetof(NavPoly, vertCount) == 28 && offsetof(NavPoly, area) == 29,
              "polygon layout");
static_assert(sizeof(NavPolyDetail) == 12 && offsetof(NavPolyDetail, vertCount) == 8, "detail mesh layout");
static_assert(sizeof(NavDetailTri) == 8, "detail triangle layout");
static_assert(sizeof(NavBVNode) == 16 && offsetof(NavBVNode, index) == 12, "BV node layout");

// The byte offsets of the six arrays and the whole size, in 64 bits; valid is false when a
// count is negative.
struct NavTileLayout {
    bool valid = false;
    uint64_t verts = 0;
    uint64_t polys = 0;
    uint64_t detailMeshes = 0;
    uint64_t detailVerts = 0;
    uint64_t detailTris = 0;
    uint64_t bvTree = 0;
    uint64_t size = 0;
};
NavTileLayout NavComputeTileLayout(const NavTileHeader& header);

// The structural checks of a blob whose header is native and whose size matches: counts,
// polygon vertex and neighbour indices, areas, detail ranges, BV indices and finite
// coordinates. NavSuccess or NavFailure | NavInvalidParam.
NavStatus NavCheckTileData(const uint8_t* data, int32_t dataSize);
