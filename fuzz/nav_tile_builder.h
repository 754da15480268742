#pragma once
// Builds navigation tile blobs for the navigation tests, the tile fuzz target and its seeds,
// and the navigation benchmarks: a tile description (vertices, polygons with neighbour codes,
// extra detail vertices, an optional BV tree) written out in the native tile layout. Detail
// triangles fan out from each polygon's first vertex. Also the counting allocation hooks that
// those callers install, which can fail one chosen allocation.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "math/vector3.h"
#include "modules/navigation/nav_alloc.h"
#include "modules/navigation/nav_tile_data.h"

namespace NavTileBuilder {

struct Poly {
    std::vector<uint16_t> verts;
    std::array<uint16_t, 6> neis{};
    uint32_t flags = 1;
    uint8_t area = 0;
    std::vector<Vector3f> detailVerts;  // extra detail vertices
};

struct Tile {
    int32_t x = 0;
    int32_t y = 0;
    Vector3f bmin;
    Vector3f bmax;
    std::vector<Vector3f> verts;
    std::vector<Poly> polys;
    bool bvTree = false;
    float bvQuantFactor = 1.0f;
};

// Copies into a blob sized in advance; at is the write position.
inline void PutBytes(std::vector<uint8_t>& out, size_t& at, const void* data, size_t size)
{
    if (size > 0)
        std::memcpy(out.data() + at, data, size);
    at += size;
}

struct BVItem {
    int poly;
    uint16_t bmin[3];
    uint16_t bmax[3];
};

inline void BuildBV(std::vector<BVItem>& items, size_t lo, size_t hi, std::vector<NavBVNode>& nodes)
{
    const size_t at = nodes.size();
    nodes.push_back(NavBVNode{});
    NavBVNode& first = nodes[at];
    if (hi - lo == 1) {
        std::memcpy(first.bmin, items[lo].bmin, sizeof first.bmin);
        std::memcpy(first.bmax, items[lo].bmax, sizeof first.bmax);
        first.index = items[lo].poly;
        return;
    }
    uint16_t bmin[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    uint16_t bmax[3] = {0, 0, 0};
    for (size_t i = lo; i < hi; ++i) {
        for (int a = 0; a < 3; ++a) {
            bmin[a] = std::min(bmin[a], items[i].bmin[a]);
            bmax[a] = std::max(bmax[a], items[i].bmax[a]);
        }
    }
    const int axis = (bmax[0] - bmin[0]) >= (bmax[2] - bmin[2]) ? 0 : 2;
    std::sort(items.begin() + std::ptrdiff_t(lo), items.begin() + std::ptrdiff_t(hi), [axis](const BVItem& a, const BVItem& b) {
        return a.bmin[axis] + a.bmax[axis] < b.bmin[axis] + b.bmax[axis];
    });
    const size_t mid = lo + (hi - lo) / 2;
    BuildBV(items, lo, mid, nodes);
    BuildBV(items, mid, hi, nodes);
    NavBVNode& node = nodes[at];
    std::memcpy(node.bmin, bmin, sizeof bmin);
    std::memcpy(node.bmax, bmax, sizeof bmax);
    node.index = -int32_t(nodes.size() - at);
}

inline uint16_t Quantise(float value, float base, float factor, bool up)
{
    const float q = (value - base) * factor;
    const float rounded = up ? std::ceil(q) : std::floor(q);
    return uint16_t(std::clamp(rounded, 0.0f, 65535.0f));
}

// The blob in native byte order; operator new keeps it 16-byte aligned.
inline std::vector<uint8_t> Build(const Tile& tile)
{
    std::vector<NavPoly> polys;
    std::vector<NavPolyDetail> details;
    std::vector<Vector3f> detailVerts;
    std::vector<NavDetailTri> tris;
    for (const Poly& p : tile.polys) {
        NavPoly poly{};
        for (size_t k = 0; k < p.verts.size(); ++k) {
            poly.verts[k] = p.verts[k];
            poly.neis[k] = p.neis[k];
        }
        poly.flags = p.flags;
        poly.vertCount = uint8_t(p.verts.size());
        poly.area = p.area;
        polys.push_back(poly);
        NavPolyDetail detail{};
        detail.vertBase = uint32_t(detailVerts.size());
        detail.triBase = uint32_t(tris.size());
        detail.vertCount = uint16_t(p.detailVerts.size());
        for (const Vector3f& v : p.detailVerts)
            detailVerts.push_back(v);
        for (size_t k = 1; k + 1 < p.verts.size(); ++k) {
            NavDetailTri tri{};
            tri.verts[0] = 0;
            tri.verts[1] = uint16_t(k);
            tri.verts[2] = uint16_t(k + 1);
            tris.push_back(tri);
        }
        detail.triCount = uint16_t(tris.size() - detail.triBase);
        details.push_back(detail);
    }
    std::vector<NavBVNode> nodes;
    if (tile.bvTree && !tile.polys.empty()) {
        std::vector<BVItem> items;
        for (size_t i = 0; i < tile.polys.size(); ++i) {
            BVItem item{int(i), {0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}};
            for (const uint16_t index : tile.polys[i].verts) {
                const Vector3f& v = tile.verts[index];
                const float c[3] = {v.x, v.y, v.z};
                const float b[3] = {tile.bmin.x, tile.bmin.y, tile.bmin.z};
                for (int a = 0; a < 3; ++a) {
                    item.bmin[a] = std::min(item.bmin[a], Quantise(c[a], b[a], tile.bvQuantFactor, false));
                    item.bmax[a] = std::max(item.bmax[a], Quantise(c[a], b[a], tile.bvQuantFactor, true));
                }
            }
            items.push_back(item);
        }
        BuildBV(items, 0, items.size(), nodes);
    }
    NavTileHeader header{};
    header.magic = NavTileMagic;
    header.version = NavTileVersion;
    header.x = tile.x;
    header.y = tile.y;
    header.polyCount = int32_t(polys.size());
    header.vertCount = int32_t(tile.verts.size());
    header.detailMeshCount = int32_t(details.size());
    header.detailVertCount = int32_t(detailVerts.size());
    header.detailTriCount = int32_t(tris.size());
    header.bvNodeCount = int32_t(nodes.size());
    header.bmin[0] = tile.bmin.x;
    header.bmin[1] = tile.bmin.y;
    header.bmin[2] = tile.bmin.z;
    header.bmax[0] = tile.bmax.x;
    header.bmax[1] = tile.bmax.y;
    header.bmax[2] = tile.bmax.z;
    header.bvQuantFactor = tile.bvQuantFactor;
    std::vector<uint8_t> out(size_t(NavComputeTileLayout(header).size));
    size_t at = 0;
    PutBytes(out, at, &header, sizeof header);
    PutBytes(out, at, tile.verts.data(), tile.verts.size() * sizeof(Vector3f));
    PutBytes(out, at, polys.data(), polys.size() * sizeof(NavPoly));
    PutBytes(out, at, details.data(), details.size() * sizeof(NavPolyDetail));
    PutBytes(out, at, detailVerts.data(), detailVerts.size() * sizeof(Vector3f));
    PutBytes(out, at, tris.data(), tris.size() * sizeof(NavDetailTri));
    PutBytes(out, at, nodes.data(), nodes.size() * sizeof(NavBVNode));
    return out;
}

// The store parameters of the tests and the fuzz target: tiles of 10 units.
inline NavMeshParams Params()
{
    NavMeshParams params;
    params.tileSize = 10.0f;
    params.agentHeight = 2.0f;
    params.agentRadius = 0.5f;
    params.agentClimb = 0.5f;
    params.cellSize = 0.4f;
    return params;
}

// Sides of polygon edges on tile borders.
constexpr uint16_t Border(int side) { return uint16_t(NavBorderEdge | side); }

// A tile of n x n square quads of size tileSize / n at grid (tx, ty). Cells listed in holes
// are left out; an edge next to a hole is a wall, an edge on the tile border carries the
// border code of its side. Quad (cx, cz) is polygon cz * n + cx among the kept ones in that
// order. height(x, z) gives each vertex its y.
inline Tile Grid(int32_t tx, int32_t ty, float tileSize, int n, const std::vector<int>& holes = {},
                 const std::function<float(float, float)>& height = {}, bool bvTree = false)
{
    Tile tile;
    tile.x = tx;
    tile.y = ty;
    const float cell = tileSize / float(n);
    const float ox = float(tx) * tileSize;
    const float oz = float(ty) * tileSize;
    float lowest = 0.0f, highest = 0.0f;
    for (int iz = 0; iz <= n; ++iz) {
        for (int ix = 0; ix <= n; ++ix) {
            const float x = ox + float(ix) * cell;
            const float z = oz + float(iz) * cell;
            const float y = height ? height(x, z) : 0.0f;
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
            tile.verts.push_back(Vector3f(x, y, z));
        }
    }
    tile.bmin = Vector3f(ox, lowest - 1.0f, oz);
    tile.bmax = Vector3f(ox + tileSize, highest + 1.0f, oz + tileSize);
    tile.bvTree = bvTree;
    tile.bvQuantFactor = 1000.0f / tileSize;
    auto isHole = [&](int cx, int cz) { return std::find(holes.begin(), holes.end(), cz * n + cx) != holes.end(); };
    std::vector<int> indexOf(size_t(n * n), -1);
    int next = 0;
    for (int cz = 0; cz < n; ++cz) {
        for (int cx = 0; cx < n; ++cx) {
            if (!isHole(cx, cz))
                indexOf[size_t(cz * n + cx)] = next++;
        }
    }
    auto vertex = [n](int ix, int iz) { return uint16_t(iz * (n + 1) + ix); };
    auto neighbour = [&](int cx, int cz, int side) -> uint16_t {
        if (cx < 0 || cz < 0 || cx >= n || cz >= n)
            return Border(side);
        const int index = indexOf[size_t(cz * n + cx)];
        return index < 0 ? uint16_t(0) : uint16_t(index + 1);
    };
    for (int cz = 0; cz < n; ++cz) {
        for (int cx = 0; cx < n; ++cx) {
            if (isHole(cx, cz))
                continue;
            Poly poly;
            // (x0, z0) -> (x0, z1) -> (x1, z1) -> (x1, z0): the winding the point tests expect.
            poly.verts = {vertex(cx, cz), vertex(cx, cz + 1), vertex(cx + 1, cz + 1), vertex(cx + 1, cz)};
            poly.neis = {neighbour(cx - 1, cz, 4), neighbour(cx, cz + 1, 2), neighbour(cx + 1, cz, 0),
                         neighbour(cx, cz - 1, 6), 0, 0};
            tile.polys.push_back(poly);
        }
    }
    return tile;
}

// ---- Counting hooks ----

// Live blocks and a countdown that makes one allocation (NavAlloc or NavRealloc) fail.
struct Counters {
    int64_t live = 0;
    int64_t allocations = 0;
    int64_t failAt = -1;  // the allocation number (from 1) that answers null; -1 none
};

inline Counters& GetCounters()
{
    static Counters counters;
    return counters;
}

inline bool ShouldFail()
{
    Counters& c = GetCounters();
    ++c.allocations;
    return c.failAt >= 0 && c.allocations == c.failAt;
}

inline void* CountingAlloc(size_t size)
{
    if (ShouldFail())
        return nullptr;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr)
        ++GetCounters().live;
    return block;
}

inline void CountingFree(void* block)
{
    if (block == nullptr)
        return;
    --GetCounters().live;
    std::free(block);
}

inline void* CountingRealloc(void* block, size_t size)
{
    if (ShouldFail())
        return nullptr;
    void* grown = std::realloc(block, size == 0 ? 1 : size);
    if (grown != nullptr && block == nullptr)
        ++GetCounters().live;
    return grown;
}

inline void InstallCountingHooks(int64_t failAt = -1)
{
    GetCounters() = Counters{};
    GetCounters().failAt = failAt;
    NavSetAllocHooks(&CountingAlloc, &CountingFree, &CountingAlloc, &CountingFree, &CountingRealloc);
}

}  // namespace NavTileBuilder
