#include "modules/network/transport/net_queue.h"

#include <new>

#include "core/memory/memory_manager.h"

NetQueue::Node* NetQueue::AllocateNode()
{
    void* storage = MemAlloc(sizeof(Node), 16, Label80, AllocOptionAllowFailure);
    if (storage == nullptr)
        return nullptr;
    return new (storage) Node{{nullptr}, nullptr};
}

NetQueue::NetQueue(uint32_t reserveNodes)
{
    Node* dummy = AllocateNode();
    head.store(dummy, std::memory_order_relaxed);
    tail = dummy;
    first = dummy;
    passedLimit = dummy;
    for (uint32_t i = 0; i < reserveNodes; ++i) {
        Node* node = AllocateNode();
        if (node == nullptr)
            break;
        node->next.store(spare, std::memory_order_relaxed);
        spare = node;
    }
}

NetQueue::~NetQueue()
{
    for (Node* node = first; node != nullptr;) {
        Node* next = node->next.load(std::memory_order_relaxed);
        MemFree(node, Label80);
        node = next;
    }
    for (Node* node = spare; node != nullptr;) {
        Node* next = node->next.load(std::memory_order_relaxed);
        MemFree(node, Label80);
        node = next;
    }
}

NetQueue::Node* NetQueue::TakeNode()
{
    if (spare != nullptr) {
        Node* node = spare;
        spare = node->next.load(std::memory_order_relaxed);
        return node;
    }
    if (first == passedLimit)
        passedLimit = head.load(std::memory_order_acquire);
    if (first != passedLimit) {
        Node* node = first;
        first = node->next.load(std::memory_order_relaxed);
        return node;
    }
    return AllocateNode();
}

bool NetQueue::Push(void* payload)
{
    Node* node = TakeNode();
    if (node == nullptr)
        return false;
    node->payload = payload;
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
    head.store(next, std::memory_order_release);
    return true;
}
