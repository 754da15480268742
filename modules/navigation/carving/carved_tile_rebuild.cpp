/*
 * Rebuilds one navigation tile with obstacle shapes cut out of it. RebuildCarvedTile parses the
 * source, turns each shape into a volume and then into hulls, lets the polygon builder cut the
 * tile by all hulls together, and writes the result as a new block of tile data. Geometry is
 * handled relative to the tile centre until WriteCarvedTile adds the centre back. Each resulting
 * polygon gets its detail in one of three ways: clipped from the source, copied from it, or made
 * as a plain fan. The counting pass and the writing pass must make that choice alike, because the
 * first sizes the block that the second fills.
 */
#include "modules/navigation/carving/carved_tile_rebuild.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "modules/navigation/carving/carve_hulls.h"
#include "modules/navigation/carving/carve_source_mesh.h"
#include "modules/navigation/carving/clipped_detail.h"
#include "modules/navigation/carving/carve_tuning.h"
#include "modules/navigation/carving/nav_poly_mesh_builder.h"
#include "modules/navigation/carving/obstacle_volume.h"
#include "modules/navigation/nav_alloc.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_tile_data.h"

namespace {

constexpr uint32_t VolumePlanes = 32;

bool FeedTileToBuilder(const Vector3f& centre, const NavMeshTile& tile, NavPolyMeshBuilder& builder)
{
    const NavTileHeader& header = *tile.header;
    if (!builder.Reserve(uint32_t(header.vertCount), uint32_t(header.polyCount)))
        return false;
    // All vertices go in first and in tile order, because the polygons below pass their tile
    // vertex indices unchanged. Each polygon's own index goes along as its source, through which
    // area and detail are found again later.
    for (int32_t v = 0; v < header.vertCount; ++v)
        if (builder.AddVertex(tile.Vertex(uint32_t(v)) - centre) < 0)
            return false;
    for (int32_t p = 0; p < header.polyCount; ++p)
        if (!builder.AddPolygon(tile.polys[p].verts, tile.polys[p].vertCount, p))
            return false;
    return true;
}

// An unchanged polygon keeps its source detail; one that lost a vertex to a collapsed
// neighbour sliver would index past its own, so it gets a fan like a new piece.
bool KeepsSourceDetail(const NavBuilderPoly& poly, const NavPoly& sourcePoly)
{
    // The counts must agree because detail corners number the polygon's vertices first and the
    // detail vertices after them. In a quad, corner 4 is the first detail vertex; were the polygon
    // reduced to a triangle, the same 4 would mean the second.
    return poly.generated == 0 && poly.vertCount == sourcePoly.vertCount;
}

// Takes the farther of the two ends, so an edge that merely touches the border line with one end
// does not count.
bool Near(float a, float b, float c) { return std::max(std::fabs(a - c), std::fabs(b - c)) < CarveTuning::CarvingTolerance; }

void MarkTileBorderEdges(int32_t polyCount, NavPoly* polys, const Vector3f* verts, const NavTileHeader& header)
{
    for (int32_t p = 0; p < polyCount; ++p) {
        NavPoly& poly = polys[p];
        for (int32_t j = 0; j < poly.vertCount; ++j) {
            // An edge with a neighbour inside the tile keeps its link; only open edges can become
            // border edges.
            if (poly.neis[j] != 0)
                continue;
            const Vector3f& a = verts[poly.verts[j]];
            const Vector3f& b = verts[poly.verts[(j + 1) % poly.vertCount]];
            const float dx = b.x - a.x;
            const float dz = b.z - a.z;
            // Position alone is not enough: the edge must also run the way an outer side does
            // under the polygons' winding, which leaves out an edge lying on the border but facing
            // the other way. With bmax x at 10, an edge from (10, 4) to (10, 1) in x and z has dz
            // = -3 and gets side 0. The ends are compared with the header's bounds, so verts must
            // already have the centre added.
            if (dz < 0.0f && Near(a.x, b.x, header.bmax[0]))
                poly.neis[j] = NavBorderEdge | 0;
            else if (dx > 0.0f && Near(a.z, b.z, header.bmax[2]))
                poly.neis[j] = NavBorderEdge | 2;
            else if (dz > 0.0f && Near(a.x, b.x, header.bmin[0]))
                poly.neis[j] = NavBorderEdge | 4;
            else if (dx < 0.0f && Near(a.z, b.z, header.bmin[2]))
                poly.neis[j] = NavBorderEdge | 6;
        }
    }
}

// The fan (0, j - 1, j) over a generated polygon's own vertices, its outline edges flagged.
int32_t WriteFanDetail(int32_t triBase, NavPolyDetail& detail, int32_t vertexCount, NavDetailTri* triangles)
{
    detail.vertBase = 0;
    detail.triBase = uint32_t(triBase);
    detail.vertCount = 0;
    // Needs at least 3 vertices; a polygon of n gives n - 2 triangles and no detail vertices,
    // which is why vertBase can stay 0.
    detail.triCount = uint16_t(vertexCount - 2);
    for (int32_t j = 2; j < vertexCount; ++j) {
        NavDetailTri& tri = triangles[triBase + j - 2];
        tri.verts[0] = 0;
        tri.verts[1] = uint16_t(j - 1);
        tri.verts[2] = uint16_t(j);
        // Bits 1, 4 and 16 stand for the edges 0-1, 1-2 and 2-0 of the triangle. A quad gives (0,
        // 1, 2) with 4 + 1 = 5 and (0, 2, 3) with 4 + 16 = 20, leaving the shared diagonal
        // unflagged; a lone triangle gets 21.
        tri.flags = uint16_t(4 | (j == 2 ? 1 : 0) | (j == vertexCount - 1 ? 16 : 0));
    }
    return triBase + vertexCount - 2;
}

// Detail vertices and triangles the written tile needs.
void CountCarvedDetail(uint64_t& detailVerts, uint64_t& detailTris, const NavPolyMeshBuilder& builder,
                       const NavMeshTile& source, const ClippedDetailTable& clipped)
{
    detailVerts = 0;
    detailTris = 0;
    for (uint32_t i = 0; i < builder.GetPolys().Size(); ++i) {
        const NavBuilderPoly& poly = builder.GetPolys()[i];
        // Same tests in the same order as in WriteCarvedTile. A case added to one and not the
        // other would make the writer run past its sections or leave gaps in them.
        if (const ClippedDetail* detail = clipped.Get(i)) {
            detailVerts += detail->vertices.Size();
            detailTris += detail->indices.Size() / 3;
        } else if (!KeepsSourceDetail(poly, source.polys[builder.GetSources()[i]])) {
            detailTris += uint64_t(poly.vertCount - 2);
        } else {
            const NavPolyDetail& detail = source.detailMeshes[builder.GetSources()[i]];
            detailVerts += detail.vertCount;
            detailTris += detail.triCount;
        }
    }
}

// A clipped detail: its vertices past the polygon's own, each triangle edge flagged when both
// ends lie on one polygon edge.
void WriteClippedDetail(const ClippedDetail& clipped, const NavBuilderPoly& poly, const Vector3f* tileVerts,
                        uint32_t vertBase, int32_t triBase, NavPolyDetail& detail, float* outVerts,
                        NavDetailTri* outTris)
{
    const uint32_t vertexCount = clipped.vertices.Size();
    const uint32_t triangleCount = clipped.indices.Size() / 3;
    detail = NavPolyDetail{vertBase, uint32_t(triBase), uint16_t(vertexCount), uint16_t(triangleCount)};
    // Copied without adding the centre, so clipped vertices must already be in the same space as
    // tileVerts.
    std::memcpy(outVerts + 3u * vertBase, clipped.vertices.Data(), 12u * vertexCount);
    Vector3f outline[NavBuilderPoly::MaxVerts];
    for (int32_t v = 0; v < poly.vertCount; ++v)
        outline[v] = tileVerts[poly.verts[v]];
    DynamicArray<uint8_t> masks(LabelTempThread);
    if (!masks.Resize(vertexCount))
        return;
    for (uint32_t v = 0; v < vertexCount; ++v)
        masks[v] = ComputeEdgeMask(clipped.vertices[v], outline, poly.vertCount);
    for (uint32_t k = 0; k < triangleCount; ++k) {
        const uint16_t* corners = &clipped.indices[3u * k];
        NavDetailTri& tri = outTris[uint32_t(triBase) + k];
        uint16_t flags = 0;
        // Each mask holds the polygon edges its vertex lies on, so a common bit means one edge
        // carries both ends. A corner on edges 0 and 1 and a point on edge 1 share that edge and
        // set the flag; points on edges 0 and 2 alone share none.
        if ((masks[corners[0]] & masks[corners[1]]) != 0)
            flags |= 1;
        if ((masks[corners[1]] & masks[corners[2]]) != 0)
            flags |= 4;
        if ((masks[corners[2]] & masks[corners[0]]) != 0)
            flags |= 16;
        // Clipped vertices are all stored as detail vertices, even those at polygon corners, so
        // the indices move past the polygon's own: in a quad, clipped vertex 0 becomes 4.
        for (int c = 0; c < 3; ++c)
            tri.verts[c] = uint16_t(corners[c] + poly.vertCount);
        tri.flags = flags;
    }
}

uint8_t* WriteCarvedTile(const Vector3f& centre, const NavPolyMeshBuilder& builder, int32_t& size,
                         const NavMeshTile& source, const ClippedDetailTable& clipped)
{
    const uint32_t polyCount = builder.GetPolys().Size();
    const uint32_t vertCount = builder.GetVerts().Size();
    uint64_t detailVerts = 0;
    uint64_t detailTris = 0;
    CountCarvedDetail(detailVerts, detailTris, builder, source, clipped);
    // Summed in 64 bits so that the limit test below sees the true size before it is narrowed to
    // int32_t. The factors are the byte sizes of one vertex, polygon, detail vertex and detail
    // triangle, and must follow those structures.
    const uint64_t total = sizeof(NavTileHeader) + 12u * uint64_t(vertCount) + 44u * uint64_t(polyCount) +
                           12u * detailVerts + 8u * detailTris;
    size = 0;
    if (total > uint64_t(INT32_MAX))
        return nullptr;
    auto* data = static_cast<uint8_t*>(NavAlloc(size_t(total)));
    if (data == nullptr)
        return nullptr;
    // Anything not written below, in the polygons for instance, reads as zero.
    std::memset(data, 0, size_t(total));
    size = int32_t(total);

    NavTileHeader header = *source.header;
    header.polyCount = int32_t(polyCount);
    header.vertCount = int32_t(vertCount);
    header.detailMeshCount = int32_t(polyCount);
    header.detailVertCount = int32_t(detailVerts);
    header.detailTriCount = int32_t(detailTris);
    // The source's box tree describes the old polygons, so the new tile carries none. The counts
    // have to be final before the layout is computed, since the section offsets follow from them.
    header.bvNodeCount = 0;
    const NavTileLayout layout = NavComputeTileLayout(header);
    std::memcpy(data, &header, sizeof(header));

    auto* verts = reinterpret_cast<Vector3f*>(data + layout.verts);
    for (uint32_t v = 0; v < vertCount; ++v)
        verts[v] = builder.GetVerts()[v] + centre;
    auto* polys = reinterpret_cast<NavPoly*>(data + layout.polys);
    for (uint32_t i = 0; i < polyCount; ++i) {
        const NavBuilderPoly& from = builder.GetPolys()[i];
        NavPoly& poly = polys[i];
        std::memcpy(poly.verts, from.verts, sizeof(poly.verts));
        std::memcpy(poly.neis, from.neis, sizeof(poly.neis));
        poly.vertCount = from.vertCount;
        poly.area = source.polys[builder.GetSources()[i]].area;
        // The flags are derived from the area and not copied from the source polygon: area 3 gives
        // 8, and so does area 35, as areas 32 apart share a bit.
        poly.flags = 1u << (poly.area % 32u);
    }
    // Runs after all links and vertices are in place, as it reads both.
    MarkTileBorderEdges(int32_t(polyCount), polys, verts, header);

    auto* details = reinterpret_cast<NavPolyDetail*>(data + layout.detailMeshes);
    auto* outVerts = reinterpret_cast<float*>(data + layout.detailVerts);
    auto* outTris = reinterpret_cast<NavDetailTri*>(data + layout.detailTris);
    uint32_t vertBase = 0;
    int32_t triBase = 0;
    for (uint32_t i = 0; i < polyCount; ++i) {
        const NavBuilderPoly& poly = builder.GetPolys()[i];
        if (const ClippedDetail* detail = clipped.Get(i)) {
            WriteClippedDetail(*detail, poly, verts, vertBase, triBase, details[i], outVerts, outTris);
            vertBase += detail->vertices.Size();
            triBase += int32_t(detail->indices.Size() / 3);
            continue;
        }
        if (!KeepsSourceDetail(poly, source.polys[builder.GetSources()[i]])) {
            triBase = WriteFanDetail(triBase, details[i], poly.vertCount, outTris);
            continue;
        }
        const NavPolyDetail& detail = source.detailMeshes[builder.GetSources()[i]];
        details[i] = NavPolyDetail{vertBase, uint32_t(triBase), detail.vertCount, detail.triCount};
        // Vertices and triangles can be copied as raw bytes because triangle corners are local to
        // the polygon; only the two bases in the record change.
        std::memcpy(outVerts + 3u * vertBase, source.detailVerts + 3u * detail.vertBase, 12u * detail.vertCount);
        std::memcpy(outTris + triBase, source.detailTris + detail.triBase, 8u * detail.triCount);
        vertBase += detail.vertCount;
        triBase += detail.triCount;
    }
    return data;
}

}  // namespace

