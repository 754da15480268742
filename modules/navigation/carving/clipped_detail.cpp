/*
 * Gives the pieces left by a carve a walking surface that follows the source tile's detail
 * triangles. SnapChangedVertices changes the builder's vertex heights, and BuildClippedDetails
 * reads piece outlines from those same vertices, so a snap run first is seen by the clip. Both ask
 * the source mesh for triangles near a piece and receive them in batches through a callback: one
 * callback keeps the best height so far, the other clips each triangle and welds the remains into
 * one shared vertex list. Finished details belong to the ClippedDetailTable, where a null entry
 * means the piece has none.
 */
#include "modules/navigation/carving/clipped_detail.h"

#include <algorithm>
#include <new>

#include "core/memory/memory_manager.h"
#include "modules/navigation/carving/carve_source_mesh.h"
#include "modules/navigation/carving/convex_clip.h"
#include "modules/navigation/carving/nav_poly_mesh_builder.h"
#include "modules/navigation/carving/weld_grid.h"
#include "modules/navigation/nav_geometry.h"
#include "modules/navigation/obstacle_shapes.h"

namespace {

constexpr uint32_t MaxDetailIndex = 0xFFFFu;

// Each triangle takes four entries in detailTriangles, so triangle 5 starts at entry 20. The first
// three are corners counted from the polygon's vertBase; the fourth is not needed here.
void TriangleCorners(const CarveSourceMesh& mesh, const CarveSourcePoly& poly, int32_t triangle, Vector3f& a,
                     Vector3f& b, Vector3f& c)
{
    const uint16_t* indices = &mesh.detailTriangles[4u * uint32_t(triangle)];
    a = mesh.vertices[uint32_t(poly.vertBase + indices[0])];
    b = mesh.vertices[uint32_t(poly.vertBase + indices[1])];
    c = mesh.vertices[uint32_t(poly.vertBase + indices[2])];
}

// The height of the source surface at a point: the last triangle over it, else the nearest
// triangle edge.
class SurfaceHeightQuery : public TriangleBatchCallback {
public:
    // Starting from the point's own height means a query that delivers no triangles leaves the
    // vertex where it was.
    explicit SurfaceHeightQuery(const Vector3f& at) : point(at), bestHeight(at.y) {}

    // May be called several times for one query, so the best height and distance live in fields
    // and carry over from batch to batch.
    void ProcessTriangles(const CarveSourceMesh& mesh, const CarveSourcePoly& poly, const int32_t* triangles,
                          int32_t count) override
    {
        for (int32_t k = 0; k < count; ++k) {
            Vector3f corners[3];
            TriangleCorners(mesh, poly, triangles[k], corners[0], corners[1], corners[2]);
            float height = 0.0f;
            if (ClosestHeightOnTriangle(point, corners[0], corners[1], corners[2], height)) {
                // The search goes on after a hit, so a later triangle over the point replaces this
                // height. The zero distance keeps edges of other triangles from replacing it.
                bestHeight = height;
                bestDistance = 0.0f;
                continue;
            }
            if (bestDistance <= ObstacleShapeTuning::SmallValue)
                continue;
            float nearest = ClippedDetailTuning::FarDistance;
            float nearestHeight = bestHeight;
            for (int e = 0; e < 3; ++e) {
                const Vector3f& from = corners[e];
                const Vector3f& to = corners[(e + 1) % 3];
                float t = 0.0f;
                // The distance is squared and measured in xz only; t is the position along the
                // edge. With heights 1 and 3 at its ends and t = 0.25, the edge gives height 1.5.
                const float distance = DistancePtSegSqr2D(point, from, to, t);
                if (distance < nearest) {
                    nearest = distance;
                    nearestHeight = from.y + t * (to.y - from.y);
                }
            }
            // The strict comparison lets the first of several equally near edges win.
            if (nearest < bestDistance) {
                bestDistance = nearest;
                bestHeight = nearestHeight;
            }
        }
    }

    float Height() const { return bestHeight; }

private:
    Vector3f point;
    float bestHeight;
    float bestDistance = ClippedDetailTuning::FarDistance;
};

// Clips every source triangle it is given to the piece's outline and adds the remainder as a
// fan of welded vertices.
class DetailClipCollector : public TriangleBatchCallback {
public:
    // The weld grid works directly on the target's vertex list, so the indices it returns are
    // valid for detail.indices. The planes are held by reference and must outlive the collector.
    DetailClipCollector(ClippedDetail& target, const DynamicArray<ClipPlane>& edgePlanes, float tolerance)
        : detail(target), planes(edgePlanes), weld(target.vertices, tolerance)
    {
    }

