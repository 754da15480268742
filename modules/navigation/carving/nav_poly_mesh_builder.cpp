/*
 * Cuts convex hulls out of a set of convex polygons and tidies what is left. CarveHulls clips a
 * polygon to the hull, fills the area between that overlap and the polygon's outline with
 * triangles, merges these into larger convex pieces and appends them through the weld grid; the
 * cut polygon is then dropped. polys and sources run in parallel, so whatever moves an entry in
 * one moves it in the other. Loading and carving come first and Finalize last, because it
 * renumbers the vertices and links neighbours by the final numbers.
 */
#include "modules/navigation/carving/nav_poly_mesh_builder.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "modules/navigation/nav_geometry.h"

namespace {

constexpr uint8_t PlaneLabel = 0x80;
// Counts stop at 65535, so the highest index is 65534. That leaves 0xFFFF free to mean no polygon
// in BuildAdjacency and lets a neighbour stored as index + 1 fit 16 bits.
constexpr uint32_t MaxIndex = 0xFFFF;
// The capacities the working stores start with: a tile polygon, a clipped one, its triangles.
constexpr uint32_t InitialPolygonPoints = 6;
constexpr uint32_t InitialClipPoints = 32;
constexpr uint32_t InitialTriangles = 12;

bool IsDegenerate(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f e0 = b - a;
    const Vector3f e1 = c - a;
    const Vector3f cross(e0.y * e1.z - e0.z * e1.y, e0.z * e1.x - e0.x * e1.z, e0.x * e1.y - e0.y * e1.x);
    return cross.x == 0.0f && cross.y == 0.0f && cross.z == 0.0f;
}

// Exact comparison is enough for merging: the pieces of one polygon hold copies of the same
// points, not recomputed ones.
bool SamePoint(const Vector3f& a, const Vector3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool Lists(const DynamicArray<int32_t>& list, int32_t value)
{
    for (int32_t entry : list)
        if (entry == value)
            return true;
    return false;
}

// In C++ the remainder of a negative index can be negative, hence the second step: Wrap(-1, 4) is
// (-1 + 4) % 4 = 3.
int32_t Wrap(int32_t index, int32_t n) { return ((index % n) + n) % n; }

}  // namespace

NavPolyMeshBuilder::NavPolyMeshBuilder(float weldTolerance) : weld(verts, weldTolerance), tolerance(weldTolerance) {}

bool NavPolyMeshBuilder::Reserve(uint32_t vertCount, uint32_t polyCount)
{
    return verts.Reserve(vertCount) && polys.Reserve(polyCount) && sources.Reserve(polyCount);
}

int32_t NavPolyMeshBuilder::AddVertex(const Vector3f& position)
{
    if (verts.Size() >= MaxIndex)
        return -1;
    return weld.Add(position);
}

bool NavPolyMeshBuilder::AddPolygon(const uint16_t* indices, int32_t count, int32_t source)
{
    if (count < 3 || count > NavBuilderPoly::MaxVerts || polys.Size() >= MaxIndex)
        return false;
    NavBuilderPoly poly;
    for (int32_t k = 0; k < count; ++k) {
        if (indices[k] >= verts.Size())
            return false;
        poly.verts[k] = indices[k];
    }
    poly.vertCount = static_cast<uint8_t>(count);
    if (!polys.PushBack(poly))
        return false;
    // Both arrays must keep the same length, so a failed second push undoes the first.
    if (!sources.PushBack(source)) {
        polys.Resize(polys.Size() - 1);
        return false;
    }
    return true;
}

// ---- Cutting ----------------------------------------------------------------------------

bool NavPolyMeshBuilder::CarveHulls(const NavCarveHull* hulls, int32_t hullCount)
{
    ClipStores stores;
    if (!stores.points.Reserve(InitialClipPoints) || !stores.labels.Reserve(InitialClipPoints) ||
        !stores.clippedPoints.Reserve(InitialClipPoints) || !stores.clippedLabels.Reserve(InitialClipPoints) ||
        !stores.distances.Reserve(InitialClipPoints) || !stores.triangles.Reserve(InitialTriangles))
        return false;
    bool cut = false;
    for (int32_t h = 0; h < hullCount; ++h) {
        const NavCarveHull& hull = hulls[h];
        // Plane indices are labelled in 7 bits.
        if (hull.planes.Size() > uint32_t(NavCarveHull::MaxPlanes))
            continue;
        // The count is fixed before the loop, so pieces appended by this hull are not tested
        // against it again. They inherit their source, so later hulls in the list can still cut
        // them.
        const uint32_t n = polys.Size();
        uint32_t removed = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (!Lists(hull.polys, sources[i]) || !CutPolygon(i, hull, stores))
                continue;
            cut = true;
            // Cut polygons are gathered at the front by swapping; the entry that moves to i has
            // already been tested. With A B C D and cuts at B and D the order goes B A C D, then B
            // D C A, and dropping two leaves C A and the new pieces. The copy is taken after
            // CutPolygon, whose appends may move the array.
            const NavBuilderPoly poly = polys[i];
            const int32_t source = sources[i];
            polys[i] = polys[removed];
            sources[i] = sources[removed];
            polys[removed] = poly;
            sources[removed] = source;
            ++removed;
        }
        if (removed == 0)
            continue;
        const uint32_t remaining = polys.Size() - removed;
        std::memmove(polys.Data(), polys.Data() + removed, remaining * sizeof(NavBuilderPoly));
        std::memmove(sources.Data(), sources.Data() + removed, remaining * sizeof(int32_t));
        polys.Resize(remaining);
        sources.Resize(remaining);
    }
    return cut;
}

