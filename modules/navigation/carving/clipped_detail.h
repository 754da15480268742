#pragma once
// The detail surface of the pieces a carve cut: their new vertices are moved to the height of
// the source detail surface under them, and each piece gets the source polygon's detail
// triangles clipped to its outline, welded so that neighbouring triangles share vertices.
//
// Positions are relative to the tile centre until BuildClippedDetails adds the centre to the
// detail vertices it makes. Every array and record uses label 1.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/vector3.h"

class CarveSourceMesh;
class NavPolyMeshBuilder;

// Constants the surface rebuild leaves open (world units; areas as twice the xz area).
namespace ClippedDetailTuning {
// How far round a new vertex the snap looks for source triangles.
constexpr float SnapSearchRadius = 0.25f;
// Farther than any two points of one tile.
constexpr float FarDistance = 1.0e30f;
// The clip search box widens the piece's bounds by the weld tolerance times this.
constexpr float SearchWideningFactor = 1.0f;
// A fan triangle of a clipped source triangle smaller than this is dropped.
constexpr float MinTriangleArea = 1.0e-6f;
// A detail vertex lies on a polygon edge within this squared distance.
constexpr float OnEdgeDistanceSqr = 1.0e-4f;
}  // namespace ClippedDetailTuning

// The detail of one cut piece: world positions and three indices per triangle.
struct ClippedDetail {
    int32_t polyIndex = 0;
    DynamicArray<Vector3f> vertices{LabelTempThread};
    DynamicArray<uint16_t> indices{LabelTempThread};

    static ClippedDetail* Create(int32_t polyIndex);
    static void Destroy(ClippedDetail* detail);
};

// One entry per builder polygon, null where a polygon has no clipped detail; the table owns
// its details.
class ClippedDetailTable {
public:
    explicit ClippedDetailTable(uint32_t polyCount);
    ~ClippedDetailTable();
    ClippedDetailTable(const ClippedDetailTable&) = delete;
    ClippedDetailTable& operator=(const ClippedDetailTable&) = delete;

    uint32_t Size() const { return entries.Size(); }
    ClippedDetail* Get(uint32_t polyIndex) const { return polyIndex < entries.Size() ? entries[polyIndex] : nullptr; }
    void Set(uint32_t polyIndex, ClippedDetail* detail);

private:
    DynamicArray<ClippedDetail*> entries{LabelTempThread};
};

// Moves every vertex of a cut piece to the height of its source polygon's detail surface
// (the last triangle over it, else the nearest triangle edge in the search box); a vertex
// with no triangle in reach keeps its height. A vertex of several pieces takes the last
// piece's source.
void SnapChangedVertices(NavPolyMeshBuilder& builder, const CarveSourceMesh& source);

// Clipped detail for every cut piece whose vertex count differs from its source polygon's
// vertex and detail vertex count; a piece over which every clipped triangle degenerates gets
// none.
void BuildClippedDetails(ClippedDetailTable& table, const NavPolyMeshBuilder& builder, const CarveSourceMesh& source,
                         const Vector3f& tileCentre, float tolerance);

// Bit k set when the point lies on edge k (vertex k to k + 1) of the polygon.
uint8_t ComputeEdgeMask(const Vector3f& point, const Vector3f* polygon, int32_t count);
