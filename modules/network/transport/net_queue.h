#pragma once
// NetQueue: the unbounded single-producer single-consumer queue through which the transport's
// caller thread and its worker meet. A linked list behind a dummy head: the consumer only moves
// its position along, and the producer recycles the nodes the consumer has passed, so a queue
// in steady use allocates nothing. Nodes come from the spare chain (the reserve made at
// construction), then from the passed nodes, then from MemAlloc under the networking label, a
// chunk of nodes at a time (the rest of the chunk joins the spare chain), so a producer that
// runs ahead of its consumer does not pay one allocation per payload. Chunks are freed only
// with the queue.
//
// Exactly one producer thread and one consumer thread at a time. Push publishes a node with a
// release store that the consumer's acquire load pairs with; the count is only a hint for the
// other side. Destruction frees every node and must not race either side.
//
// It is not the core's lock-free queue: that one serves many producers and bounds its capacity;
// this one is unbounded, one producer, and never spins.

#include <atomic>
#include <cstdint>

class NetQueue {
public:
    explicit NetQueue(uint32_t reserveNodes);
    ~NetQueue();
    NetQueue(const NetQueue&) = delete;
    NetQueue& operator=(const NetQueue&) = delete;

    // Producer. False only when no node could be allocated.
    bool Push(void* payload);
    // Consumer. False when empty.
    bool Pop(void*& payload);

    // Pushed and not yet popped, as last seen by the calling side.
    int32_t Count() const
    {
        return static_cast<int32_t>(pushed.load(std::memory_order_relaxed) - popped.load(std::memory_order_relaxed));
    }

private:
    struct Node {
        std::atomic<Node*> next;
        void* payload;
    };

    struct Chunk {
        Chunk* next;
        uint32_t count;
        Node* Nodes() { return reinterpret_cast<Node*>(this + 1); }
    };
    static constexpr uint32_t ChunkNodes = 64;

    Node* TakeNode();
    // A chunk of count nodes: the first is answered, the others join the spare chain. Null
    // when the allocation fails.
    Node* AllocateChunk(uint32_t count);

    // Consumer side: the current dummy (every node before it has been passed) and the pops.
    // The count is two counters each written by one side only, so neither side's store
    // contends for the other's cache line.
    alignas(64) std::atomic<Node*> head;
    std::atomic<uint32_t> popped{0};
    // Producer side.
    alignas(64) Node* tail;
    Node* first;           // the oldest node not yet recycled
    Node* passedLimit;     // the consumer's position as the producer last read it
    Node* spare = nullptr; // reserve chain, linked through next
    std::atomic<uint32_t> pushed{0};
    Chunk* chunks = nullptr;  // every allocation, for the destructor
};