// Cuts polygon index by the hull and appends the pieces outside it; false when the polygon
// does not overlap the hull.
bool NavPolyMeshBuilder::CutPolygon(uint32_t index, const NavCarveHull& hull, ClipStores& stores)
{
    const NavBuilderPoly& poly = polys[index];
    const int32_t n = poly.vertCount;
    Vector3f original[NavBuilderPoly::MaxVerts];
    stores.points.Resize(0);
    stores.labels.Resize(0);
    for (int32_t k = 0; k < n; ++k) {
        original[k] = verts[poly.verts[k]];
        stores.points.PushBack(original[k]);
        stores.labels.PushBack(static_cast<uint8_t>(k));
    }
    ClipToHull(hull, stores);
    // An empty overlap leaves the polygon alone. If the hull covers it entirely, every vertex
    // survives with its edge label, no triangle is made, and the polygon is dropped without
    // pieces.
    if (stores.points.Empty())
        return false;
    TriangulateRemainder(original, n, hull, stores);
    stores.pieces.Resize(0);
    for (const Triangle& triangle : stores.triangles) {
        Piece piece;
        piece.v[0] = triangle.v[0];
        piece.v[1] = triangle.v[1];
        piece.v[2] = triangle.v[2];
        piece.count = 3;
        stores.pieces.PushBack(piece);
    }
    MergePolygons(stores.pieces);
    // Read before the first append: AddPolygon pushes to polys and sources and may move their
    // storage, after which poly must not be used either.
    const int32_t source = sources[index];
    for (const Piece& piece : stores.pieces)
        AppendPiece(piece, source);
    return true;
}

// Corners go through the weld grid so that neighbouring pieces share vertex indices, which
// BuildAdjacency needs to match edges. The positions themselves are not compared there.
bool NavPolyMeshBuilder::AppendPiece(const Piece& piece, int32_t source)
{
    uint16_t indices[NavBuilderPoly::MaxVerts];
    for (int32_t k = 0; k < piece.count; ++k) {
        const int32_t index = verts.Size() < MaxIndex ? weld.FindOrAdd(piece.v[k]) : -1;
        if (index < 0 || uint32_t(index) >= MaxIndex)
            return false;
        indices[k] = static_cast<uint16_t>(index);
    }
    if (!AddPolygon(indices, piece.count, source))
        return false;
    polys[polys.Size() - 1].generated = 1;
    return true;
}