    void ProcessTriangles(const CarveSourceMesh& mesh, const CarveSourcePoly& poly, const int32_t* triangles,
                          int32_t count) override
    {
        for (int32_t k = 0; k < count; ++k) {
            Vector3f a, b, c;
            TriangleCorners(mesh, poly, triangles[k], a, b, c);
            working.Resize(0);
            working.PushBack(a);
            working.PushBack(b);
            working.PushBack(c);
            // Leaves working empty when the triangle lies wholly outside the piece, which AddFan
            // then skips.
            ClipPolygonByPlanes(working, planes.Data(), int32_t(planes.Size()), scratch);
            AddFan();
        }
    }

private:
    // Splits the convex remainder into triangles around its first vertex: a quad becomes (0, 1, 2)
    // and (0, 2, 3). Fewer than three vertices means the clip left nothing, a point or a line.
    void AddFan()
    {
        const uint32_t n = working.Size();
        if (n <= 2)
            return;
        const Vector3f& w0 = working[0];
        const int32_t first = weld.FindOrAdd(w0);
        int32_t previous = weld.FindOrAdd(working[1]);
        for (uint32_t j = 2; j < n; ++j) {
            const int32_t next = weld.FindOrAdd(working[j]);
            const Vector3f& wj = working[j];
            const Vector3f& wp = working[j - 1];
            // Twice the signed xz area, taken from the positions before welding. For xz points (0,
            // 0), (0, 1), (1, 0) it is 1; the opposite winding gives -1 and is dropped along with
            // slivers.
            const float area = (wj.x - w0.x) * (wp.z - w0.z) - (wj.z - w0.z) * (wp.x - w0.x);
            // Welding can merge corners of a triangle whose unwelded area is still large enough,
            // so equal indices need a test of their own.
            const bool distinct = first != previous && previous != next && first != next;
            if (first >= 0 && previous >= 0 && next >= 0 && distinct && area >= ClippedDetailTuning::MinTriangleArea) {
                // The cast can wrap once the list outgrows 16 bits; BuildClippedDetails then
                // discards the whole detail, so wrapped indices are not kept.
                detail.indices.PushBack(uint16_t(first));
                detail.indices.PushBack(uint16_t(previous));
                detail.indices.PushBack(uint16_t(next));
            }
            // Advances even when the triangle was dropped, so the next one still starts at its
            // true neighbour.
            previous = next;
        }
    }

    ClippedDetail& detail;
    const DynamicArray<ClipPlane>& planes;
    WeldGrid64 weld;
    DynamicArray<Vector3f> working{LabelTempThread};
    DynamicArray<Vector3f> scratch{LabelTempThread};
};

}  // namespace

// ---- Records ----------------------------------------------------------------------------

ClippedDetail* ClippedDetail::Create(int32_t polyIndex)
{
    // Allocation may fail and answer null, and the caller then leaves the piece without clipped
    // detail. The record is constructed in raw storage, so it must be released through Destroy and
    // not with delete.
    void* storage = MemAlloc(sizeof(ClippedDetail), 16, LabelTempThread, AllocOptionAllowFailure);
    if (storage == nullptr)
        return nullptr;
    auto* detail = new (storage) ClippedDetail();
    detail->polyIndex = polyIndex;
    return detail;
}

void ClippedDetail::Destroy(ClippedDetail* detail)
{
    if (detail == nullptr)
        return;
    detail->indices.ClearAndFree();
    detail->vertices.ClearAndFree();
    detail->~ClippedDetail();
    MemFree(detail, LabelTempThread);
}

ClippedDetailTable::ClippedDetailTable(uint32_t polyCount) { entries.ResizeZeroFilled(polyCount, LabelTempThread); }

ClippedDetailTable::~ClippedDetailTable()
{
    for (ClippedDetail* detail : entries)
        ClippedDetail::Destroy(detail);
    entries.ClearAndFree();
}

// Takes ownership in every case: a detail for an index outside the table is destroyed at once, and
// the entry's former detail is destroyed before it is replaced. Passing null clears the entry.
void ClippedDetailTable::Set(uint32_t polyIndex, ClippedDetail* detail)
{
    if (polyIndex >= entries.Size()) {
        ClippedDetail::Destroy(detail);
        return;
    }
    ClippedDetail::Destroy(entries[polyIndex]);
    entries[polyIndex] = detail;
}

// ---- The surface ------------------------------------------------------------------------

