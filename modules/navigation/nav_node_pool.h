#pragma once
// The search nodes of the graph searches: NavNodePool hands out one node per polygon
// reference from a fixed array with a hash for lookup, and NavNodeQueue is the open list, a
// binary heap of node pointers ordered by total cost, each beside a copy of its node's total
// so that sifting reads the heap alone. Neither allocates after construction.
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
inline uint32_t NavHashRef(NavPolyRef ref)
{
    uint64_t a = ref;
    a = (~a) + (a << 18);
    a = a ^ (a >> 31);
    a = a * 21u;
    a = a ^ (a >> 11);
    a = a + (a << 6);
    a = a ^ (a >> 22);
    return uint32_t(a);
}

class NavNodePool {
public:
    // False when memory ran out or maxNodes is outside 1..65535; the pool is then empty.
    bool Construct(int maxNodes, int bucketCount);
    void Release();
    void Clear();
    NavNode* FindNode(NavPolyRef ref) const { return buckets != nullptr ? FindInBucket(ref, BucketOf(ref)) : nullptr; }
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
    uint32_t BucketOf(NavPolyRef ref) const { return NavHashRef(ref) & uint32_t(bucketCount - 1); }
    NavNode* FindInBucket(NavPolyRef ref, uint32_t bucket) const
    {
        for (uint16_t i = buckets[bucket]; i != NavNullIndex; i = next[i]) {
            if (nodes[i].ref == ref)
                return &nodes[i];
        }
        return nullptr;
    }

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
    NavNode* Top() const { return heap[0].node; }
    // Pushing past the capacity is ignored: the pool that feeds the queue has as many nodes.
    void Push(NavNode* node);
    NavNode* Pop();
    // Re-sorts a node whose total fell; nothing when it is not in the heap. A node's total
    // changes only before it is pushed or modified.
    void Modify(NavNode* node);
    NavNode* At(int index) const { return heap[index].node; }

private:
    struct Entry {
        float total;  // the node's total when it was pushed or last modified
        NavNode* node;
    };
    void BubbleUp(int i, Entry entry);
    void TrickleDown(int i, Entry entry);

    Entry* heap = nullptr;
    int32_t size = 0;
    int32_t capacity = 0;
};
