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

#include <cstdint>

#include "core/memory/ref_counted_object.h"

class SharedLineBlock : public RefCountedObject {
public:
    explicit SharedLineBlock(MemoryLabel blockLabel) : RefCountedObject(blockLabel) {}
    SharedLineBlock(const SharedLineBlock& other) : RefCountedObject(other) {}
    SharedLineBlock& operator=(const SharedLineBlock&) = delete;

protected:
    ~SharedLineBlock() override = default;
};

// A new block of Block under the label, constructed from the arguments after the label;
// null when memory runs out (the memory manager reports it).
template <class Block, class... Args>
Block* CreateLineBlock(MemoryLabel label, Args&&... args)
{
    return CreateRefCounted<Block>(label, static_cast<Args&&>(args)...);
}

// Drops one reference; the last one destroys the block and frees it with its label. Null is
// ignored.
template <class Block>
void ReleaseLineBlock(Block* block)
{
    ReleaseRefCounted(block);
}

// The copy-on-write rule of RefCountedObject (UnshareRefCounted).
template <class Block>
Block* UnshareLineBlock(Block* block)
{
    return UnshareRefCounted(block);
}
