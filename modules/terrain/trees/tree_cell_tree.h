#pragma once
// TreeCell: the cell tree, a partition of the horizontal plane with two children per inner node
// over the mesh-tree instances of one terrain. Leaves hold instance indices; every node holds
// the 3-D box of the instances below it. The tree renderer culls whole subtrees by horizontal
// distance and draws a far leaf as one billboard mesh, which the cell owns (by instance id: the
// object teardown may destroy it first).
//
// Built with a leaf size (500 from the renderer); a leaf takes single insertions until it holds
// twice the leaf size, after which the caller rebuilds the tree. Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/aabb.h"
#include "math/minmax_aabb.h"
#include "math/vector3.h"
#include "modules/terrain/trees/tree_draw_prototype.h"
#include "objects/object_ref.h"

class Mesh;

struct TreeCell {
    // Instance indices; not empty exactly in leaves.
    DynamicArray<int32_t> instances{Label62};
    // The empty box (+inf, -inf) until the instances' boxes are taken in.
    MinMaxAABB bounds;
    ObjectRef billboardMesh;
    // The view region the mesh's indices were last ordered for; -1 forces a re-order.
    int32_t storedRegion = -1;
    int32_t currentRegion = -1;
    // 0 no mesh in use, 1 drawn far this frame, -1 drawn last frame and not yet this one.
    int32_t inUse = 0;
    Vector3f planeNormal{1.0f, 0.0f, 0.0f};
    float planeDistance = 0.0f;
    // The first child holds the instances with Side > 0.
    TreeCell* first = nullptr;
    TreeCell* second = nullptr;

    TreeCell();
    bool IsLeaf() const { return !instances.Empty(); }
    float Side(const Vector3f& p) const { return Dot(planeNormal, p) + planeDistance; }
    Mesh* GetBillboardMesh() const;
    // Destroys the billboard mesh and forgets it.
    void DropBillboardMesh();

    // The root over the mesh-tree instances, null when there is none.
    static TreeCell* BuildTree(const TreeDrawSource& source, int32_t leafSize);
    static void Split(TreeCell& node, const TreeDrawSource& source, int32_t leafSize);
    // The leaf that holds (or would hold) the instance at index, found by its position: the
    // walked nodes' boxes take in the instance's box, and the leaf's billboard mesh is dropped
    // (built again when it is next drawn far) and its quads re-ordered.
    static TreeCell& TouchLeaf(TreeCell& root, const TreeDrawSource& source, int32_t index);
    // Files the source's last instance under root; false when its leaf is full (2 x leafSize)
    // and the tree must be rebuilt instead. The walked nodes' boxes have grown either way.
    static bool InsertLast(TreeCell& root, const TreeDrawSource& source, int32_t leafSize);
    // The union of the instances' world boxes; min = max = terrain position for none.
    static MinMaxAABB ComputeBounds(const TreeDrawSource& source, const int32_t* indices, uint32_t count);
    // The box of the instances' world positions alone; min = max = terrain position for none.
    static MinMaxAABB ComputePivotBounds(const TreeDrawSource& source, const int32_t* indices, uint32_t count);
    // The world box of one instance: its prototype's bounds with x and z by the width scale and
    // y by the height scale, at its world position.
    static MinMaxAABB InstanceBox(const TreeDrawSource& source, int32_t index);
    // The node's billboard mesh, its children and itself; null does nothing.
    static void Destroy(TreeCell* node);

    // The view region of point p over the box: column 2 beyond max.x, 1 beyond min.x, else 0;
    // row offset 0 beyond max.z, 3 beyond min.z, else 6. Region 4 lies over the cell.
    static int32_t ViewRegion(const MinMaxAABB& box, const Vector3f& p);
    // The leaf's quads in drawing order for the region: far side first, so that later quads
    // are nearer a camera there; region 4 keeps list order. Six 16-bit indices per quad, for the
    // first TreeBillboards::MaxQuadsPerMesh instances of the leaf.
    static void OrderBillboards(const TreeCell& cell, const TreeDrawSource& source, int32_t region,
                                DynamicArray<uint16_t>& indices);
};
