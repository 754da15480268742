/*
 * Reads a tile's raw bytes and keeps a per-polygon copy that can be searched by box. ParseTileData
 * points a tile at the sections of the data, Build copies vertices and detail triangles out of it,
 * and BuildTrees sorts the larger polygons' triangles into flat box trees. QueryPolyTriangles then
 * walks such a tree, or the plain triangle range where there is none, and hands candidates to a
 * callback in batches. Trees hold boxes computed from the vertices at build time, so moving
 * vertices calls for another BuildTrees.
 */
#include "modules/navigation/carving/carve_source_mesh.h"

#include <algorithm>

#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_tile_data.h"

namespace {

Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}
Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

}  // namespace

bool ParseTileData(const uint8_t* data, int32_t dataSize, NavMeshTile& tile)
{
    tile.header = nullptr;
    // The size is tested before the first header field is read, and the whole content is checked
    // before the layout is computed from the header's counts.
    if (data == nullptr || dataSize < int32_t(sizeof(NavTileHeader)))
        return false;
    const auto* header = reinterpret_cast<const NavTileHeader*>(data);
    if (header->magic != NavTileMagic || header->version != NavTileVersion)
        return false;
    if ((NavCheckTileData(data, dataSize) & NavFailure) != 0)
        return false;
    const NavTileLayout layout = NavComputeTileLayout(*header);
    tile.header = header;
    // The section pointers refer into data and copy nothing, so the buffer has to outlive the
    // tile.
    tile.verts = reinterpret_cast<const float*>(data + layout.verts);
    tile.polys = reinterpret_cast<const NavPoly*>(data + layout.polys);
    tile.detailMeshes = reinterpret_cast<const NavPolyDetail*>(data + layout.detailMeshes);
    tile.detailVerts = reinterpret_cast<const float*>(data + layout.detailVerts);
    tile.detailTris = reinterpret_cast<const NavDetailTri*>(data + layout.detailTris);
    tile.bvTree = header->bvNodeCount != 0 ? reinterpret_cast<const NavBVNode*>(data + layout.bvTree) : nullptr;
    return true;
}

bool CarveSourceMesh::Build(const NavMeshTile& tile, const Vector3f& centre)
{
    const NavTileHeader& header = *tile.header;
    // The vertex reserve is only a starting size, since a vertex shared by polygons is copied for
    // each of them: two quads with a common edge have 6 tile vertices but 8 copies here.
    if (!vertices.Reserve(uint32_t(header.vertCount) + uint32_t(header.detailVertCount)) ||
        !detailTriangles.Resize(4u * uint32_t(header.detailTriCount)) || !polys.Resize(uint32_t(header.detailMeshCount)))
        return false;
    for (int32_t i = 0; i < header.detailMeshCount; ++i) {
        const NavPoly& poly = tile.polys[i];
        const NavPolyDetail& detail = tile.detailMeshes[i];
        CarveSourcePoly& record = polys[uint32_t(i)];
        record.vertBase = int32_t(vertices.Size());
        record.vertCount = poly.vertCount + detail.vertCount;
        record.triBase = int32_t(detail.triBase);
        record.triCount = detail.triCount;
        record.treeBase = record.treeCount = 0;
        for (uint32_t v = 0; v < uint32_t(record.vertCount); ++v)
            vertices.PushBack(tile.DetailVertex(poly, detail, v) - centre);
        for (uint32_t t = 0; t < detail.triCount; ++t) {
            const NavDetailTri& tri = tile.detailTris[detail.triBase + t];
            // Triangles keep their tile index: triangle 5 fills entries 20 to 23. Their corner
            // indices stay local to the polygon and need vertBase added.
            uint16_t* out = detailTriangles.Data() + 4u * (detail.triBase + t);
            out[0] = tri.verts[0];
            out[1] = tri.verts[1];
            out[2] = tri.verts[2];
            out[3] = tri.flags;
        }
    }
    return BuildTrees();
}

bool CarveSourceMesh::BuildTrees()
{
    treeNodes.Resize(0);
    int32_t treeTriangles = 0;
    int32_t largest = 0;
    for (const CarveSourcePoly& record : polys) {
        if (record.triCount > MaxTrianglesWithoutTree) {
            treeTriangles += record.triCount;
            largest = std::max(largest, record.triCount);
        }
    }
    if (treeTriangles == 0)
        return true;
    DynamicArray<TreeItem> items(LabelTempThread);
    DynamicArray<DetailTreeNode> nodes(LabelTempThread);
    // A tree over n triangles has n leaves and n - 1 inner nodes, so 2n covers it. The two scratch
    // arrays are sized once for the largest polygon and reused.
    if (!treeNodes.Reserve(2u * uint32_t(treeTriangles)) || !items.Reserve(uint32_t(largest)) ||
        !nodes.Reserve(2u * uint32_t(largest)))
        return false;
    for (CarveSourcePoly& record : polys) {
        record.treeBase = record.treeCount = 0;
        if (record.triCount <= MaxTrianglesWithoutTree)
            continue;
        // A polygon whose tree fails keeps treeCount 0 and is scanned triangle by triangle, which
        // is slower but misses nothing.
        if (!BuildTree(record, items, nodes) || nodes.Empty())
            continue;
        record.treeBase = int32_t(treeNodes.Size());
        record.treeCount = int32_t(nodes.Size());
        for (const DetailTreeNode& node : nodes)
            treeNodes.PushBack(node);
    }
    return true;
}