// Clips the working polygon plane by plane, the result of one being the input of the next. A
// single plane with everything in front settles it: both stores are emptied, which CutPolygon
// reads as no overlap.
void NavPolyMeshBuilder::ClipToHull(const NavCarveHull& hull, ClipStores& stores)
{
    for (uint32_t p = 0; p < hull.planes.Size(); ++p) {
        const Side side = ClassifyAgainstPlane(hull.planes[p], static_cast<uint8_t>(p), stores);
        if (side == Side::Outside) {
            stores.points.Resize(0);
            stores.labels.Resize(0);
            return;
        }
    }
}

NavPolyMeshBuilder::Side NavPolyMeshBuilder::ClassifyAgainstPlane(const ClipPlane& plane, uint8_t planeIndex,
                                                                  ClipStores& stores)
{
    const uint32_t count = stores.points.Size();
    if (!stores.distances.Resize(count))
        return Side::Inside;
    bool allBehind = true;
    bool allInFront = true;
    for (uint32_t k = 0; k < count; ++k) {
        float d = plane.Distance(stores.points[k]);
        // Vertices within the tolerance count as lying on the plane, so no crossing point is
        // computed right beside them.
        if (std::fabs(d) < tolerance)
            d = 0.0f;
        stores.distances[k] = d;
        allBehind = allBehind && d < 0.0f;
        allInFront = allInFront && d > 0.0f;
    }
    if (allBehind)
        return Side::Inside;
    if (allInFront)
        return Side::Outside;
    if (count == 1)
        return Side::Inside;

    stores.clippedPoints.Resize(0);
    stores.clippedLabels.Resize(0);
    const uint8_t onPlane = static_cast<uint8_t>(planeIndex | PlaneLabel);
    for (uint32_t i = 0, j = count - 1; i < count; j = i++) {
        const float di = stores.distances[i];
        const float dj = stores.distances[j];
        const Vector3f& vi = stores.points[i];
        const Vector3f& vj = stores.points[j];
        if ((di < 0.0f && 0.0f < dj) || (di > 0.0f && 0.0f > dj)) {
            // s weights vj so that the distances cancel: di = -1 and dj = 3 give s = 0.25, and
            // 0.25 * 3 + 0.75 * -1 = 0. The signs differ strictly, so the divisor is not zero.
            const float s = -di / (dj - di);
            stores.clippedPoints.PushBack(vj * s + vi * (1.0f - s));
            // On the way back behind the plane, the edge ending at the crossing runs along the
            // plane and takes its label. On the way out, the crossing still ends the old edge.
            stores.clippedLabels.PushBack(di < 0.0f ? onPlane : stores.labels[i]);
        }
        if (di <= 0.0f) {
            stores.clippedPoints.PushBack(vi);
            stores.clippedLabels.PushBack(dj > 0.0f && di == 0.0f ? onPlane : stores.labels[i]);
        }
    }
    // The clipped polygon becomes the working one; the old stores take the next clip.
    DynamicArray<Vector3f> points = std::move(stores.points);
    DynamicArray<uint8_t> labels = std::move(stores.labels);
    stores.points = std::move(stores.clippedPoints);
    stores.labels = std::move(stores.clippedLabels);
    stores.clippedPoints = std::move(points);
    stores.clippedLabels = std::move(labels);
    return Side::Clipped;
}

