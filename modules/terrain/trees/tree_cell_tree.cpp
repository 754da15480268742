/*
 * Divides the mesh trees of a terrain into cells by horizontal position and puts the billboard
 * quads of a leaf in drawing order. BuildTree gathers the instance indices and Split divides them
 * recursively at the middle of the longer pivot axis; TouchLeaf later walks the same planes to
 * find the leaf of one instance, and InsertLast builds on it. A node counts as a leaf while its
 * instance list is not empty, so lists move down into the children. The number ViewRegion returns
 * picks the sort direction OrderBillboards uses.
 */
#include "modules/terrain/trees/tree_cell_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/memory/labelled_new.h"
#include "graphics/mesh/mesh.h"
#include "math/math_constants.h"
#include "modules/terrain/trees/tree_billboards.h"
#include "serialize/object_ref_transfer.h"

namespace {

constexpr float Infinity = std::numeric_limits<float>::infinity();

// The pivots of one spot: a box this narrow on both axes cannot be split.
constexpr float SplitTolerance = Maths::VectorEpsilon;

// Per region, the direction along which a cell's quads are sorted ascending: from the side away
// from a camera in that region towards it. Column 0 (camera beyond min.x) wants the largest x
// first, row offset 6 (beyond min.z) the largest z first. Entry 4 (over the cell) is never read.
constexpr Vector3f RegionDirections[9] = {
    {-1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f},  {1.0f, 0.0f, 1.0f},  {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f},
    {1.0f, 0.0f, 0.0f},  {-1.0f, 0.0f, -1.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, -1.0f},
};

// The label must match the one Destroy hands to DeleteLabelled.
TreeCell* NewCell() { return NewLabelled<TreeCell>(Label62); }

void Extend(MinMaxAABB& box, const MinMaxAABB& other)
{
    box.Encapsulate(other.min);
    box.Encapsulate(other.max);
}

// quad is a position in the leaf's instance list, not an instance index, because the mesh stores
// its vertices by list position.
struct QuadKey {
    int32_t quad;
    float key;
};

}  // namespace

TreeCell::TreeCell() : bounds(Vector3f(Infinity, Infinity, Infinity), Vector3f(-Infinity, -Infinity, -Infinity)) {}

Mesh* TreeCell::GetBillboardMesh() const
{
    return ObjectRefTransfer::ReferencedAs<Mesh>(billboardMesh.Dereference());
}

void TreeCell::DropBillboardMesh()
{
    NativeObject::Destroy(GetBillboardMesh());
    billboardMesh = ObjectRef();
}

// Instance rotation is not applied. With centre.y 5, extents.y 5, heightScale 2 and a world y of
// 10, the box runs from 10 to 30 in y. An instance without a prototype gives a point at its
// position.
MinMaxAABB TreeCell::InstanceBox(const TreeDrawSource& source, int32_t index)
{
    const TreePlacement& instance = source.instances[index];
    const TreeDrawPrototype* prototype = source.PrototypeOf(index);
    const Vector3f position = source.WorldPosition(index);
    if (prototype == nullptr)
        return MinMaxAABB(position, position);
    const Vector3f s(instance.widthScale, instance.heightScale, instance.widthScale);
    const Vector3f low = prototype->centre - prototype->extents;
    const Vector3f high = prototype->centre + prototype->extents;
    return MinMaxAABB(position + Vector3f(low.x * s.x, low.y * s.y, low.z * s.z),
                      position + Vector3f(high.x * s.x, high.y * s.y, high.z * s.z));
}

MinMaxAABB TreeCell::ComputeBounds(const TreeDrawSource& source, const int32_t* indices, uint32_t count)
{
    if (count == 0)
        return MinMaxAABB(source.terrainPosition, source.terrainPosition);
    MinMaxAABB box = InstanceBox(source, indices[0]);
    for (uint32_t i = 1; i < count; ++i)
        Extend(box, InstanceBox(source, indices[i]));
    return box;
}

// Split takes its plane from this box because sides are decided by position alone; the prototypes'
// extents would shift the middle.
MinMaxAABB TreeCell::ComputePivotBounds(const TreeDrawSource& source, const int32_t* indices, uint32_t count)
{
    if (count == 0)
        return MinMaxAABB(source.terrainPosition, source.terrainPosition);
    const Vector3f first = source.WorldPosition(indices[0]);
    MinMaxAABB box(first, first);
    for (uint32_t i = 1; i < count; ++i)
        box.Encapsulate(source.WorldPosition(indices[i]));
    return box;
}

TreeCell* TreeCell::BuildTree(const TreeDrawSource& source, int32_t leafSize)
{
    DynamicArray<int32_t> meshTrees(Label62);
    for (uint32_t i = 0; i < source.instanceCount; ++i)
        if (source.IsMeshTree(int32_t(i)))
            meshTrees.PushBack(int32_t(i));
    if (meshTrees.Empty())
        return nullptr;
    TreeCell* root = NewCell();
    root->instances = std::move(meshTrees);
    Split(*root, source, leafSize);
    return root;
}

