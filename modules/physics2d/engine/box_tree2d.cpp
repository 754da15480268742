/*
 * Keeps a binary tree of boxes balanced while leaves come, move and go; all nodes sit in one array
 * whose unused slots form a list threaded through parent. Linking a leaf into a non-empty tree
 * also takes one internal node to pair it with a sibling, and unlinking gives that node back, so n
 * leaves use 2n − 1 nodes. After either change the ancestors are walked upward: each is rotated if
 * its children's heights differ by more than one, then gets a fresh height and box. AllocateNode
 * may move the array, so no node reference may be held across it.
 */
#include "modules/physics2d/engine/box_tree2d.h"

#include <cassert>
#include <cstring>

namespace {

// The cost measure M of a box.
float Cost(const AABB2D& box) { return DisplacementMultiplier * box.Perimeter(); }

int32_t MaxHeight(int32_t a, int32_t b) { return a > b ? a : b; }

}  // namespace

// Links the slots from to to − 1 in index order and ends the list at the last one; the caller must
// point freeList at from. For 16 to 32, slot 16 links to 17 and slot 31 to NullNode.
void BoxTree2D::ChainFree(BoxTreeNode2D* pool, int32_t from, int32_t to)
{
    std::memset(static_cast<void*>(pool + from), 0, sizeof(BoxTreeNode2D) * static_cast<size_t>(to - from));
    for (int32_t i = from; i < to; ++i) {
        pool[i].parent = i + 1 < to ? i + 1 : NullNode;
        pool[i].child1 = NullNode;
        pool[i].child2 = NullNode;
        pool[i].height = -1;
    }
}

BoxTree2D::BoxTree2D()
{
    nodes = static_cast<BoxTreeNode2D*>(Physics2DAlloc(sizeof(BoxTreeNode2D) * InitialCapacity));
    // Without a pool the first insertion grows one from nothing.
    if (nodes != nullptr) {
        nodeCapacity = InitialCapacity;
        ChainFree(nodes, 0, nodeCapacity);
        freeList = 0;
    }
}

BoxTree2D::~BoxTree2D()
{
    Physics2DFree(nodes);
}

int32_t BoxTree2D::AllocateNode()
{
    if (freeList == NullNode) {
        assert(nodeCount == nodeCapacity);
        const int32_t newCapacity = nodeCapacity > 0 ? nodeCapacity * 2 : InitialCapacity;
        auto* grown = static_cast<BoxTreeNode2D*>(Physics2DAlloc(sizeof(BoxTreeNode2D) * static_cast<size_t>(newCapacity)));
        // The old array is released only after the copy, so a failure here leaves the tree usable
        // as it was.
        if (grown == nullptr)
            return NullNode;
        if (nodeCount > 0)
            std::memcpy(static_cast<void*>(grown), nodes, sizeof(BoxTreeNode2D) * static_cast<size_t>(nodeCount));
        Physics2DFree(nodes);
        nodes = grown;
        ChainFree(nodes, nodeCount, newCapacity);
        nodeCapacity = newCapacity;
        // The free list was empty, so slots 0 to nodeCount − 1 were all in use and keep their ids.
        // With 16 nodes used the capacity becomes 32 and the new list starts at 16.
        freeList = nodeCount;
    }
    const int32_t id = freeList;
    BoxTreeNode2D& node = nodes[id];
    freeList = node.parent;
    node.parent = NullNode;
    node.child1 = NullNode;
    node.child2 = NullNode;
    node.height = 0;
    node.userData = nullptr;
    ++nodeCount;
    return id;
}

// The slot becomes the head of the free list, so the next AllocateNode hands out the same id.
void BoxTree2D::FreeNode(int32_t id)
{
    assert(id >= 0 && id < nodeCapacity && nodeCount > 0);
    nodes[id].parent = freeList;
    nodes[id].height = -1;
    freeList = id;
    --nodeCount;
}

int32_t BoxTree2D::InsertProxy(const AABB2D& box, void* userData)
{
    const int32_t id = AllocateNode();
    if (id == NullNode)
        return NullNode;
    const Vector2f margin{BoxTreeMargin, BoxTreeMargin};
    nodes[id].box.lower = box.lower - margin;
    nodes[id].box.upper = box.upper + margin;
    nodes[id].userData = userData;
    nodes[id].height = 0;
    // The leaf's own node is already taken, so it goes back when none is left for its parent;
    // otherwise it would stay counted but unreachable from the root.
    if (!LinkLeaf(id)) {
        FreeNode(id);
        return NullNode;
    }
    return id;
}

