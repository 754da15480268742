/*
 * Exercises LockFreeStack from one thread, from two threads in a forced order, and from four
 * threads at once. The nodes belong to the tests and the stack links them in place, so they must
 * outlive their stay on it. The tag serves the checks as a change counter: a push, a chain push, a
 * pop that finds a node and a PopAll that finds any each move it by one. Threads receive their
 * state as a void pointer to a local struct and are waited for before the results are read.
 */
#include "core/threads/lock_free_stack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "core/base/semaphore.h"
#include "core/threads/thread.h"

namespace {

// `next` must stay the first member: the stack is handed bare addresses and writes its link at the
// start of the node, which the tests read back as `next`.
struct Node {
    Node* next = nullptr;
    int value = 0;
};

Node* AsNode(void* pointer) { return static_cast<Node*>(pointer); }

}  // namespace

TEST(LockFreeStack, CreateGivesAnEmptyHeadWithTagZero)
{
    LockFreeStack* stack = LockFreeStack::Create();
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->GetTag(), 0u);
    EXPECT_EQ(stack->Pop(), nullptr);
    LockFreeStack::Destroy(stack);
}

TEST(LockFreeStack, PopAndPopAllOfAnEmptyStackAnswerNullAndKeepTheTag)
{
    Node node;
    LockFreeStack stack;
    stack.Clear();
    stack.Push(&node);
    EXPECT_EQ(stack.Pop(), &node);
    const uint32_t tag = stack.GetTag();
    EXPECT_EQ(tag, 2u);

    // An empty stack gives nothing to exchange, so neither call counts as a change and the tag
    // stays at 2 (one push, one pop).
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.GetTag(), tag);
    EXPECT_EQ(stack.PopAll(), nullptr);
    EXPECT_EQ(stack.GetTag(), tag);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(LockFreeStack, PushesAndPopsInLastInFirstOutOrderMovingTheTagOnEachTime)
{
    Node nodes[3];
    LockFreeStack stack;
    stack.Clear();
    for (Node& node : nodes)
        stack.Push(&node);
    EXPECT_EQ(stack.GetTag(), 3u);
    EXPECT_EQ(stack.Pop(), &nodes[2]);
    EXPECT_EQ(stack.Pop(), &nodes[1]);
    EXPECT_EQ(stack.Pop(), &nodes[0]);
    EXPECT_EQ(stack.GetTag(), 6u);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(LockFreeStack, PushChainPutsTheWholeChainInFrontInOneChange)
{
    Node below, first, middle, last;
    first.next = &middle;
    middle.next = &last;
    LockFreeStack stack;
    stack.Clear();
    stack.Push(&below);
    stack.PushChain(&first, &last);
    // One for `below` and one for the whole chain; pushing the three nodes singly would have given
    // 4.
    EXPECT_EQ(stack.GetTag(), 2u);
    EXPECT_EQ(last.next, &below);

    // PopAll detaches the nodes still linked to each other, so the caller can walk them from the
    // former top down to the null after `below`.
    Node* chain = AsNode(stack.PopAll());
    EXPECT_EQ(stack.GetTag(), 3u);
    EXPECT_TRUE(stack.IsEmpty());
    std::vector<Node*> order;
    for (Node* node = chain; node != nullptr; node = node->next)
        order.push_back(node);
    EXPECT_EQ(order, (std::vector<Node*>{&first, &middle, &last, &below}));
}

// Stack A -> B -> C. A popper reads top A and its next B; before its exchange, another
// thread pops A and B and pushes A back (A -> C). An exchange that compared the pointer only
// would succeed and make B, now owned elsewhere, the top. The tag makes it fail; the retry
// reads A -> C and takes A, leaving C.
TEST(LockFreeStack, AnExchangeAfterAnotherThreadPoppedAndPushedBackTheTopFailsAndRetries)
{
    Node a, b, c;
    LockFreeStack stack;
    stack.Clear();
    stack.Push(&c);
    stack.Push(&b);
    stack.Push(&a);

    // `go` and `done` pass control to the other thread and back, so its three calls fall exactly
    // between the first read of the top and the first exchange.
    struct Interleaving {
        LockFreeStack* stack;
        Semaphore go;
        Semaphore done;
        void* poppedFirst = nullptr;
        void* poppedSecond = nullptr;
    } interleaving{&stack};

    Thread other;
    other.Run(
        [](void* data) -> void* {
            auto& state = *static_cast<Interleaving*>(data);
            WaitForEventAlertable(state.go);
            state.poppedFirst = state.stack->Pop();
            state.poppedSecond = state.stack->Pop();
            state.stack->Push(state.poppedFirst);
            state.done.Release();
            return nullptr;
        },
        &interleaving, 0, 0);

    int attempts = 0;
    // The callback runs in each attempt between the read and the exchange. The first attempt reads
    // top A with tag 3; the other thread's two pops and one push leave A on top but with tag 6, so
    // the exchange fails. Only the first attempt hands over: `done` is released once, and a second
    // wait would never end.
    void* popped = stack.PopInterleaved([&] {
        if (++attempts == 1) {
            interleaving.go.Release();
            WaitForEventAlertable(interleaving.done);
        }
    });
    other.WaitForExit(false);

    EXPECT_EQ(interleaving.poppedFirst, &a);
    EXPECT_EQ(interleaving.poppedSecond, &b);
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(popped, &a);
    EXPECT_EQ(stack.Pop(), &c);
    EXPECT_EQ(stack.Pop(), nullptr);
}

TEST(LockFreeStack, ConcurrentPushersAndPoppersNeverLoseOrDuplicateANode)
{
    constexpr int ThreadCount = 4;
    constexpr int NodesPerThread = 64;
    constexpr int Rounds = 200;
    std::vector<Node> nodes(ThreadCount * NodesPerThread);
    LockFreeStack stack;
    stack.Clear();

    struct Worker {
        LockFreeStack* stack;
        Node* own;
        Thread thread;
    };
    // Sized once and never grown, because each thread keeps a pointer to its Worker and a
    // reallocation would move it.
    std::vector<Worker> workers(ThreadCount);
    for (int index = 0; index < ThreadCount; ++index) {
        workers[index].stack = &stack;
        workers[index].own = &nodes[index * NodesPerThread];
    }
    // Each thread pushes its nodes, then pops as many as it can (any thread's) and pushes
    // them back, round after round.
    for (Worker& worker : workers) {
        worker.thread.Run(
            [](void* data) -> void* {
                auto& self = *static_cast<Worker*>(data);
                for (int index = 0; index < NodesPerThread; ++index)
                    self.stack->Push(&self.own[index]);
                for (int round = 0; round < Rounds; ++round) {
                    void* taken[NodesPerThread];
                    int count = 0;
                    // The count is tested first, so a full `taken` stops the loop before another
                    // node is popped that would have no slot.
                    while (count < NodesPerThread && (taken[count] = self.stack->Pop()) != nullptr)
                        ++count;
                    for (int index = 0; index < count; ++index)
                        self.stack->Push(taken[index]);
                }
                return nullptr;
            },
            &worker, 0, 0);
    }
    for (Worker& worker : workers)
        worker.thread.WaitForExit(false);

    // From here `value` counts visits: 0 at the end means the node was lost, 2 that it was linked
    // in twice.
    for (Node& node : nodes)
        node.value = 0;
    int found = 0;
    for (Node* node = AsNode(stack.PopAll()); node != nullptr; node = node->next) {
        ++node->value;
        ++found;
        // A node linked twice can close the chain into a loop; the walk then stops at the 257th
        // step instead of running forever.
        ASSERT_LE(found, ThreadCount * NodesPerThread) << "the chain has a cycle";
    }
    EXPECT_EQ(found, ThreadCount * NodesPerThread);
    for (const Node& node : nodes)
        EXPECT_EQ(node.value, 1);
}