void TreeCell::Split(TreeCell& node, const TreeDrawSource& source, int32_t leafSize)
{
    node.bounds = ComputeBounds(source, node.instances.Data(), node.instances.Size());
    // A negative leaf size counts as 0. With 500, a node of 500 instances stays a leaf and one of
    // 501 goes on to be divided.
    if (node.instances.Size() <= uint32_t(std::max(leafSize, 0)))
        return;
    const MinMaxAABB pivots = ComputePivotBounds(source, node.instances.Data(), node.instances.Size());
    const float hx = (pivots.max.x - pivots.min.x) / 2.0f;
    const float hz = (pivots.max.z - pivots.min.z) / 2.0f;
    if (std::fabs(hx) <= SplitTolerance && std::fabs(hz) <= SplitTolerance)
        return;
    // The longer horizontal axis is cut; equal lengths cut along z.
    node.planeNormal = hx > hz ? Vector3f(1.0f, 0.0f, 0.0f) : Vector3f(0.0f, 0.0f, 1.0f);
    // Pivots from x = 10 to x = 30 give the normal (1, 0, 0) and the distance -20: x = 25 has Side
    // 5 and goes to the first child, x = 20 has Side 0 and goes to the second.
    node.planeDistance = -Dot(node.planeNormal, (pivots.min + pivots.max) / 2.0f);
    DynamicArray<int32_t> firstList(Label62), secondList(Label62);
    for (int32_t index : node.instances)
        (node.Side(source.WorldPosition(index)) > 0.0f ? firstList : secondList).PushBack(index);
    // Rounding can put every pivot on one side. The node then stays an oversized leaf, which also
    // ends the recursion.
    if (firstList.Empty() || secondList.Empty())
        return;
    // Must be emptied once there are children, since IsLeaf tests the list and the walk in
    // TouchLeaf would stop here.
    node.instances.ClearAndFree();
    node.first = NewCell();
    node.first->instances = std::move(firstList);
    node.second = NewCell();
    node.second->instances = std::move(secondList);
    Split(*node.first, source, leafSize);
    Split(*node.second, source, leafSize);
}

TreeCell& TreeCell::TouchLeaf(TreeCell& root, const TreeDrawSource& source, int32_t index)
{
    const MinMaxAABB box = InstanceBox(source, index);
    const Vector3f position = source.WorldPosition(index);
    TreeCell* node = &root;
    for (;;) {
        Extend(node->bounds, box);
        // The null test also ends the walk at a node that has neither instances nor children.
        if (node->IsLeaf() || node->first == nullptr)
            break;
        node = node->Side(position) > 0.0f ? node->first : node->second;
    }
    node->storedRegion = -1;
    if (node->inUse != 0) {
        // The leaf's quads change: its mesh is built again when it is next drawn far.
        node->inUse = 0;
        node->DropBillboardMesh();
    }
    return *node;
}

// The new instance must already be the last one in the source. With a leaf size of 500, a leaf
// that holds 1000 refuses it and the index is filed nowhere.
bool TreeCell::InsertLast(TreeCell& root, const TreeDrawSource& source, int32_t leafSize)
{
    if (source.instanceCount == 0)
        return false;
    const int32_t k = int32_t(source.instanceCount - 1);
    const MinMaxAABB box = InstanceBox(source, k);
    TreeCell* node = &TouchLeaf(root, source, k);
    if (!node->instances.Empty()) {
        if (node->instances.Size() >= uint32_t(2 * std::max(leafSize, 0)))
            return false;
        node->instances.PushBack(k);
        Extend(node->bounds, box);
        return true;
    }
    node->instances.PushBack(k);
    node->bounds = ComputeBounds(source, &k, 1);
    return true;
}

void TreeCell::Destroy(TreeCell* node)
{
    if (node == nullptr)
        return;
    node->DropBillboardMesh();
    Destroy(node->second);
    Destroy(node->first);
    DeleteLabelled(node, Label62);
}

// Comparisons are strict, so a point exactly on max counts as within. For a box from 0 to 10 on
// both axes, the point x = 15, z = -3 gives column 2 and row 6, region 8.
int32_t TreeCell::ViewRegion(const MinMaxAABB& box, const Vector3f& p)
{
    const int32_t column = p.x > box.max.x ? 2 : (p.x > box.min.x ? 1 : 0);
    const int32_t row = p.z > box.max.z ? 0 : (p.z > box.min.z ? 3 : 6);
    return column + row;
}

void TreeCell::OrderBillboards(const TreeCell& cell, const TreeDrawSource& source, int32_t region,
                               DynamicArray<uint16_t>& indices)
{
    // A mesh holds at most MaxQuadsPerMesh quads; the renderer draws a fuller leaf's other trees
    // in its batches.
    const uint32_t count = std::min(cell.instances.Size(), TreeBillboards::MaxQuadsPerMesh);
    DynamicArray<QuadKey> keys(LabelTempThread);
    if (!keys.Resize(count) || !indices.Resize(count * TreeBillboards::IndicesPerQuad)) {
        // Without memory the result is an empty index list, never a partly filled one.
        indices.Resize(0);
        return;
    }
    // Region 4 and numbers outside 0 to 8, such as -1, keep list order.
    const bool sorted = region != 4 && region >= 0 && region < 9;
    for (uint32_t q = 0; q < count; ++q) {
        const float* p = source.instances[cell.instances[q]].position;
        keys[q].quad = int32_t(q);
        keys[q].key = sorted ? Dot(RegionDirections[region], Vector3f(p[0], p[1], p[2])) : 0.0f;
    }
    if (sorted)
        std::sort(keys.begin(), keys.end(), [](const QuadKey& a, const QuadKey& b) { return a.key < b.key; });
    // Vertices stay where they are and only the indices change order: a sorted order of quads 2,
    // 0, 1 begins with the indices 8, 9, 10, 10, 9, 11.
    for (uint32_t i = 0; i < count; ++i)
        TreeBillboards::WriteQuadIndex(indices.Data() + size_t(i) * TreeBillboards::IndicesPerQuad,
                                       uint32_t(keys[i].quad));
}