void BoxTree2D::RemoveProxy(int32_t id)
{
    assert(id >= 0 && id < nodeCapacity && nodes[id].IsLeaf());
    UnlinkLeaf(id);
    FreeNode(id);
}

bool BoxTree2D::MoveProxy(int32_t id, const AABB2D& box, const Vector2f& displacement)
{
    assert(id >= 0 && id < nodeCapacity && nodes[id].IsLeaf());
    if (nodes[id].box.Contains(box))
        return false;
    UnlinkLeaf(id);

    const Vector2f margin{BoxTreeMargin, BoxTreeMargin};
    AABB2D fat{box.lower - margin, box.upper + margin};
    const Vector2f d = DisplacementMultiplier * displacement;
    // Only the side the proxy heads for is stretched, so continued motion that way stays inside
    // the fat box longer. With d = (−0.4, 0.1), lower.x drops by 0.4 and upper.y rises by 0.1.
    if (d.x < 0.0f)
        fat.lower.x += d.x;
    else
        fat.upper.x += d.x;
    if (d.y < 0.0f)
        fat.lower.y += d.y;
    else
        fat.upper.y += d.y;
    nodes[id].box = fat;
    // Unlinking released a node, so relinking always has one.
    const bool linked = LinkLeaf(id);
    // A leaf that was the root released nothing, but the tree is then empty and LinkLeaf takes no
    // node.
    assert(linked);
    (void)linked;
    return true;
}

bool BoxTree2D::LinkLeaf(int32_t leaf)
{
    if (root == NullNode) {
        root = leaf;
        nodes[root].parent = NullNode;
        return true;
    }
    // Taken first: taking a node may move the array.
    const int32_t newParent = AllocateNode();
    if (newParent == NullNode)
        return false;

    const AABB2D leafBox = nodes[leaf].box;
    int32_t index = root;
    while (!nodes[index].IsLeaf()) {
        const BoxTreeNode2D& node = nodes[index];
        const float combined = Cost(AABB2D::Union(node.box, leafBox));
        // cost stands for pairing the leaf with this whole node. inheritance is the growth this
        // node must take if the leaf goes anywhere below it, so both children are charged with it.
        const float cost = DisplacementMultiplier * combined;
        const float inheritance = DisplacementMultiplier * (combined - Cost(node.box));

        float childCosts[2];
        const int32_t children[2] = {node.child1, node.child2};
        for (int32_t k = 0; k < 2; ++k) {
            const BoxTreeNode2D& child = nodes[children[k]];
            const float withLeaf = Cost(AABB2D::Union(child.box, leafBox));
            // A leaf child would need a new parent as large as the union, while an internal child
            // only grows. If the union costs 12 and the child's box 10, a leaf child is charged 12
            // and an internal one 2, each plus inheritance.
            childCosts[k] = child.IsLeaf() ? withLeaf + inheritance : withLeaf - Cost(child.box) + inheritance;
        }
        // Stopping must be strictly cheaper than both children; a tie goes on down, and equal
        // child costs lead to child2.
        if (cost < childCosts[0] && cost < childCosts[1])
            break;
        index = childCosts[0] < childCosts[1] ? node.child1 : node.child2;
    }

    const int32_t sibling = index;
    const int32_t oldParent = nodes[sibling].parent;
    BoxTreeNode2D& parent = nodes[newParent];
    parent.parent = oldParent;
    parent.userData = nullptr;
    parent.box = AABB2D::Union(leafBox, nodes[sibling].box);
    // The new leaf has height 0, so the sibling alone decides the height.
    parent.height = nodes[sibling].height + 1;
    parent.child1 = sibling;
    parent.child2 = leaf;
    nodes[sibling].parent = newParent;
    nodes[leaf].parent = newParent;
    if (oldParent == NullNode) {
        root = newParent;
    } else if (nodes[oldParent].child1 == sibling) {
        nodes[oldParent].child1 = newParent;
    } else {
        nodes[oldParent].child2 = newParent;
    }
    RefitUpward(nodes[leaf].parent);
    return true;
}

