#pragma once
// The search nodes of the graph searches: NavNodePool hands out one node per polygon
// reference from a fixed array with a hash for lookup, and NavNodeQueue is the open list, a
// binary heap of node pointers ordered by total cost. Neither allocates after construction.
// Node indices are 16 bits, so a pool holds at most 65535 nodes.

#include <cstdint>

#include "math/vector3.h"
#include "modules/navigation/nav_types.h"

constexpr uint32_t NavNodeParentMask = 0x3FFFFFFFu;  // parent's node index + 1, 0 = none
constexpr uint32_t NavNodeOpen = 1u << 30;
constexpr uint32_t NavNodeClosed = 1u << 31;
constexpr uint16_t NavNullIndex = 0xFFFF;
constexpr int NavMaxNodesLimit = 65535;

struct NavNode {
    Vector3f pos;
    float cost = 0.0f;   // from the start
    float total = 0.0f;  // cost plus heuristic: the heap key
    // The sliced search's estimate to the goal, kept from the node's first visit (NaN: not yet
    // known): it depends on the polygon and the goal alone, and is dear to compute.
    float heuristic = 0.0f;
    uint32_t parentAndState = 0;
    NavPolyRef ref = 0;

    uint32_t Parent() const { return parentAndState & NavNodeParentMask; }
    void SetParent(uint32_t parentPlusOne)
    {
        parentAndState = (parentAndState & ~NavNodeParentMask) | (parentPlusOne & NavNodeParentMask);
    }
    bool IsOpen() const { return (parentAndState & NavNodeOpen) != 0; }
    bool IsClosed() const { return (parentAndState & NavNodeClosed) != 0; }
};

// The 64-bit integer mix of a reference, then its low 32 bits.
uint32_t NavHashRef(NavPolyRef ref);

class NavNodePool {
public:
    // False when memory ran out or maxNodes is outside 1..65535; the pool is then empty.
    bool Construct(int maxNodes, int bucketCount);
    void Release();
    void Clear();
    NavNode* FindNode(NavPolyRef ref) const;
    // The node of ref, a fresh one when ref has none; none when the pool is full.
    NavNode* GetNode(NavPolyRef ref);

    uint32_t GetNodeIndex(const NavNode* node) const { return node != nullptr ? uint32_t(node - nodes) + 1 : 0; }
    NavNode* GetNodeAtIndex(uint32_t indexPlusOne) const
    {
        return indexPlusOne != 0 ? &nodes[indexPlusOne - 1] : nullptr;
    }
    int GetNodeCount() const { return nodeCount; }
    int GetMaxNodes() const { return maxNodes; }
    bool IsConstructed() const { return nodes != nullptr; }

private:
    NavNode* nodes = nullptr;
    uint16_t* buckets = nullptr;
    uint16_t* next = nullptr;
    int32_t maxNodes = 0;
    int32_t bucketCount = 0;
    int32_t nodeCount = 0;
};

class NavNodeQueue {
public:
    bool Construct(int capacity);
    void Release();
    void Clear() { size = 0; }
    bool Empty() const { return size == 0; }
    int Size() const { return size; }
    NavNode* Top() const { return heap[0]; }
    // Pushing past the capacity is ignored: the pool that feeds the queue has as many nodes.
    void Push(NavNode* node);
    NavNode* Pop();
    // Re-sorts a node whose total fell; nothing when it is not in the heap.
    void Modify(NavNode* node);
    NavNode* At(int index) const { return heap[index]; }

private:
    void BubbleUp(int i, NavNode* node);
    void TrickleDown(int i, NavNode* node);

    NavNode** heap = nullptr;
    int32_t size = 0;
    int32_t capacity = 0;
};