// Works in two steps: triangles on the outer side of the clip edges that lie on hull planes, then
// fans around the clip vertices that close the gaps to the polygon's edges. Take a square v0 to v3
// with v0 and v1 inside the hull: the clip edge runs from c3, on the edge v1 to v2, to c0, on the
// edge v3 to v0. Triangle c0 c3 v2 and fan triangle c0 v2 v3 fill the rest.
void NavPolyMeshBuilder::TriangulateRemainder(const Vector3f* poly, int32_t n, const NavCarveHull& hull,
                                              ClipStores& stores)
{
    stores.triangles.Resize(0);
    const int32_t m = static_cast<int32_t>(stores.points.Size());
    const Vector3f* clip = stores.points.Data();
    const uint8_t* labels = stores.labels.Data();
    // Indexed by edge, not by vertex: entry e stands for the polygon edge ending at vertex e and
    // is set once the overlap runs along it or a fan triangle has used it. In the square, entry 2
    // is set although v2 lies outside.
    uint8_t inside[NavBuilderPoly::MaxVerts] = {};
    for (int32_t i = 0; i < m; ++i)
        if ((labels[i] & PlaneLabel) == 0 && labels[i] < n)
            inside[labels[i]] = 1;
    auto add = [&](const Vector3f& a, const Vector3f& b, const Vector3f& c) {
        if (IsDegenerate(a, b, c))
            return false;
        stores.triangles.PushBack(Triangle{{a, b, c}});
        return true;
    };

    if (m == 1) {
        for (int32_t k = 0; k < n; ++k)
            if (inside[k] == 0)
                add(clip[0], poly[k], poly[(k + 1) % n]);
        return;
    }
    if (!stores.first.Resize(uint32_t(m)) || !stores.last.Resize(uint32_t(m)))
        return;
    // For a clip vertex, first is the polygon vertex found for the plane edge ending there and
    // last the one for the plane edge starting there; -1 means none.
    int32_t* first = stores.first.Data();
    int32_t* last = stores.last.Data();
    for (int32_t i = 0; i < m; ++i)
        first[i] = last[i] = -1;
    for (int32_t i = 0; i < m; ++i) {
        if ((labels[i] & PlaneLabel) == 0)
            continue;
        const ClipPlane& plane = hull.planes[labels[i] & 0x7Fu];
        int32_t farthest = -1;
        float best = tolerance;
        for (int32_t g = 0; g < n; ++g) {
            const float d = plane.Distance(poly[g]);
            if (d > best) {
                best = d;
                farthest = g;
            }
        }
        if (farthest == -1)
            continue;
        const int32_t previous = Wrap(i - 1, m);
        first[i] = farthest;
        last[previous] = farthest;
        // The clip edge is taken backwards because the triangle lies on its other side, which
        // keeps the polygon's winding.
        add(clip[i], clip[previous], poly[farthest]);
    }
    // A clip vertex whose outgoing plane edge found a polygon vertex but whose incoming edge
    // did not (a crossing on an uncut edge) still fans backward from it, or the polygon part
    // next to it would be lost.
    for (int32_t k = 0; k < m; ++k) {
        if (first[k] == -1 && last[k] == -1)
            continue;
        // Takes one triangle per polygon edge and stops at last[k], at an edge already used or at
        // a flat triangle. The edge is marked after add succeeds, so a rejected one stays open for
        // another clip vertex.
        for (int32_t index = first[k]; index != -1 && index != last[k];) {
            const int32_t next = (index + 1) % n;
            if (inside[next] != 0 || !add(clip[k], poly[index], poly[next]))
                break;
            inside[next] = 1;
            index = next;
        }
        if (last[k] == -1)
            continue;
        // The same walk from the other end. The edge used here ends at pos, so the mark is checked
        // and set at pos, not at prev.
        for (int32_t pos = last[k]; pos != first[k];) {
            const int32_t prev = Wrap(pos - 1, n);
            if (inside[pos] != 0 || !add(clip[k], poly[prev], poly[pos]))
                break;
            inside[pos] = 1;
            pos = prev;
        }
    }
}