void BoxTree2D::UnlinkLeaf(int32_t leaf)
{
    // The leaf's node itself stays allocated here, as it does below: RemoveProxy frees it
    // afterwards, while MoveProxy links it again.
    if (leaf == root) {
        root = NullNode;
        return;
    }
    // These links are read before FreeNode(parent), which overwrites parent's own parent field
    // with the free-list link.
    const int32_t parent = nodes[leaf].parent;
    const int32_t grandParent = nodes[parent].parent;
    const int32_t sibling = nodes[parent].child1 == leaf ? nodes[parent].child2 : nodes[parent].child1;
    if (grandParent == NullNode) {
        root = sibling;
        nodes[sibling].parent = NullNode;
        FreeNode(parent);
        return;
    }
    if (nodes[grandParent].child1 == parent)
        nodes[grandParent].child1 = sibling;
    else
        nodes[grandParent].child2 = sibling;
    nodes[sibling].parent = grandParent;
    FreeNode(parent);
    RefitUpward(grandParent);
}

// Must start at an internal node whose children are already correct; each step then makes the next
// one's children correct. Rebalance may put another node on top, so the walk goes on from the id
// it returns.
void BoxTree2D::RefitUpward(int32_t id)
{
    while (id != NullNode) {
        id = Rebalance(id);
        BoxTreeNode2D& node = nodes[id];
        node.height = 1 + MaxHeight(nodes[node.child1].height, nodes[node.child2].height);
        node.box = AABB2D::Union(nodes[node.child1].box, nodes[node.child2].box);
        id = node.parent;
    }
}

// One rotation at most, returning the id now on top of the subtree. With b of height 0 and c of
// height 2, whose children f and g have heights 1 and 0, balance is 2: c rises, keeps f and hands
// g to a. Then a has height 1 and c height 2, where a had 3 before.
int32_t BoxTree2D::Rebalance(int32_t iA)
{
    BoxTreeNode2D& a = nodes[iA];
    if (a.IsLeaf() || a.height < 2)
        return iA;
    const int32_t iB = a.child1;
    const int32_t iC = a.child2;
    BoxTreeNode2D& b = nodes[iB];
    BoxTreeNode2D& c = nodes[iC];
    const int32_t balance = c.height - b.height;

    // Rises the child `up` (whose sibling is `stay`) into a's place; a keeps `stay` and takes
    // the shorter grandchild (the second on equal heights) in up's old slot.
    auto rise = [&](int32_t iUp, BoxTreeNode2D& up, BoxTreeNode2D& stay, bool rightRises) {
        // A height difference above 1 means up is at least 2 high, so it is internal and both
        // grandchildren exist.
        const int32_t iF = up.child1;
        const int32_t iG = up.child2;
        BoxTreeNode2D& f = nodes[iF];
        BoxTreeNode2D& g = nodes[iG];

        up.child1 = iA;
        // up takes over a's parent before a is hung below up; in the other order the link to the
        // rest of the tree would be lost.
        up.parent = a.parent;
        a.parent = iUp;
        if (up.parent != NullNode) {
            if (nodes[up.parent].child1 == iA)
                nodes[up.parent].child1 = iUp;
            else
                nodes[up.parent].child2 = iUp;
        } else {
            root = iUp;
        }

        // The taller grandchild stays with `up` as its second child.
        const bool firstTaller = f.height > g.height;
        const int32_t iKeep = firstTaller ? iF : iG;
        const int32_t iMove = firstTaller ? iG : iF;
        BoxTreeNode2D& keep = nodes[iKeep];
        BoxTreeNode2D& move = nodes[iMove];
        up.child2 = iKeep;
        if (rightRises)
            a.child2 = iMove;
        else
            a.child1 = iMove;
        move.parent = iA;
        // a is refitted first, because up's box and height are built from a's new ones.
        a.box = AABB2D::Union(stay.box, move.box);
        up.box = AABB2D::Union(a.box, keep.box);
        a.height = 1 + MaxHeight(stay.height, move.height);
        up.height = 1 + MaxHeight(a.height, keep.height);
    };

    if (balance > 1) {
        rise(iC, c, b, true);
        return iC;
    }
    if (balance < -1) {
        rise(iB, b, c, false);
        return iB;
    }
    return iA;
}
