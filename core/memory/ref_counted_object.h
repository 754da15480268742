#pragma once
// RefCountedObject: the header of blocks shared by several holders on several threads (texture
// pixel blocks, the line blocks of line renderers, the mesh blocks to come).
//
// Contract: a block starts with one reference, held by its creator. Every further holder calls
// Retain and later Release, on any thread; the release that takes the count to 0 runs the
// virtual destructor and frees the block with the label it was made under. Counts change
// atomically. A writer never writes a block another holder sees: it first calls
// UnshareRefCounted and stores the block it answers, so a reader in flight keeps the copy it
// referenced. Unsharing and writing belong to the owner's thread.

#include <atomic>
#include <cstdint>
#include <new>

#include "core/memory/memory_manager.h"

class RefCountedObject {
public:
    // Blocks are aligned to 16 bytes: their contents are read four lanes wide.
    static constexpr uint32_t BlockAlignment = 16;

    explicit RefCountedObject(MemoryLabel blockLabel) : label(blockLabel) {}
    // A copy starts with a count of its own and the source's label.
    RefCountedObject(const RefCountedObject& other) : label(other.label) {}
    RefCountedObject& operator=(const RefCountedObject&) = delete;

    int32_t RefCount() const { return refCount.load(std::memory_order_acquire); }
    MemoryLabel Label() const { return label; }
    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Takes count (at least 1) references at once, with one atomic change: as count calls of
    // Retain, for a holder taking many references to one block.
    void RetainReferences(int32_t count) { refCount.fetch_add(count, std::memory_order_relaxed); }
    // Drops one reference; the last one destroys the block and frees it with its label.
    void Release() { ReleaseReferences(1); }
    // Drops count (at least 1) references of the caller's at once, with one atomic change: as
    // count calls of Release, for a holder of many references to one block.
    void ReleaseReferences(int32_t count)
    {
        if (refCount.fetch_sub(count, std::memory_order_acq_rel) != count)
            return;
        const MemoryLabel blockLabel = label;
        void* storage = this;
        this->~RefCountedObject();
        MemFree(storage, blockLabel);
    }

protected:
    virtual ~RefCountedObject() = default;

private:
    std::atomic<int32_t> refCount{1};
    MemoryLabel label;
};

// A new block of Block under the label, constructed from the arguments after the label (the
// block's constructor takes the label first); null when memory runs out (the memory manager
// reports it).
template <class Block, class... Args>
Block* CreateRefCounted(MemoryLabel label, Args&&... args)
{
    static_assert(alignof(Block) <= RefCountedObject::BlockAlignment);
    void* storage = MemAlloc(sizeof(Block), RefCountedObject::BlockAlignment, label, 0);
    if (storage == nullptr)
        return nullptr;
    return new (storage) Block(label, static_cast<Args&&>(args)...);
}

// Release that accepts null.
inline void ReleaseRefCounted(RefCountedObject* block)
{
    if (block != nullptr)
        block->Release();
}

// The one copy-on-write rule: a block held once is answered as it is; otherwise a copy (same
// class through its copy constructor, under the old block's label, count 1) replaces it, one
// reference of the old block is dropped, and the copy is answered for the caller to store.
// When the copy cannot be made the old block is answered and keeps its reference.
template <class Block>
Block* UnshareRefCounted(Block* block)
{
    if (block == nullptr || block->RefCount() == 1)
        return block;
    void* storage = MemAlloc(sizeof(Block), RefCountedObject::BlockAlignment, block->Label(), 0);
    if (storage == nullptr)
        return block;
    Block* copy = new (storage) Block(*block);
    block->Release();
    return copy;
}
