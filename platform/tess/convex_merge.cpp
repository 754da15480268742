/*
 * Greedily joins triangles into convex polygons of at most polygonSize corners. Build welds equal
 * positions, winds the usable triangles counter-clockwise and fills a sorted table of directed
 * edges; MergeAll then grows polygons across shared edges, and Write packs the survivors into rows
 * of fixed width. The edge table does not change after Build: its entries keep naming the original
 * triangle, and parents leads from there to the polygon that has absorbed it. The three steps must
 * run in that order.
 */
#include "platform/tess/convex_merge.h"

#include <algorithm>

#include "core/memory/memory_label.h"

namespace {

struct DirectedEdge {
    uint64_t key;  // from << 32 | to
    uint32_t polygon;
    bool operator<(const DirectedEdge& other) const { return key < other.key; }
};

// Packs an ordered pair into one integer: from 2 to 0 gives 0x200000000, from 0 to 2 gives 2, so
// the two directions of an edge are different keys.
uint64_t EdgeKey(int32_t from, int32_t to) { return (uint64_t(uint32_t(from)) << 32) | uint32_t(to); }

class Merger {
public:
    Merger(const float* vertices, int32_t polygonSize)
        : vertices(vertices), size(polygonSize), corners(LabelNewDelete), counts(LabelNewDelete),
          parents(LabelNewDelete), edges(LabelNewDelete), canonical(LabelNewDelete)
    {
    }

    // The indices in triangles must be below vertexCount, since they index canonical directly.
    // False means an array could not be sized.
    bool Build(uint32_t vertexCount, const int32_t* triangles, uint32_t triangleCount)
    {
        if (!Canonicalise(vertexCount))
            return false;
        // Reserving three edges per triangle up front is what lets the PushBack calls below go
        // unchecked.
        if (!corners.Resize(triangleCount * uint32_t(size)) || !counts.Resize(triangleCount) ||
            !parents.Resize(triangleCount) || !edges.Reserve(triangleCount * 3))
            return false;
        for (uint32_t t = 0; t < triangleCount; ++t) {
            int32_t a = canonical[uint32_t(triangles[t * 3])];
            int32_t b = canonical[uint32_t(triangles[t * 3 + 1])];
            int32_t c = canonical[uint32_t(triangles[t * 3 + 2])];
            parents[t] = t;
            counts[t] = 0;
            if (a == b || b == c || a == c)
                continue;  // collapses onto an edge: nothing to cover
            // With the same winding everywhere, neighbours run along their shared edge in opposite
            // directions, which TryMerge relies on when it looks up b to a.
            if (Cross(a, b, c) < 0.0)
                std::swap(b, c);
            int32_t* polygon = Corners(t);
            polygon[0] = a;
            polygon[1] = b;
            polygon[2] = c;
            counts[t] = 3;
            for (int32_t k = 0; k < 3; ++k)
                edges.PushBack({EdgeKey(polygon[k], polygon[(k + 1) % 3]), t});
        }
        std::sort(edges.begin(), edges.end());
        return true;
    }

    void MergeAll()
    {
        const uint32_t polygonCount = counts.Size();
        for (uint32_t i = 0; i < polygonCount; ++i) {
            if (parents[i] != i || counts[i] == 0)
                continue;
            // A merge changes the corner list and may bring in new neighbours, so the scan
            // restarts at edge 0. It ends because each merge uses up one polygon.
            bool merged = true;
            while (merged) {
                merged = false;
                for (int32_t k = 0; k < counts[i] && !merged; ++k)
                    merged = TryMerge(i, k);
            }
        }
    }

    bool Write(DynamicArray<int32_t>& out) const
    {
        uint32_t live = 0;
        for (uint32_t i = 0; i < counts.Size(); ++i)
            live += parents[i] == i && counts[i] > 0 ? 1u : 0u;
        if (!out.Resize(live * uint32_t(size)))
            return false;
        uint32_t written = 0;
        for (uint32_t i = 0; i < counts.Size(); ++i) {
            if (parents[i] != i || counts[i] == 0)
                continue;
            const int32_t* polygon = Corners(i);
            for (int32_t k = 0; k < size; ++k)
                out[written++] = k < counts[i] ? polygon[k] : -1;
        }
        return true;
    }

private:
    // Every index is mapped to the first index at the same position.
    bool Canonicalise(uint32_t vertexCount)
    {
        DynamicArray<int32_t> order(LabelNewDelete);
        if (!canonical.Resize(vertexCount) || !order.Resize(vertexCount))
            return false;
        for (uint32_t i = 0; i < vertexCount; ++i)
            order[i] = int32_t(i);
        const float* v = vertices;
        std::sort(order.begin(), order.end(), [v](int32_t a, int32_t b) {
            if (v[a * 2] != v[b * 2])
                return v[a * 2] < v[b * 2];
            if (v[a * 2 + 1] != v[b * 2 + 1])
                return v[a * 2 + 1] < v[b * 2 + 1];
            return a < b;
        });
        for (uint32_t i = 0; i < vertexCount; ++i) {
            const int32_t index = order[i];
            const bool same = i > 0 && v[order[i - 1] * 2] == v[index * 2] && v[order[i - 1] * 2 + 1] == v[index * 2 + 1];
            // The sort puts the lowest index first among equal positions, and copying the
            // predecessor's entry carries it along: if vertices 1, 4 and 7 coincide, 4 takes 1
            // from canonical[1] and 7 takes 1 from canonical[4].
            canonical[uint32_t(index)] = same ? canonical[uint32_t(order[i - 1])] : index;
        }
        return true;
    }