void NavPolyMeshBuilder::MergePolygons(DynamicArray<Piece>& pieces)
{
    for (uint32_t i = 0; i < pieces.Size(); ++i) {
        Piece current = pieces[i];
        // Running downward means that closing the gap at j shifts only pieces already tried
        // against current; they are not tried again after it has grown.
        for (uint32_t j = pieces.Size() - 1; j > i; --j) {
            Piece merged;
            if (!TryMergeConvex(current, pieces[j], merged))
                continue;
            current = merged;
            std::memmove(pieces.Data() + j, pieces.Data() + j + 1, (pieces.Size() - j - 1) * sizeof(Piece));
            pieces.Resize(pieces.Size() - 1);
        }
        pieces[i] = current;
    }
}

bool NavPolyMeshBuilder::TryMergeConvex(const Piece& a, const Piece& b, Piece& merged)
{
    const int32_t na = a.count;
    const int32_t nb = b.count;
    // Sharing an edge saves two vertices: two quads give 4 + 4 - 2 = 6, the most a piece can hold,
    // while a quad and a pentagon would give 7.
    if (na <= 2 || nb <= 2 || na + nb - 2 >= 7)
        return false;
    for (int32_t k = 0; k < na; ++k) {
        for (int32_t j = 0; j < nb; ++j) {
            // With equal winding, two pieces run their shared edge in opposite directions, so k
            // pairs with j + 1 and k + 1 with j.
            if (!SamePoint(a.v[k], b.v[(j + 1) % nb]) || !SamePoint(a.v[(k + 1) % na], b.v[j]))
                continue;
            const Vector3f& u = a.v[Wrap(k - 1, na)];
            const Vector3f& w = b.v[(j + 2) % nb];
            const Vector3f& corner = a.v[k];
            // The merged outline passes from a to b at this corner, and must turn strictly the
            // right way there. The next test covers the other end of the shared edge.
            if ((w.x - u.x) * (corner.z - u.z) - (w.z - u.z) * (corner.x - u.x) <= 0.0f)
                return false;
            if (TriArea2D(a.v[(k + 1) % na], a.v[(k + 2) % na], b.v[Wrap(j - 1, nb)]) <= 0.0f)
                return false;
            merged.count = 0;
            // Each piece leaves out the first vertex of its shared edge, so both ends of that edge
            // appear once: two triangles make 2 + 2 = 4 vertices.
            for (int32_t s = 1; s < na; ++s)
                merged.v[merged.count++] = a.v[(k + s) % na];
            for (int32_t s = 1; s < nb; ++s)
                merged.v[merged.count++] = b.v[(j + s) % nb];
            return IsStrictlyConvex(merged.v, merged.count);
        }
    }
    return false;
}

bool NavPolyMeshBuilder::IsStrictlyConvex(const Vector3f* points, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const Vector3f& p = points[Wrap(i - 1, count)];
        const Vector3f& v = points[i];
        const Vector3f& q = points[(i + 1) % count];
        // Written as a negated comparison so that a NaN fails along with flat and inward corners.
        if (!((v.z - p.z) * (q.x - p.x) - (q.z - p.z) * (v.x - p.x) > CarveBuilderTuning::ConvexityTolerance))
            return false;
    }
    return true;
}

// ---- Clean-up ---------------------------------------------------------------------------

void NavPolyMeshBuilder::Finalize()
{
    // The order matters: collapsing slivers can leave repeated indices in neighbours,
    // RemoveDegenerate strips them, CompactVertices then leaves out vertices that no polygon uses,
    // and adjacency is built on the final numbers. weld is not told of the renumbering, so adding
    // and carving belong before this call.
    RemoveSlivers();
    RemoveDegenerate();
    CompactVertices();
    BuildAdjacency();
}

// The last polygon takes the freed place, so the order changes and a loop over polys must visit
// the same index again.
void NavPolyMeshBuilder::RemovePolygon(uint32_t index)
{
    const uint32_t last = polys.Size() - 1;
    polys[index] = polys[last];
    sources[index] = sources[last];
    polys.Resize(last);
    sources.Resize(last);
}

