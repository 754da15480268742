#pragma once
// NavPolyMeshBuilder: the polygon soup in which a tile rebuild cuts obstacle hulls out of a
// tile. The caller loads the tile's vertices (relative to the tile's origin) and polygons,
// hands over the hulls, and reads back convex polygons of 3 to 6 welded vertices with their
// source polygons and rebuilt adjacency.
//
// Orientation: polygons keep the tile's winding, for which
// (b.z - a.z)(c.x - a.x) - (c.z - a.z)(b.x - a.x) > 0 over consecutive vertices a, b, c.
//
// A clipped polygon carries one label per vertex for the edge ending there: without bit 7 the
// number of the uncut polygon's edge, with bit 7 the index of the hull plane. Hulls of more
// than 128 planes cannot be labelled and cut nothing. Clipped polygons may pass 32 vertices;
// their stores grow on the temporary allocator.
//
// Memory: every array uses label 1 and goes with the builder. Not locked: one thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/vector3.h"
#include "modules/navigation/carving/convex_clip.h"
#include "modules/navigation/carving/weld_grid.h"

struct NavBuilderPoly {
    static constexpr int MaxVerts = 6;
    uint16_t neis[MaxVerts] = {};   // 0 none, else neighbour index + 1
    uint16_t verts[MaxVerts] = {};
    uint8_t vertCount = 0;
    uint8_t generated = 0;  // 1 for pieces made by carving
};

// A convex region to cut: behind every plane, over the source polygons listed.
struct NavCarveHull {
    static constexpr int32_t MaxPlanes = 128;
    DynamicArray<ClipPlane> planes{LabelTempThread};
    DynamicArray<int32_t> polys{LabelTempThread};
};

// Constants of the builder's clean-up and merge tests.
namespace CarveBuilderTuning {
// A polygon is a sliver when twice its area is at most tolerance x factor times its extent.
constexpr float SliverFactor = 1.0f;
// A merged corner must turn by more than this (twice the triangle area, square units).
constexpr float ConvexityTolerance = 1.0e-6f;
}  // namespace CarveBuilderTuning

class NavPolyMeshBuilder {
public:
    explicit NavPolyMeshBuilder(float weldTolerance);
    NavPolyMeshBuilder(const NavPolyMeshBuilder&) = delete;
    NavPolyMeshBuilder& operator=(const NavPolyMeshBuilder&) = delete;

    bool Reserve(uint32_t vertCount, uint32_t polyCount);
    // Without welding; -1 past 65535 vertices or without memory.
    int32_t AddVertex(const Vector3f& position);
    // 3 to 6 indices of added vertices; false otherwise.
    bool AddPolygon(const uint16_t* indices, int32_t count, int32_t source);
    // True when at least one polygon was cut.
    bool CarveHulls(const NavCarveHull* hulls, int32_t hullCount);
    void Finalize();

    const DynamicArray<NavBuilderPoly>& GetPolys() const { return polys; }
    const DynamicArray<Vector3f>& GetVerts() const { return verts; }
    const DynamicArray<int32_t>& GetSources() const { return sources; }
    float GetTolerance() const { return tolerance; }
    // Moves a vertex to another height (the surface snap of the cut pieces); welding is done
    // by then.
    void SetVertexHeight(uint32_t index, float height) { verts[index].y = height; }

    // Exposed for the clean-up's own tests.
    static bool IsStrictlyConvex(const Vector3f* points, int32_t count);

private:
    struct Triangle {
        Vector3f v[3];
    };
    struct Piece {
        Vector3f v[NavBuilderPoly::MaxVerts];
        int32_t count = 0;
    };
    // The working stores of one CarveHulls call.
    struct ClipStores {
        DynamicArray<Vector3f> points{LabelTempThread};
        DynamicArray<uint8_t> labels{LabelTempThread};
        DynamicArray<Vector3f> clippedPoints{LabelTempThread};
        DynamicArray<uint8_t> clippedLabels{LabelTempThread};
        DynamicArray<float> distances{LabelTempThread};
        DynamicArray<Triangle> triangles{LabelTempThread};
        DynamicArray<Piece> pieces{LabelTempThread};
        DynamicArray<int32_t> first{LabelTempThread};
        DynamicArray<int32_t> last{LabelTempThread};
    };
    enum class Side { Inside, Outside, Clipped };

    bool CutPolygon(uint32_t index, const NavCarveHull& hull, ClipStores& stores);
    void ClipToHull(const NavCarveHull& hull, ClipStores& stores);
    Side ClassifyAgainstPlane(const ClipPlane& plane, uint8_t planeIndex, ClipStores& stores);
    void TriangulateRemainder(const Vector3f* poly, int32_t n, const NavCarveHull& hull, ClipStores& stores);
    static void MergePolygons(DynamicArray<Piece>& pieces);
    static bool TryMergeConvex(const Piece& a, const Piece& b, Piece& merged);
    bool AppendPiece(const Piece& piece, int32_t source);

    void RemoveSlivers();
    bool IsSliver(const NavBuilderPoly& poly) const;
    void CollapsePolygon(uint32_t index);
    void RemapVertex(uint16_t from, uint16_t to);
    void RemovePolygon(uint32_t index);
    void RemoveDegenerate();
    void CompactVertices();
    void BuildAdjacency();

    DynamicArray<NavBuilderPoly> polys{LabelTempThread};
    DynamicArray<Vector3f> verts{LabelTempThread};
    DynamicArray<int32_t> sources{LabelTempThread};
    NavVertexWeldGrid weld;
    float tolerance;
};