CarveStatus RebuildCarvedTile(uint8_t*& data, int32_t& size, const uint8_t* sourceData, int32_t sourceSize,
                              int32_t shapeCount, const CarveShape* shapes, float agentHeight, float agentRadius,
                              float tileSize)
{
    data = nullptr;
    size = 0;
    if (shapeCount <= 0 || shapes == nullptr)
        return CarveStatus::Uncut;
    NavMeshTile tile;
    tile.salt = 1;
    if (!ParseTileData(sourceData, sourceSize, tile))
        return CarveStatus::Failed;
    const NavTileHeader& header = *tile.header;
    // Working around the centre keeps float steps small: near 10000 neighbouring floats lie about
    // 0.001 apart, near 32 about 0.000004.
    const Vector3f centre((header.bmin[0] + header.bmax[0]) * 0.5f, (header.bmin[1] + header.bmax[1]) * 0.5f,
                          (header.bmin[2] + header.bmax[2]) * 0.5f);
    CarveSourceMesh source;
    if (!source.Build(tile, centre))
        return CarveStatus::Failed;

    DynamicArray<ClipPlane> volume(LabelTempThread);
    volume.Reserve(VolumePlanes);
    NavCarveHullList hulls;
    const float margin = ObstacleShapeTuning::CarveMarginFactor;
    for (int32_t s = 0; s < shapeCount; ++s) {
        const CarveShape& shape = shapes[s];
        const bool built = shape.kind == CarveShape::Capsule
                               ? BuildCapsuleVolume(volume, shape, centre, agentHeight, agentRadius)
                           : shape.kind == CarveShape::Box ? BuildBoxVolume(volume, shape, centre, agentHeight, agentRadius)
                                                           : false;
        // A shape of another kind, or one whose volume cannot be built, is skipped and the
        // remaining shapes still cut.
        if (!built)
            continue;
        // The box grows sideways by the agent's radius and only its bottom drops by the agent's
        // height, so that an obstacle hanging above the floor still finds the surface beneath it.
        // Subtracting the centre brings it into the space of the source vertices.
        const Vector3f widen(agentRadius * margin, 0.0f, agentRadius * margin);
        const MinMaxAABB box(shape.bounds.min - centre - widen - Vector3f(0.0f, agentHeight * margin, 0.0f),
                             shape.bounds.max - centre + widen);
        NavCarveHullList found;
        if (FindCarveHulls(found, volume, box, source, tile))
            for (NavCarveHull& hull : found)
                hulls.push_back(std::move(hull));
    }

    // The weld distance scales with the tile: a tile of 64 units welds within 0.0064.
    NavPolyMeshBuilder builder(tileSize * CarveTuning::BuilderToleranceFactor);
    // Ends as Uncut with data still null, so nothing half built reaches the caller.
    if (!FeedTileToBuilder(centre, tile, builder) || !builder.CarveHulls(hulls.data(), int32_t(hulls.size())))
        return CarveStatus::Uncut;
    if (builder.GetPolys().Size() != 0) {
        // Vertices are snapped before Finalize, and the polygon count is tested again after it
        // because it may have changed. The clipped table is sized only then, since its entries are
        // looked up by final polygon index.
        SnapChangedVertices(builder, source);
        builder.Finalize();
        if (builder.GetPolys().Size() != 0) {
            ClippedDetailTable clipped(builder.GetPolys().Size());
            BuildClippedDetails(clipped, builder, source, centre, builder.GetTolerance());
            data = WriteCarvedTile(centre, builder, size, tile, clipped);
        }
    }
    // Rebuilt can come with null data and size 0, as when the cuts leave no polygon, so a caller
    // has to look at data as well as the status. A non-null block comes from NavAlloc and belongs
    // to the caller.
    return CarveStatus::Rebuilt;
}