void NavPolyMeshBuilder::RemoveSlivers()
{
    for (uint32_t k = 0; k < polys.Size();) {
        if (IsSliver(polys[k]))
            CollapsePolygon(k);
        else
            ++k;
    }
}

// Compares twice the area in the xz plane with the tolerance times the largest distance from the
// first vertex. At tolerance 0.1 and distance 10 the limit is 1, as for a level triangle 10 long
// and 0.1 high.
bool NavPolyMeshBuilder::IsSliver(const NavBuilderPoly& poly) const
{
    const int32_t n = poly.vertCount;
    if (n < 3)
        return true;
    const Vector3f& v0 = verts[poly.verts[0]];
    float area2 = 0.0f;
    float maxSq = 0.0f;
    for (int32_t i = 1; i < n; ++i) {
        const Vector3f& vi = verts[poly.verts[i]];
        maxSq = std::fmax(maxSq, SqrMagnitude(vi - v0));
        if (i < 2)
            continue;
        const Vector3f& vp = verts[poly.verts[i - 1]];
        area2 += (vi.x - v0.x) * (vp.z - v0.z) - (vi.z - v0.z) * (vp.x - v0.x);
    }
    // Zero or reversed area and NaN end here. Past this point area2 is positive, so the squares
    // can be compared without a root.
    if (!(area2 > 0.0f))
        return true;
    const float limit = tolerance * CarveBuilderTuning::SliverFactor;
    return area2 * area2 <= limit * limit * maxSq;
}

// Joins the ends of short edges in every polygon, so that neighbours close up where the sliver
// was. With sides 10, 10 and 0.05 at tolerance 0.1, the short side is merged (0.0025 <= 0.01) and
// the loop ends with two vertices left. The loop works on a copy because RemapVertex rewrites the
// stored polygon too.
void NavPolyMeshBuilder::CollapsePolygon(uint32_t index)
{
    NavBuilderPoly copy = polys[index];
    int32_t n = copy.vertCount;
    float lengths[NavBuilderPoly::MaxVerts];
    for (int32_t j = 0; j < n; ++j)
        lengths[j] = SqrMagnitude(verts[copy.verts[j]] - verts[copy.verts[(j + 1) % n]]);
    const float limit = tolerance * tolerance;
    while (n >= 3) {
        int32_t shortest = 0;
        for (int32_t j = 1; j < n; ++j)
            if (lengths[j] < lengths[shortest])
                shortest = j;
        if (lengths[shortest] > limit)
            break;
        const uint16_t a = copy.verts[shortest];
        const uint16_t b = copy.verts[(shortest + 1) % n];
        if (a != b)
            RemapVertex(a, b);
        for (int32_t j = shortest; j + 1 < n; ++j) {
            copy.verts[j] = copy.verts[j + 1];
            lengths[j] = lengths[j + 1];
        }
        --n;
    }
    RemovePolygon(index);
}

void NavPolyMeshBuilder::RemapVertex(uint16_t from, uint16_t to)
{
    for (NavBuilderPoly& poly : polys)
        for (int32_t k = 0; k < poly.vertCount; ++k)
            if (poly.verts[k] == from)
                poly.verts[k] = to;
}

void NavPolyMeshBuilder::RemoveDegenerate()
{
    for (uint32_t k = 0; k < polys.Size();) {
        NavBuilderPoly& poly = polys[k];
        int32_t n = poly.vertCount;
        for (int32_t i = 0; i < n && n > 0;) {
            // The first vertex is compared with the last, so 5 7 5 shrinks to two vertices and is
            // removed, while 5 5 7 9 becomes 5 7 9. After a removal i stays, since the next vertex
            // has moved into its place.
            if (poly.verts[i] == poly.verts[Wrap(i - 1, n)] && n > 1) {
                for (int32_t j = i; j + 1 < n; ++j)
                    poly.verts[j] = poly.verts[j + 1];
                --n;
            } else {
                ++i;
            }
        }
        poly.vertCount = static_cast<uint8_t>(n);
        if (n < 3)
            RemovePolygon(k);
        else
            ++k;
    }
}

