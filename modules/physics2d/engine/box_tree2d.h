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
    // Depth first from the root, child2 before child1: enter(node) decides whether a node is
    // worth entering, leaf(id) answers false to stop. A stack that cannot grow ends the walk.
    template <class Enter, class Leaf>
    void Walk(Enter&& enter, Leaf&& leaf) const;

    int32_t root = NullNode;
    BoxTreeNode2D* nodes = nullptr;
    int32_t nodeCount = 0;
    int32_t nodeCapacity = 0;
    int32_t freeList = NullNode;
};

template <class Enter, class Leaf>
void BoxTree2D::Walk(Enter&& enter, Leaf&& leaf) const
{
    GrowableStack2D<int32_t, QueryStackEntries> stack;
    stack.Push(root);
    while (stack.Count() > 0) {
        const int32_t id = stack.Pop();
        if (id == NullNode)
            continue;
        const BoxTreeNode2D& node = nodes[id];
        if (!enter(node))
            continue;
        if (node.IsLeaf()) {
            if (!leaf(id))
                return;
        } else if (!stack.Push(node.child1) || !stack.Push(node.child2)) {
            return;
        }
    }
}

template <class Callback>
void BoxTree2D::Query(Callback&& callback, const AABB2D& box) const
{
    Walk([&](const BoxTreeNode2D& node) { return Overlaps(node.box, box); },
         [&](int32_t id) { return static_cast<bool>(callback(id)); });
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
    auto clip = [&] {
        const Vector2f end = p1 + maxFraction * (p2 - p1);
        segmentBox.lower = Min2D(p1, end);
        segmentBox.upper = Max2D(p1, end);
    };
    clip();

    // A node is entered when its box meets the segment's box and the ray's line.
    auto enter = [&](const BoxTreeNode2D& node) {
        if (!Overlaps(node.box, segmentBox))
            return false;
        const float separation = std::fabs(Dot2D(v, p1 - node.box.Center())) - Dot2D(absV, node.box.HalfExtents());
        return separation <= 0.0f;
    };
    auto leaf = [&](int32_t id) {
        const float value = callback(RayQuery2D{p1, p2, maxFraction}, id);
        if (value == 0.0f)
            return false;
        if (value > 0.0f) {
            maxFraction = value;
            clip();
        }
        return true;
    };
    Walk(enter, leaf);
}