void SnapChangedVertices(NavPolyMeshBuilder& builder, const CarveSourceMesh& source)
{
    const DynamicArray<NavBuilderPoly>& polys = builder.GetPolys();
    const DynamicArray<int32_t>& sources = builder.GetSources();
    DynamicArray<int32_t> owners(LabelTempThread);
    // Without memory for the owner list no vertex is snapped and all heights stay as the cut left
    // them.
    if (!owners.Resize(builder.GetVerts().Size()))
        return;
    for (int32_t& owner : owners)
        owner = -1;
    for (uint32_t i = 0; i < polys.Size(); ++i) {
        if (polys[i].generated == 0)
            continue;
        // Later pieces overwrite earlier ones: a vertex shared by pieces of sources 4 and 7,
        // visited in that order, is snapped to source 7. The vertex gets one height, so the pieces
        // sharing it stay joined.
        for (int32_t v = 0; v < polys[i].vertCount; ++v)
            owners[polys[i].verts[v]] = sources[i];
    }
    const float reach = ClippedDetailTuning::SnapSearchRadius;
    for (uint32_t v = 0; v < owners.Size(); ++v) {
        const int32_t owner = owners[v];
        if (owner < 0 || uint32_t(owner) >= source.polys.Size())
            continue;
        const Vector3f point = builder.GetVerts()[v];
        SurfaceHeightQuery query(point);
        // The search box reaches out in x and z only; in y it is flat at the vertex's present
        // height.
        source.QueryPolyTriangles(source.polys[uint32_t(owner)], Vector3f(point.x - reach, point.y, point.z - reach),
                                  Vector3f(point.x + reach, point.y, point.z + reach), query);
        builder.SetVertexHeight(v, query.Height());
    }
}

void BuildClippedDetails(ClippedDetailTable& table, const NavPolyMeshBuilder& builder, const CarveSourceMesh& source,
                         const Vector3f& tileCentre, float tolerance)
{
    const float widen = tolerance * ClippedDetailTuning::SearchWideningFactor;
    const DynamicArray<NavBuilderPoly>& polys = builder.GetPolys();
    DynamicArray<ClipPlane> planes(LabelTempThread);
    DynamicArray<Vector3f> outline(LabelTempThread);
    planes.Reserve(8);
    outline.Reserve(8);
    for (uint32_t i = 0; i < polys.Size(); ++i) {
        const NavBuilderPoly& poly = polys[i];
        const int32_t s = builder.GetSources()[i];
        if (poly.generated == 0 || s < 0 || uint32_t(s) >= source.polys.Size())
            continue;
        const CarveSourcePoly& sourcePoly = source.polys[uint32_t(s)];
        if (poly.vertCount == sourcePoly.vertCount)
            continue;
        outline.Resize(0);
        for (int32_t v = 0; v < poly.vertCount; ++v)
            outline.PushBack(builder.GetVerts()[poly.verts[v]]);
        planes.Resize(0);
        // Zero planes means the outline is empty or the plane list could not grow. Leaving here
        // also guarantees that outline[0] exists below.
        if (BuildEdgePlanes(planes, outline) == 0)
            continue;
        Vector3f low = outline[0], high = outline[0];
        for (const Vector3f& point : outline) {
            low = Vector3f(std::min(low.x, point.x), std::min(low.y, point.y), std::min(low.z, point.z));
            high = Vector3f(std::max(high.x, point.x), std::max(high.y, point.y), std::max(high.z, point.z));
        }
        // Widens the box sideways so that triangles touching the outline within the weld tolerance
        // are still offered: with a tolerance of 0.05 and a factor of 1, each side moves out by
        // 0.05.
        low.x -= widen;
        low.z -= widen;
        high.x += widen;
        high.z += widen;

        ClippedDetail* detail = ClippedDetail::Create(int32_t(i));
        if (detail == nullptr)
            continue;
        // The table owns the detail before it is filled, so the clearing at the end of the loop
        // also frees it. It must have an entry for i, since Set destroys a detail it has no place
        // for and this one is still used below.
        table.Set(i, detail);
        {
            // The inner scope ends the collector and its weld grid before the vertices they work
            // on are moved.
            DetailClipCollector collector(*detail, planes, tolerance);
            source.QueryPolyTriangles(sourcePoly, low, high, collector);
        }
        // Must follow the clipping, because the planes and source triangles are relative to the
        // tile centre.
        for (Vector3f& vertex : detail->vertices)
            vertex = vertex + tileCentre;
        // The stored form indexes detail vertices past the polygon's own in 16 bits.
        const bool fits = detail->vertices.Size() + poly.vertCount <= MaxDetailIndex &&
                          detail->indices.Size() / 3 <= MaxDetailIndex;
        // A detail without a single whole triangle is dropped, as is one too large to index: 65530
        // detail vertices plus 6 polygon vertices make 65536, one over the limit.
        if (detail->vertices.Size() <= 2 || detail->indices.Size() <= 2 || !fits)
            table.Set(i, nullptr);
    }
}

// The mask has eight bits, so only edges 0 to 7 can be recorded. A point at vertex 0 of a square
// lies on edges 3 and 0 and gives 8 + 1 = 9.
uint8_t ComputeEdgeMask(const Vector3f& point, const Vector3f* polygon, int32_t count)
{
    uint8_t mask = 0;
    for (int32_t j = count - 1, i = 0; i < count; j = i++) {
        // Edge j runs from vertex j to vertex j + 1 (= i), the last edge first.
        float t = 0.0f;
        if (DistancePtSegSqr2D(point, polygon[j], polygon[i], t) < ClippedDetailTuning::OnEdgeDistanceSqr)
            mask = uint8_t(mask | (1u << j));
    }
    return mask;
}
