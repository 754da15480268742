#pragma once
// The source tile of a rebuild, copied per polygon: each polygon's own vertices then its
// detail vertices, relative to the tile centre, its detail triangles at their tile indices,
// and, for polygons of more than 6 detail triangles, a small box tree over them. It lives for
// one rebuild; every array uses label 1.
//
// A detail triangle index v of a polygon addresses vertices[vertBase + v]. Tree nodes are
// stored depth first; a leaf holds its triangle's index within the polygon, an inner node
// minus (its subtree's node count - 1), so a query skips a subtree in one step.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/minmax_aabb.h"
#include "math/vector3.h"

struct NavMeshTile;

struct CarveSourcePoly {
    int32_t vertBase = 0;
    int32_t vertCount = 0;  // polygon vertices plus detail vertices
    int32_t triBase = 0;
    int32_t triCount = 0;
    int32_t treeBase = 0;
    int32_t treeCount = 0;  // 0: no tree
};

struct DetailTreeNode {
    Vector3f min;
    Vector3f max;
    int32_t index = 0;
};

class CarveSourceMesh;

// Receives up to 32 absolute detail triangle indices of one polygon at a time.
class TriangleBatchCallback {
public:
    static constexpr int32_t BatchSize = 32;
    virtual ~TriangleBatchCallback() = default;
    virtual void ProcessTriangles(const CarveSourceMesh& mesh, const CarveSourcePoly& poly, const int32_t* triangles,
                                  int32_t count) = 0;
};

// Points the tile's section fields at the data, linking it nowhere. False, with a null header,
// for data that NavCheckTileData refuses or in the other byte order: the rebuild reads no byte
// past the size given.
bool ParseTileData(const uint8_t* data, int32_t dataSize, NavMeshTile& tile);

class CarveSourceMesh {
public:
    // A polygon of this many detail triangles or fewer is scanned without a tree.
    static constexpr int32_t MaxTrianglesWithoutTree = 6;

    bool Build(const NavMeshTile& tile, const Vector3f& centre);
    // The trees of the polygons over more than MaxTrianglesWithoutTree triangles, from the
    // vertices and triangles as they stand (Build runs it).
    bool BuildTrees();
    void QueryPolyTriangles(const CarveSourcePoly& poly, const Vector3f& queryMin, const Vector3f& queryMax,
                            TriangleBatchCallback& callback) const;
    MinMaxAABB GetPolyBounds(int32_t polyIndex) const;

    DynamicArray<Vector3f> vertices{LabelTempThread};
    DynamicArray<uint16_t> detailTriangles{LabelTempThread};  // four per triangle: three indices, flags
    DynamicArray<CarveSourcePoly> polys{LabelTempThread};
    DynamicArray<DetailTreeNode> treeNodes{LabelTempThread};

private:
    struct TreeItem {
        Vector3f min;
        Vector3f max;
        int32_t index;
    };
    bool BuildTree(const CarveSourcePoly& poly, DynamicArray<TreeItem>& items, DynamicArray<DetailTreeNode>& nodes);
    void Subdivide(TreeItem* items, int32_t begin, int32_t end, DynamicArray<DetailTreeNode>& nodes);
};
