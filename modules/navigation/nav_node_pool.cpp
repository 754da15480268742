/*
 * Hands out search nodes keyed by polygon reference and orders them by total in a binary min-heap.
 * Nodes sit in one fixed array, chained by 16-bit index through hash buckets, so their addresses
 * hold until Release. The queue stores those pointers beside a copy of each total and owns no
 * nodes.
 */
#include "modules/navigation/nav_node_pool.h"

#include <new>

#include "modules/navigation/nav_alloc.h"

bool NavNodePool::Construct(int nodeLimit, int buckets_)
{
    Release();
    // The mask test admits only powers of two: 32 & 31 is 0 and passes, 48 & 47 is 32 and fails.
    if (nodeLimit < 1 || nodeLimit > NavMaxNodesLimit || buckets_ < 1 || (buckets_ & (buckets_ - 1)) != 0)
        return false;
    nodes = static_cast<NavNode*>(NavAlloc(sizeof(NavNode) * size_t(nodeLimit)));
    next = static_cast<uint16_t*>(NavAlloc(sizeof(uint16_t) * size_t(nodeLimit)));
    buckets = static_cast<uint16_t*>(NavAlloc(sizeof(uint16_t) * size_t(buckets_)));
    if (nodes == nullptr || next == nullptr || buckets == nullptr) {
        Release();
        return false;
    }
    for (int i = 0; i < nodeLimit; ++i) {
        new (&nodes[i]) NavNode();
        next[i] = NavNullIndex;
    }
    maxNodes = nodeLimit;
    bucketCount = buckets_;
    Clear();
    return true;
}

void NavNodePool::Release()
{
    NavFree(nodes);
    NavFree(next);
    NavFree(buckets);
    nodes = nullptr;
    next = nullptr;
    buckets = nullptr;
    maxNodes = 0;
    bucketCount = 0;
    nodeCount = 0;
}

void NavNodePool::Clear()
{
    // Resetting the bucket heads is enough; GetNode rewrites a node and its next entry when it
    // reuses the slot.
    for (int i = 0; i < bucketCount; ++i)
        buckets[i] = NavNullIndex;
    nodeCount = 0;
}

NavNode* NavNodePool::GetNode(NavPolyRef ref)
{
    if (buckets == nullptr)
        return nullptr;
    const uint32_t bucket = BucketOf(ref);
    // A known node comes back with its costs and parent untouched; null means the pool is full or
    // not constructed.
    if (NavNode* known = FindInBucket(ref, bucket))
        return known;
    if (nodeCount >= maxNodes)
        return nullptr;
    const uint16_t index = uint16_t(nodeCount);
    ++nodeCount;
    NavNode& node = nodes[index];
    node.ref = ref;
    node.cost = 0.0f;
    node.total = 0.0f;
    node.parentAndState = 0;
    next[index] = buckets[bucket];
    buckets[bucket] = index;
    return &node;
}

bool NavNodeQueue::Construct(int queueCapacity)
{
    Release();
    if (queueCapacity < 1)
        return false;
    heap = static_cast<Entry*>(NavAlloc(sizeof(Entry) * (size_t(queueCapacity) + 1)));
    if (heap == nullptr)
        return false;
    capacity = queueCapacity;
    size = 0;
    return true;
}

void NavNodeQueue::Release()
{
    NavFree(heap);
    heap = nullptr;
    size = 0;
    capacity = 0;
}

void NavNodeQueue::BubbleUp(int i, Entry entry)
{
    int parent = (i - 1) / 2;
    while (i > 0 && heap[parent].total > entry.total) {
        heap[i] = heap[parent];
        i = parent;
        parent = (i - 1) / 2;
    }
    heap[i] = entry;
}

// Sinks the hole to a leaf along the smaller children, then lets BubbleUp lift the entry to its
// place.
void NavNodeQueue::TrickleDown(int i, Entry entry)
{
    int child = 2 * i + 1;
    while (child < size) {
        if (child + 1 < size && heap[child].total > heap[child + 1].total)
            ++child;
        heap[i] = heap[child];
        i = child;
        child = 2 * i + 1;
    }
    BubbleUp(i, entry);
}

void NavNodeQueue::Push(NavNode* node)
{
    if (size >= capacity)
        return;
    ++size;
    BubbleUp(size - 1, Entry{node->total, node});
}

// The queue must not be empty.
NavNode* NavNodeQueue::Pop()
{
    NavNode* result = heap[0].node;
    --size;
    TrickleDown(0, heap[size]);
    return result;
}

// Moves the entry only towards the root, so the node's total may only have fallen since it was
// queued. A node not in the queue is ignored.
void NavNodeQueue::Modify(NavNode* node)
{
    for (int i = 0; i < size; ++i) {
        if (heap[i].node == node) {
            BubbleUp(i, Entry{node->total, node});
            return;
        }
    }
}