void NavPolyMeshBuilder::CompactVertices()
{
    DynamicArray<int32_t> remap(LabelTempThread);
    DynamicArray<Vector3f> compacted(LabelTempThread);
    // All memory is obtained before any index is rewritten, so on failure polygons and vertices
    // still match.
    if (!remap.Resize(verts.Size()) || !compacted.Reserve(verts.Size()))
        return;
    for (int32_t& entry : remap)
        entry = -1;
    for (NavBuilderPoly& poly : polys) {
        for (int32_t k = 0; k < poly.vertCount; ++k) {
            int32_t& index = remap[poly.verts[k]];
            if (index == -1) {
                index = static_cast<int32_t>(compacted.Size());
                compacted.PushBack(verts[poly.verts[k]]);
            }
            poly.verts[k] = static_cast<uint16_t>(index);
        }
    }
    verts = std::move(compacted);
}

void NavPolyMeshBuilder::BuildAdjacency()
{
    struct Edge {
        uint16_t a, b;
        uint16_t poly0, edge0;
        uint16_t poly1, edge1;
        int32_t next;
    };
    const uint32_t vertexCount = verts.Size();
    DynamicArray<Edge> edges(LabelTempThread);
    DynamicArray<int32_t> firstEdge(LabelTempThread);
    if (!edges.Reserve(polys.Size() * NavBuilderPoly::MaxVerts) || !firstEdge.Resize(vertexCount))
        return;
    for (int32_t& head : firstEdge)
        head = -1;
    constexpr uint16_t None = 0xFFFF;
    for (uint32_t j = 0; j < polys.Size(); ++j) {
        NavBuilderPoly& poly = polys[j];
        for (int32_t e = 0; e < NavBuilderPoly::MaxVerts; ++e)
            poly.neis[e] = 0;
        for (int32_t e = 0; e < poly.vertCount; ++e) {
            const uint16_t a = poly.verts[e];
            const uint16_t b = poly.verts[(e + 1) % poly.vertCount];
            // Neighbours run a shared edge in opposite directions. This pass records the rising
            // runs, chained by their lower vertex; the next pass finds partners for the falling
            // ones.
            if (a >= b)
                continue;
            edges.PushBack(Edge{a, b, uint16_t(j), uint16_t(e), None, 0, firstEdge[a]});
            firstEdge[a] = static_cast<int32_t>(edges.Size() - 1);
        }
    }
    for (uint32_t j = 0; j < polys.Size(); ++j) {
        const NavBuilderPoly& poly = polys[j];
        for (int32_t e = 0; e < poly.vertCount; ++e) {
            const uint16_t a = poly.verts[e];
            const uint16_t b = poly.verts[(e + 1) % poly.vertCount];
            if (a <= b)
                continue;
            for (int32_t i = firstEdge[b]; i != -1; i = edges[uint32_t(i)].next) {
                Edge& edge = edges[uint32_t(i)];
                // A record takes one partner, so a further polygon on the same edge cannot
                // overwrite the link.
                if (edge.b == a && edge.poly1 == None) {
                    edge.poly1 = uint16_t(j);
                    edge.edge1 = uint16_t(e);
                    break;
                }
            }
        }
    }
    for (const Edge& edge : edges) {
        if (edge.poly1 == None)
            continue;
        // If polygon 2 runs from vertex 4 to 9 and polygon 5 from 9 to 4, polygon 2 stores 6 and
        // polygon 5 stores 3.
        polys[edge.poly0].neis[edge.edge0] = static_cast<uint16_t>(edge.poly1 + 1);
        polys[edge.poly1].neis[edge.edge1] = static_cast<uint16_t>(edge.poly0 + 1);
    }
}
