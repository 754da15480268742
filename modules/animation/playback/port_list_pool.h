#pragma once
// PortListPool: the pooled blocks that hold a playback node's input slots and output ports.
// A block of size class k (0..4) is made with both lists reserved for 4 << k elements, so
// building and rebuilding graphs seldom allocates; a node that outgrows its block moves to one
// of the next class, and class 4 doubles its lists in place.
//
// Threads: Take and Return run on any thread (nodes may be built inside evaluation jobs); the
// counts are atomic and the free lists lock-free. Prefill runs on the main thread at the start
// of every frame, outside evaluation. Blocks are freed only by ReleaseAll at teardown, so a
// block on a free list stays readable while other threads pop it.

#include <atomic>
#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/threads/lock_free_stack.h"

class PlaybackNode;

// An input slot: the node that feeds it (null when empty, or GraphOutputMarker) and its weight.
struct PlaybackInputSlot {
    float weight;
    PlaybackNode* node;
};

// An output port: a word written as 0.0 and never read, and its consumer (null, a node or
// GraphOutputMarker).
struct PlaybackOutputPort {
    float unused;
    PlaybackNode* consumer;
};

struct PortListBlock {
    PortListBlock* next = nullptr;  // stack link of the free list
    DynamicArray<PlaybackInputSlot> inputs{Label68};
    DynamicArray<PlaybackOutputPort> outputs{Label68};
    int32_t sizeClass = 0;
};

class PortListPool {
public:
    static constexpr int32_t ClassCount = 5;
    static constexpr uint32_t ClassCapacity(int32_t sizeClass) { return 4u << sizeClass; }

    // Zero counts, empty free lists, growth factor 1.0, grew flag clear.
    void Init();
    // Frees every block on the free lists; blocks still held by nodes are the nodes'.
    void ReleaseAll();

    // A block of the class with both lists empty: from the free list, or a new one (which sets
    // the grew flag).
    PortListBlock* Take(int32_t sizeClass);
    // Back on its class's free list.
    void Return(PortListBlock* block);
    // The block that holds the same lists with room to grow: the next class's (the old block
    // goes back to its free list), or for the last class the same block with both capacities
    // doubled.
    PortListBlock* Grow(PortListBlock* block);
    // Once a frame: when a class ran dry since the last call, every class with blocks and an
    // empty free list gets truncate(created × growth factor) new free blocks.
    void Prefill();

    void SetGrowthFactor(float factor) { growthFactor = factor; }
    int32_t GetCreated(int32_t sizeClass) const { return created[sizeClass].load(std::memory_order_relaxed); }
    int32_t GetInUse(int32_t sizeClass) const { return inUse[sizeClass].load(std::memory_order_relaxed); }
    bool IsFreeListEmpty(int32_t sizeClass) const { return freeLists[sizeClass].IsEmpty(); }

private:
    PortListBlock* CreateBlock(int32_t sizeClass);

    float growthFactor = 1.0f;
    std::atomic<int32_t> grew{0};
    std::atomic<int32_t> created[ClassCount] = {};
    std::atomic<int32_t> inUse[ClassCount] = {};
    LockFreeStack freeLists[ClassCount];
};
