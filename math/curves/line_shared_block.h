#pragma once
// SharedLineBlock: the reference-counted, copy-on-write base of the blocks that line-style
// renderers share with their build jobs (LineParameters, LinePositions).
//
// Contract: a block starts with one reference, held by its creator. Render jobs add one
// reference each for the duration of a build and drop it on any thread; the last release
// destroys the block and frees it with its own label. A writer never writes a block another
// holder sees: it first calls UnshareLineBlock and stores the block it answers, so a build
// in flight keeps reading the copy it referenced. Reference counts change atomically;
// unsharing and writing belong to the owner's thread (the main thread).

#include <atomic>
#include <cstdint>
#include <new>

#include "core/memory/memory_manager.h"

class SharedLineBlock {
public:
    // Blocks are aligned to 16 bytes: their curves and arrays are read four lanes wide.
    static constexpr uint32_t BlockAlignment = 16;

    explicit SharedLineBlock(MemoryLabel blockLabel) : label(blockLabel) {}
    // A copy starts with a count of its own and the source's label.
    SharedLineBlock(const SharedLineBlock& other) : label(other.label) {}
    SharedLineBlock& operator=(const SharedLineBlock&) = delete;

    int32_t RefCount() const { return refCount.load(std::memory_order_acquire); }
    MemoryLabel Label() const { return label; }
    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }

protected:
    ~SharedLineBlock() = default;

private:
    template <class Block>
    friend void ReleaseLineBlock(Block* block);

    std::atomic<int32_t> refCount{1};
    MemoryLabel label;
};

// A new block of Block under the label, constructed from the arguments after the label;
// null when memory runs out (the memory manager reports it).
template <class Block, class... Args>
Block* CreateLineBlock(MemoryLabel label, Args&&... args)
{
    void* storage = MemAlloc(sizeof(Block), SharedLineBlock::BlockAlignment, label, 0);
    if (storage == nullptr)
        return nullptr;
    return new (storage) Block(label, static_cast<Args&&>(args)...);
}

// Drops one reference; the last one destroys the block and frees it with its label. Null is
// ignored.
template <class Block>
void ReleaseLineBlock(Block* block)
{
    if (block == nullptr)
        return;
    if (block->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemoryLabel label = block->label;
    block->~Block();
    MemFree(block, label);
}

// The one copy-on-write rule of the line blocks: a block held once is answered as it is;
// otherwise a copy (same class, the old block's label, count 1) replaces it, one reference
// of the old block is dropped, and the copy is answered for the caller to store. When the
// copy cannot be made the old block is answered and keeps its reference.
template <class Block>
Block* UnshareLineBlock(Block* block)
{
    if (block == nullptr || block->RefCount() == 1)
        return block;
    void* storage = MemAlloc(sizeof(Block), SharedLineBlock::BlockAlignment, block->Label(), 0);
    if (storage == nullptr)
        return block;
    Block* copy = new (storage) Block(*block);
    ReleaseLineBlock(block);
    return copy;
}
