/*
 * Push and Pop meet at a node's next pointer: Push links a filled node behind tail, and Pop copies
 * the payload out of the dummy's successor, which then becomes the new dummy. Nodes the head has
 * moved past return to Push through TakeNode, which turns to AllocateChunk only when it finds none
 * to reuse.
 */
#include "modules/network/transport/net_queue.h"

#include <new>

#include "core/memory/memory_manager.h"

NetQueue::Node* NetQueue::AllocateChunk(uint32_t count)
{
    void* storage = MemAlloc(sizeof(Chunk) + sizeof(Node) * count, 16, Label80, AllocOptionAllowFailure);
    if (storage == nullptr)
        return nullptr;
    Chunk* chunk = new (storage) Chunk{chunks, count};
    chunks = chunk;
    Node* nodes = chunk->Nodes();
    for (uint32_t i = 0; i < count; ++i)
        new (&nodes[i]) Node{{nullptr}, nullptr};
    // Chained from the back, so nodes[1] is handed out first; with count 1 nothing is chained.
    for (uint32_t i = count; i-- > 1;) {
        nodes[i].next.store(spare, std::memory_order_relaxed);
        spare = &nodes[i];
    }
    return &nodes[0];
}

NetQueue::NetQueue(uint32_t reserveNodes)
{
    // The dummy head and the reserve come as one chunk.
    Node* dummy = AllocateChunk(reserveNodes + 1);
    head.store(dummy, std::memory_order_relaxed);
    tail = dummy;
    first = dummy;
    passedLimit = dummy;
}

NetQueue::~NetQueue()
{
    for (Chunk* chunk = chunks; chunk != nullptr;) {
        Chunk* next = chunk->next;
        MemFree(chunk, Label80);
        chunk = next;
    }
}

NetQueue::Node* NetQueue::TakeNode()
{
    if (spare != nullptr) {
        Node* node = spare;
        spare = node->next.load(std::memory_order_relaxed);
        return node;
    }
    // The shared head is read again only once the known passed nodes run out. The acquire pairs
    // with Pop's release store, so the consumer is done with a node before it is reused.
    if (first == passedLimit)
        passedLimit = head.load(std::memory_order_acquire);
    if (first != passedLimit) {
        Node* node = first;
        first = node->next.load(std::memory_order_relaxed);
        return node;
    }
    return AllocateChunk(ChunkNodes);
}

bool NetQueue::Push(void* payload)
{
    Node* node = TakeNode();
    if (node == nullptr)
        return false;
    node->payload = payload;
    // A recycled node still points at its old successor, so next is cleared before the node
    // becomes reachable.
    node->next.store(nullptr, std::memory_order_relaxed);
    pushed.store(pushed.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    tail->next.store(node, std::memory_order_release);
    tail = node;
    return true;
}

bool NetQueue::Pop(void*& payload)
{
    Node* current = head.load(std::memory_order_relaxed);
    Node* next = current->next.load(std::memory_order_acquire);
    if (next == nullptr)
        return false;
    payload = next->payload;
    popped.store(popped.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    // From here on the producer may reuse current, so nothing may touch it afterwards.
    head.store(next, std::memory_order_release);
    return true;
}