    int32_t* Corners(uint32_t polygon) { return corners.Data() + polygon * uint32_t(size); }
    const int32_t* Corners(uint32_t polygon) const { return corners.Data() + polygon * uint32_t(size); }

    // Twice the signed area of a, b, c: positive for a left turn, zero when they are collinear.
    double Cross(int32_t a, int32_t b, int32_t c) const
    {
        const double abx = double(vertices[b * 2]) - vertices[a * 2];
        const double aby = double(vertices[b * 2 + 1]) - vertices[a * 2 + 1];
        const double acx = double(vertices[c * 2]) - vertices[a * 2];
        const double acy = double(vertices[c * 2 + 1]) - vertices[a * 2 + 1];
        return abx * acy - aby * acx;
    }

    uint32_t Root(uint32_t polygon)
    {
        while (parents[polygon] != polygon) {
            // Halves the path on the way up, so later lookups through the same triangle are
            // shorter.
            parents[polygon] = parents[parents[polygon]];
            polygon = parents[polygon];
        }
        return polygon;
    }

    // The polygon now holding the directed edge, or -1. A directed edge belongs to one
    // polygon at a time: merging only ever removes edges.
    int64_t OwnerOf(int32_t from, int32_t to)
    {
        const DirectedEdge probe{EdgeKey(from, to), 0};
        const DirectedEdge* found = std::lower_bound(edges.begin(), edges.end(), probe);
        if (found == edges.end() || found->key != probe.key)
            return -1;
        return Root(found->polygon);
    }

    // Merges the polygon across edge k of polygon i into i, when the result is convex and
    // small enough.
    bool TryMerge(uint32_t i, int32_t k)
    {
        int32_t* p = Corners(i);
        const int32_t pc = counts[i];
        const int32_t a = p[k];
        const int32_t b = p[(k + 1) % pc];
        const int64_t owner = OwnerOf(b, a);
        if (owner < 0 || uint32_t(owner) == i)
            return false;
        const uint32_t j = uint32_t(owner);
        const int32_t qc = counts[j];
        // The two corners of the shared edge are counted in both polygons, hence the minus 2: two
        // triangles give 3 + 3 - 2 = 4. This bound also keeps the result within the 32 slots of
        // merged.
        if (pc + qc - 2 > size)
            return false;
        const int32_t* q = Corners(j);
        int32_t m = 0;
        while (m < qc && !(q[m] == b && q[(m + 1) % qc] == a))
            ++m;
        if (m == qc)
            return false;
        // p from b round to a, then q's corners strictly between a and b.
        int32_t merged[32];
        int32_t count = 0;
        // For a unit square cut into p = 0 1 2 and q = 0 2 3, k = 2 gives a = 2, b = 0 and m = 0:
        // p contributes 0 1 2, then q contributes 3.
        for (int32_t s = 0; s < pc; ++s)
            merged[count++] = p[(k + 1 + s) % pc];
        for (int32_t s = 2; s < qc; ++s)
            merged[count++] = q[(m + s) % qc];
        // Only the corners at a and b get new neighbours, so these two tests are enough. In
        // merged, b sits at 0 and a at pc - 1.
        const int32_t beforeA = merged[pc - 2];
        const int32_t afterA = merged[pc % count];
        const int32_t beforeB = merged[count - 1];
        const int32_t afterB = merged[1];
        if (Cross(beforeA, a, afterA) < 0.0 || Cross(beforeB, b, afterB) < 0.0)
            return false;
        for (int32_t s = 0; s < count; ++s)
            p[s] = merged[s];
        counts[i] = count;
        counts[j] = 0;
        // j has no corners left, and edges that named it now resolve to i through Root.
        parents[j] = i;
        return true;
    }

    const float* vertices;
    int32_t size;
    DynamicArray<int32_t> corners;
    DynamicArray<int32_t> counts;
    DynamicArray<uint32_t> parents;
    DynamicArray<DirectedEdge> edges;
    DynamicArray<int32_t> canonical;
};

}  // namespace

bool MergeConvexPolygons(const float* vertices, uint32_t vertexCount, const int32_t* triangles, uint32_t triangleCount,
                         int32_t polygonSize, DynamicArray<int32_t>& out)
{
    out.Resize(0);
    // The upper limit matches the fixed buffer in TryMerge.
    if (polygonSize < 3 || polygonSize > 32)
        return false;
    Merger merger(vertices, polygonSize);
    if (!merger.Build(vertexCount, triangles, triangleCount))
        return false;
    merger.MergeAll();
    if (!merger.Write(out)) {
        out.Resize(0);
        return false;
    }
    return true;
}
