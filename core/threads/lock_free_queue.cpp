#include "core/threads/lock_free_queue.h"

#include "core/memory/labelled_new.h"

LockFreeQueue* LockFreeQueue::Create()
{
    LockFreeQueue* queue = NewLabelled<LockFreeQueue>(LabelJobs);
    auto* dummy = static_cast<LockFreeQueueNode*>(MemAlloc(sizeof(LockFreeQueueNode), 16, LabelJobs, 0));
    *dummy = LockFreeQueueNode{};
    queue->Init(dummy);
    return queue;
}

void LockFreeQueue::Destroy(LockFreeQueue* queue)
{
    if (queue == nullptr)
        return;
    MemFree(queue->head.GetPointer(), LabelJobs);
    DeleteLabelled(queue, LabelJobs);
}

void LockFreeQueue::Init(LockFreeQueueNode* dummy)
{
    dummy->next = nullptr;
    // The head's tag starts wherever it stands: only its changes matter.
    head.Set(dummy, head.GetTag());
    tail.store(dummy);
}

LockFreeQueueNode* LockFreeQueue::Pop()
{
    TaggedValue observed = head.Get();
    for (;;) {
        auto* dummy = static_cast<LockFreeQueueNode*>(observed.pointer);
        auto* next = static_cast<LockFreeQueueNode*>(ReadNodeLink(dummy));
        if (next == nullptr)
            return nullptr;
        // Copied before the exchange: once it succeeds, next is the new dummy and another
        // consumer may already be handing it out with a later payload.
        void* payload[3];
        for (int word = 0; word < 3; ++word)
            payload[word] = __atomic_load_n(&next->payload[word], __ATOMIC_RELAXED);
        if (head.CompareExchange(observed, {next, observed.tag + 1})) {
            for (int word = 0; word < 3; ++word)
                __atomic_store_n(&dummy->payload[word], payload[word], __ATOMIC_RELAXED);
            return dummy;
        }
    }
}
