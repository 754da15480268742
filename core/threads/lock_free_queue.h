#pragma once
// LockFreeQueue: a first-in first-out queue of LockFreeQueueNodes for any number of
// producers and consumers, with a dummy node.
//
// The queue always holds at least one node, the dummy, at its head. A pop advances the head
// to the dummy's successor x (which becomes the new dummy) and hands back the old dummy
// carrying x's three payload words: the node a consumer gets is not the node that was
// pushed, only its payload travels. The caller owns the node it gets back, and must keep
// every node it pushes readable memory while other threads may still pop.
//
// Producers swap the tail atomically and then link the old tail to their node, so a pushed
// node becomes visible to consumers only when that link is stored (for that moment the
// queue can look empty). The head is a TaggedPointer changed by one compare-exchange that
// moves its tag on; a consumer copies the payload before its exchange, so a consumer that
// loses a race only retries.
//
// Queues live embedded (Init with a dummy the owner provides and frees) or on the heap
// (Create: header and a fresh dummy under LabelJobs; Destroy frees the node the queue then
// holds as its dummy, and the header).

#include <atomic>

#include "core/threads/tagged_pointer.h"

// A queue node: its next link, then three payload words. Records that travel through a
// queue begin with these four words.
struct LockFreeQueueNode {
    LockFreeQueueNode* next;
    void* payload[3];
};

class LockFreeQueue {
public:
    LockFreeQueue() = default;
    LockFreeQueue(const LockFreeQueue&) = delete;
    LockFreeQueue& operator=(const LockFreeQueue&) = delete;

    static LockFreeQueue* Create();
    static void Destroy(LockFreeQueue* queue);

    // Empties the queue onto the given dummy: only while no other thread uses the queue.
    void Init(LockFreeQueueNode* dummy);

    void Push(LockFreeQueueNode* node) { PushChain(node, node); }

    // Appends a chain already linked from first to last.
    void PushChain(LockFreeQueueNode* first, LockFreeQueueNode* last)
    {
        WriteNodeLink(last, nullptr);
        LockFreeQueueNode* previous = tail.exchange(last);
        WriteNodeLink(previous, first);
    }

    // The former dummy carrying the payload of the oldest pushed node, or null when only the
    // dummy is left.
    LockFreeQueueNode* Pop();

    bool IsEmpty() const
    {
        return ReadNodeLink(head.GetPointer()) == nullptr;
    }

private:
    TaggedPointer head;  // {dummy, tag}
    std::atomic<LockFreeQueueNode*> tail{nullptr};
};