bool CarveSourceMesh::BuildTree(const CarveSourcePoly& poly, DynamicArray<TreeItem>& items,
                                DynamicArray<DetailTreeNode>& nodes)
{
    if (!items.Resize(uint32_t(poly.triCount)))
        return false;
    nodes.Resize(0);
    for (int32_t i = 0; i < poly.triCount; ++i) {
        const uint16_t* tri = detailTriangles.Data() + 4u * uint32_t(poly.triBase + i);
        const Vector3f& a = vertices[uint32_t(poly.vertBase + tri[0])];
        const Vector3f& b = vertices[uint32_t(poly.vertBase + tri[1])];
        const Vector3f& c = vertices[uint32_t(poly.vertBase + tri[2])];
        items[uint32_t(i)] = TreeItem{Min(Min(a, b), c), Max(Max(a, b), c), i};
    }
    Subdivide(items.Data(), 0, poly.triCount, nodes);
    return true;
}

void CarveSourceMesh::Subdivide(TreeItem* items, int32_t begin, int32_t end, DynamicArray<DetailTreeNode>& nodes)
{
    // The node's place is remembered as an index because its final value is known only after both
    // halves are written behind it, and an index survives growth of the array.
    const int32_t position = int32_t(nodes.Size());
    DetailTreeNode node;
    node.min = items[begin].min;
    node.max = items[begin].max;
    for (int32_t i = begin + 1; i < end; ++i) {
        node.min = Min(node.min, items[i].min);
        node.max = Max(node.max, items[i].max);
    }
    if (!nodes.PushBack(node))
        return;
    if (end - begin == 1) {
        nodes[uint32_t(position)].index = items[begin].index;
        return;
    }
    const Vector3f extent = node.max - node.min;
    // Splits along the longest side of the box; on a tie x wins over y, and either wins over z.
    int axis = extent.y > extent.x ? 1 : 0;
    const float chosen = axis == 1 ? extent.y : extent.x;
    if (extent.z > chosen)
        axis = 2;
    auto centreOf = [axis](const TreeItem& item) {
        const float lo = axis == 0 ? item.min.x : axis == 1 ? item.min.y : item.min.z;
        const float hi = axis == 0 ? item.max.x : axis == 1 ? item.max.y : item.max.z;
        return (lo + hi) * 0.5f;
    };
    std::sort(items + begin, items + end,
              [&](const TreeItem& a, const TreeItem& b) { return centreOf(a) < centreOf(b); });
    // Halving by count, not by position, leaves both sides non-empty even when all centres
    // coincide, so the recursion ends. Seven items split into 3 and 4.
    const int32_t split = begin + (end - begin) / 2;
    Subdivide(items, begin, split, nodes);
    Subdivide(items, split, end, nodes);
    // Relative to the node itself, so a tree can be appended to treeNodes without adjustment. A
    // root over 7 triangles has 13 nodes and gets 0 - 13 + 1 = -12; the smallest inner node gets
    // -2, so a negative value always means inner.
    nodes[uint32_t(position)].index = position - int32_t(nodes.Size()) + 1;
}

void CarveSourceMesh::QueryPolyTriangles(const CarveSourcePoly& poly, const Vector3f& queryMin,
                                         const Vector3f& queryMax, TriangleBatchCallback& callback) const
{
    int32_t batch[TriangleBatchCallback::BatchSize];
    int32_t count = 0;
    auto add = [&](int32_t triangle) {
        // Flushing before the store, not after it, means the remainder handed over at the end is
        // never empty: 70 triangles go out as 32, 32 and 6.
        if (count == TriangleBatchCallback::BatchSize) {
            callback.ProcessTriangles(*this, poly, batch, count);
            count = 0;
        }
        batch[count++] = triangle;
    };
    // Without a tree no box test is made, so the callback can receive triangles far from the
    // query.
    if (poly.treeCount == 0) {
        for (int32_t t = 0; t < poly.triCount; ++t)
            add(poly.triBase + t);
    } else {
        for (int32_t c = 0; c < poly.treeCount;) {
            const DetailTreeNode& node = treeNodes[uint32_t(poly.treeBase + c)];
            // Only x and z are compared; the query's height range is ignored, and a callback that
            // cares about height has to test it.
            const bool overlaps = !(queryMin.x > node.max.x || node.min.x > queryMax.x || queryMin.z > node.max.z ||
                                    node.min.z > queryMax.z);
            const bool leaf = node.index >= 0;
            if (leaf && overlaps)
                add(poly.triBase + node.index);
            // A rejected inner node jumps to the last leaf of its subtree. That leaf's box lies
            // within the rejected one, so it fails too and the next step leaves the subtree.
            c += overlaps || leaf ? 1 : -node.index;
        }
    }
    if (count != 0)
        callback.ProcessTriangles(*this, poly, batch, count);
}

MinMaxAABB CarveSourceMesh::GetPolyBounds(int32_t polyIndex) const
{
    const CarveSourcePoly& poly = polys[uint32_t(polyIndex)];
    // Starts from the first vertex, so the polygon must have at least one. Detail vertices count
    // as well, which lets the box follow surface that rises above the outline.
    MinMaxAABB bounds(vertices[uint32_t(poly.vertBase)], vertices[uint32_t(poly.vertBase)]);
    for (int32_t v = 1; v < poly.vertCount; ++v) {
        bounds.min = Min(bounds.min, vertices[uint32_t(poly.vertBase + v)]);
        bounds.max = Max(bounds.max, vertices[uint32_t(poly.vertBase + v)]);
    }
    return bounds;
}
