#pragma once
// LockFreeStack: a tagged stack of intrusive nodes for any number of pushing and popping
// threads. A node is any record whose first pointer-sized word is its next link; the stack
// owns no node and never frees one.
//
// The head is a TaggedPointer {top, tag}; every change is one compare-exchange of the whole
// head that moves the tag on by one (wrapping at 2^32), so a popper that read top T and T's
// next before another thread popped T and pushed it back fails its exchange and retries.
// Pop reads the top node's link before its exchange, and a popper that lost the race may
// read it after another thread took the node: a node must stay readable memory while the
// stack is in use (recycle nodes through pools; never return one to the system), and its link
// word is written only through the atomic node-link accessors, by whoever holds the node.
// Memory that its taker hands on to code writing it plainly (an allocator's free blocks) is
// not a node: a record of its own, that only the algorithm writes, carries it instead.
//
// Heads live embedded (Clear before use) or on the heap (Create, LabelJobs; Destroy frees
// the head only).

#include <cstdint>

#include "core/threads/tagged_pointer.h"

class LockFreeStack {
public:
    LockFreeStack() = default;
    LockFreeStack(const LockFreeStack&) = delete;
    LockFreeStack& operator=(const LockFreeStack&) = delete;

    // A zeroed head under LabelJobs.
    static LockFreeStack* Create();
    // Frees a head made by Create; the nodes still on it are the caller's.
    static void Destroy(LockFreeStack* stack);

    // {null, 0}, as a plain store: only while no other thread uses the stack.
    void Clear() { head.Clear(); }
    bool IsEmpty() const { return head.GetPointer() == nullptr; }
    uint32_t GetTag() const { return head.GetTag(); }

    void Push(void* node) { PushChain(node, node); }

    // Pushes a chain already linked from first to last: last's link becomes the old top and
    // first the new top, in one exchange.
    void PushChain(void* first, void* last)
    {
        TaggedValue observed = head.Get();
        do {
            WriteNodeLink(last, observed.pointer);
        } while (!head.CompareExchange(observed, {first, observed.tag + 1}));
    }

    // The top node, or null when the stack is empty (the tag then stays as it was).
    void* Pop()
    {
        return PopInterleaved([] {});
    }

    // Pop, with betweenReadAndExchange() called after each read of the head and the top's
    // link and before the exchange that tries to take it: the point where another thread's
    // pop and push of the same node must make the exchange fail. Pop passes nothing; the
    // tests interleave other threads there.
    template <class BetweenReadAndExchange>
    void* PopInterleaved(BetweenReadAndExchange&& betweenReadAndExchange)
    {
        TaggedValue observed = head.Get();
        while (observed.pointer != nullptr) {
            void* next = ReadNodeLink(observed.pointer);
            betweenReadAndExchange();
            void* top = observed.pointer;
            if (head.CompareExchange(observed, {next, observed.tag + 1}))
                return top;
        }
        return nullptr;
    }

    // Detaches the whole chain, in stack order, or answers null for an empty stack (the tag
    // then stays as it was).
    void* PopAll()
    {
        TaggedValue observed = head.Get();
        while (observed.pointer != nullptr) {
            void* top = observed.pointer;
            if (head.CompareExchange(observed, {nullptr, observed.tag + 1}))
                return top;
        }
        return nullptr;
    }

private:
    TaggedPointer head;
};
