#pragma once
// BoxTree2D: a dynamic bounding-volume tree of fattened boxes. Leaves hold user data (the
// broad phase's part proxies); internal nodes hold the union of their children's boxes. New
// leaves find their sibling by a perimeter cost; rotations on the way up keep the height
// logarithmic. Node ids are indices into one node array from Physics2DAlloc: they stay valid
// while the node lives, though the array moves when it doubles. Single-threaded: the
// stepping thread owns the tree and queries must not run while a step changes it.

#include <cstdint>

#include "modules/physics2d/engine/growable_stack2d.h"
#include "modules/physics2d/engine/physics2d_types.h"

struct BoxTreeNode2D {
    AABB2D box;            // fattened for leaves
    void* userData;
    int32_t parent;        // −1 none; the next free node while the node is free
    int32_t child1;        // −1 for leaves
    int32_t child2;
    int32_t height;        // 0 leaf, −1 free

    bool IsLeaf() const { return child1 == -1; }
};

class BoxTree2D {
public:
    static constexpr int32_t NullNode = -1;
    static constexpr int32_t InitialCapacity = 16;
    static constexpr int32_t QueryStackEntries = 256;

    BoxTree2D();
    ~BoxTree2D();
    BoxTree2D(const BoxTree2D&) = delete;
    BoxTree2D& operator=(const BoxTree2D&) = delete;

    // −1 when no node could be had.
    int32_t InsertProxy(const AABB2D& box, void* userData);
    void RemoveProxy(int32_t id);
    // False when the stored fat box still contains box. Otherwise the leaf gets box grown by
    // the margin and extended by K·displacement on the side the displacement points to.
    bool MoveProxy(int32_t id, const AABB2D& box, const Vector2f& displacement);

    const AABB2D& FatBox(int32_t id) const { return nodes[id].box; }
    void* UserData(int32_t id) const { return nodes[id].userData; }

    // Calls callback(id) for every leaf whose box overlaps box; false from it stops.
    template <class Callback>
    void Query(Callback&& callback, const AABB2D& box) const;
    // Calls callback(query, id) for every leaf whose box the segment may cross; its answer is
    // the new maxFraction: 0 stops, a positive value clips the segment, a negative one leaves
    // it unchanged.
    template <class Callback>
    void CastRay(Callback&& callback, const RayQuery2D& query) const;

    int32_t Root() const { return root; }
    int32_t NodeCount() const { return nodeCount; }
    int32_t NodeCapacity() const { return nodeCapacity; }
    const BoxTreeNode2D& Node(int32_t id) const { return nodes[id]; }
    // 0 for an empty tree.
    int32_t Height() const { return root == NullNode ? 0 : nodes[root].height; }

private:
    int32_t AllocateNode();
    void FreeNode(int32_t id);
    // False when no node for the new parent could be had; the tree is then unchanged.
    bool LinkLeaf(int32_t leaf);
    void UnlinkLeaf(int32_t leaf);
    int32_t Rebalance(int32_t id);
    // Refits boxes and heights from id up to the root, rebalancing each node.
    void RefitUpward(int32_t id);
    static void ChainFree(BoxTreeNode2D* nodes, int32_t from, int32_t to);

    int32_t root = NullNode;
    BoxTreeNode2D* nodes = nullptr;
    int32_t nodeCount = 0;
    int32_t nodeCapacity = 0;
    int32_t freeList = NullNode;
};

template <class Callback>
void BoxTree2D::Query(Callback&& callback, const AABB2D& box) const
{
    GrowableStack2D<int32_t, QueryStackEntries> stack;
    stack.Push(root);
    while (stack.Count() > 0) {
        const int32_t id = stack.Pop();
        if (id == NullNode)
            continue;
        const BoxTreeNode2D& node = nodes[id];
        if (!Overlaps(node.box, box))
            continue;
        if (node.IsLeaf()) {
            if (!callback(id))
                return;
        } else if (!stack.Push(node.child1) || !stack.Push(node.child2)) {
            return;
        }
    }
}

template <class Callback>
void BoxTree2D::CastRay(Callback&& callback, const RayQuery2D& query) const
{
    const Vector2f p1 = query.p1;
    const Vector2f p2 = query.p2;
    const Vector2f r = Normalized2D(p2 - p1);
    const Vector2f v{-r.y, r.x};
    const Vector2f absV = Abs2D(v);

    float maxFraction = query.maxFraction;
    AABB2D segmentBox;
    {
        const Vector2f end = p1 + maxFraction * (p2 - p1);
        segmentBox.lower = Min2D(p1, end);
        segmentBox.upper = Max2D(p1, end);
    }

    GrowableStack2D<int32_t, QueryStackEntries> stack;
    stack.Push(root);
    while (stack.Count() > 0) {
        const int32_t id = stack.Pop();
        if (id == NullNode)
            continue;
        const BoxTreeNode2D& node = nodes[id];
        if (!Overlaps(node.box, segmentBox))
            continue;
        const Vector2f centre = node.box.Center();
        const Vector2f halfExtents = node.box.HalfExtents();
        const float separation = std::fabs(Dot2D(v, p1 - centre)) - Dot2D(absV, halfExtents);
        if (separation > 0.0f)
            continue;
        if (node.IsLeaf()) {
            const RayQuery2D leafQuery{p1, p2, maxFraction};
            const float value = callback(leafQuery, id);
            if (value == 0.0f)
                return;
            if (value > 0.0f) {
                maxFraction = value;
                const Vector2f end = p1 + maxFraction * (p2 - p1);
                segmentBox.lower = Min2D(p1, end);
                segmentBox.upper = Max2D(p1, end);
            }
        } else if (!stack.Push(node.child1) || !stack.Push(node.child2)) {
            return;
        }
    }
}
