#include "core/threads/lock_free_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/threads/thread.h"

namespace {

LockFreeQueueNode NodeWithPayload(uintptr_t first, uintptr_t second, uintptr_t third)
{
    return LockFreeQueueNode{nullptr,
                             {reinterpret_cast<void*>(first), reinterpret_cast<void*>(second),
                              reinterpret_cast<void*>(third)}};
}

uintptr_t Word(const LockFreeQueueNode* node, int index) { return reinterpret_cast<uintptr_t>(node->payload[index]); }

}  // namespace

TEST(LockFreeQueue, AQueueHoldingOnlyItsDummyPopsNull)
{
    LockFreeQueue* queue = LockFreeQueue::Create();
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->Pop(), nullptr);
    EXPECT_EQ(queue->Pop(), nullptr);
    LockFreeQueue::Destroy(queue);
}

// The pop hands back the old dummy carrying the pushed node's payload; the pushed node
// stays behind as the new dummy.
TEST(LockFreeQueue, APopHandsBackTheDummyCarryingThePayloadAndKeepsThePushedNode)
{
    LockFreeQueueNode dummy{};
    LockFreeQueueNode pushed = NodeWithPayload(11, 12, 13);
    LockFreeQueue queue;
    queue.Init(&dummy);

    queue.Push(&pushed);
    EXPECT_FALSE(queue.IsEmpty());
    LockFreeQueueNode* popped = queue.Pop();
    ASSERT_EQ(popped, &dummy);
    EXPECT_EQ(Word(popped, 0), 11u);
    EXPECT_EQ(Word(popped, 1), 12u);
    EXPECT_EQ(Word(popped, 2), 13u);

    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.Pop(), nullptr);

    // One node is left, and it is the pushed one: the next pop hands it back.
    LockFreeQueueNode another = NodeWithPayload(21, 22, 23);
    queue.Push(&another);
    popped = queue.Pop();
    EXPECT_EQ(popped, &pushed);
    EXPECT_EQ(Word(popped, 0), 21u);
}

TEST(LockFreeQueue, PushChainAppendsInOrderBehindEarlierNodes)
{
    LockFreeQueue* queue = LockFreeQueue::Create();
    std::vector<LockFreeQueueNode> nodes;
    for (uintptr_t value = 1; value <= 4; ++value)
        nodes.push_back(NodeWithPayload(value, 0, 0));
    queue->Push(&nodes[0]);
    nodes[1].next = &nodes[2];
    nodes[2].next = &nodes[3];
    nodes[3].next = &nodes[0];  // cleared by the push: the last node ends the queue
    queue->PushChain(&nodes[1], &nodes[3]);

    std::vector<LockFreeQueueNode*> handedBack;
    for (uintptr_t expected = 1; expected <= 4; ++expected) {
        LockFreeQueueNode* node = queue->Pop();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(Word(node, 0), expected);
        handedBack.push_back(node);
    }
    EXPECT_EQ(queue->Pop(), nullptr);
    // The queue's own dummy came back first and the last pushed node is the dummy now.
    // Destroy frees the dummy it holds, so the queue is put back onto its own first.
    EXPECT_EQ(handedBack[1], &nodes[0]);
    queue->Init(handedBack[0]);
    LockFreeQueue::Destroy(queue);
}

// Producers push numbered nodes; consumers pop them all. Every node arrives exactly once,
// and each consumer sees each producer's numbers in increasing order.
TEST(LockFreeQueue, ConcurrentProducersAndConsumersDeliverEachPayloadOnceInOrder)
{
    constexpr int Producers = 3;
    constexpr int Consumers = 2;
    constexpr int PerProducer = 1000;
    constexpr int Total = Producers * PerProducer;

    // Nodes change hands as the queue hands back dummies, so all of them, the dummy too,
    // live in one block that outlives the queue.
    std::vector<LockFreeQueueNode> storage(Total + 1);
    LockFreeQueue queue;
    queue.Init(&storage[Total]);

    struct Producer {
        LockFreeQueue* queue;
        LockFreeQueueNode* nodes;
        uintptr_t id;
        Thread thread;
    };
    struct Consumer {
        LockFreeQueue* queue;
        std::atomic<int>* consumed;
        std::vector<uint8_t> seen = std::vector<uint8_t>(Total, 0);
        bool inOrder = true;
        Thread thread;
    };
    std::atomic<int> consumed{0};
    std::vector<Producer> producers(Producers);
    std::vector<Consumer> consumers(Consumers);
    for (int index = 0; index < Consumers; ++index) {
        consumers[index].queue = &queue;
        consumers[index].consumed = &consumed;
        consumers[index].thread.Run(
            [](void* data) -> void* {
                auto& self = *static_cast<Consumer*>(data);
                uintptr_t last[Producers] = {0, 0, 0};
                while (self.consumed->load() < Total) {
                    LockFreeQueueNode* node = self.queue->Pop();
                    if (node == nullptr)
                        continue;
                    const uintptr_t producer = Word(node, 0);
                    const uintptr_t number = Word(node, 1);
                    if (number <= last[producer])
                        self.inOrder = false;
                    last[producer] = number;
                    ++self.seen[producer * PerProducer + number - 1];
                    self.consumed->fetch_add(1);
                }
                return nullptr;
            },
            &consumers[index], 0, 0);
    }
    for (int index = 0; index < Producers; ++index) {
        producers[index].queue = &queue;
        producers[index].nodes = &storage[index * PerProducer];
        producers[index].id = uintptr_t(index);
        producers[index].thread.Run(
            [](void* data) -> void* {
                auto& self = *static_cast<Producer*>(data);
                for (uintptr_t number = 1; number <= PerProducer; ++number) {
                    self.nodes[number - 1] = NodeWithPayload(self.id, number, 0);
                    self.queue->Push(&self.nodes[number - 1]);
                }
                return nullptr;
            },
            &producers[index], 0, 0);
    }
    for (Producer& producer : producers)
        producer.thread.WaitForExit(false);
    for (Consumer& consumer : consumers)
        consumer.thread.WaitForExit(false);

    EXPECT_EQ(queue.Pop(), nullptr);
    for (int item = 0; item < Total; ++item) {
        int times = 0;
        for (const Consumer& consumer : consumers)
            times += consumer.seen[item];
        ASSERT_EQ(times, 1) << "item " << item;
    }
    for (const Consumer& consumer : consumers)
        EXPECT_TRUE(consumer.inOrder);
}
