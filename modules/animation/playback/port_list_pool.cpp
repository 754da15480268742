/*
 * Recycles port list blocks through one free list per size class and counts, for each class, the
 * blocks created and in use. Take pops a block or creates one, Grow trades a full block for a
 * larger one through Take and Return. A block created by Take raises the grew flag, and the next
 * Prefill answers it by stocking the empty free lists. Init puts growthFactor back to 1.0, so
 * another factor has to be set after it.
 */
#include "modules/animation/playback/port_list_pool.h"

#include "core/memory/labelled_new.h"
#include "modules/animation/playback/playback_labels.h"

void PortListPool::Init()
{
    for (int32_t k = 0; k < ClassCount; ++k) {
        created[k].store(0, std::memory_order_relaxed);
        inUse[k].store(0, std::memory_order_relaxed);
        freeLists[k].Clear();
    }
    growthFactor = 1.0f;
    grew.store(0, std::memory_order_relaxed);
}

void PortListPool::ReleaseAll()
{
    for (int32_t k = 0; k < ClassCount; ++k) {
        while (void* node = freeLists[k].Pop()) {
            DeleteLabelled(static_cast<PortListBlock*>(node), PlaybackLabels::Records);
            created[k].fetch_sub(1, std::memory_order_relaxed);
        }
    }
}

PortListBlock* PortListPool::CreateBlock(int32_t sizeClass)
{
    PortListBlock* block = NewLabelled<PortListBlock>(PlaybackLabels::Records);
    block->inputs.Reserve(ClassCapacity(sizeClass));
    block->outputs.Reserve(ClassCapacity(sizeClass));
    block->sizeClass = sizeClass;
    created[sizeClass].fetch_add(1, std::memory_order_relaxed);
    // A new block counts as in use from the start: Take hands it straight out, and Prefill passes
    // it to Return, which takes the count off again.
    inUse[sizeClass].fetch_add(1, std::memory_order_relaxed);
    return block;
}

PortListBlock* PortListPool::Take(int32_t sizeClass)
{
    PortListBlock* block = static_cast<PortListBlock*>(freeLists[sizeClass].Pop());
    if (block != nullptr) {
        inUse[sizeClass].fetch_add(1, std::memory_order_relaxed);
    } else {
        block = CreateBlock(sizeClass);
        grew.exchange(1, std::memory_order_relaxed);
    }
    // A popped block still has the sizes its last user left.
    block->inputs.Resize(0);
    block->outputs.Resize(0);
    return block;
}

void PortListPool::Return(PortListBlock* block)
{
    inUse[block->sizeClass].fetch_sub(1, std::memory_order_relaxed);
    freeLists[block->sizeClass].Push(block);
}

PortListBlock* PortListPool::Grow(PortListBlock* block)
{
    const int32_t next = block->sizeClass + 1;
    if (next >= ClassCount) {
        block->inputs.Reserve(block->inputs.Capacity() * 2);
        block->outputs.Reserve(block->outputs.Capacity() * 2);
        return block;
    }
    PortListBlock* larger = Take(next);
    larger->inputs.Resize(block->inputs.Size());
    for (uint32_t i = 0; i < block->inputs.Size(); ++i)
        larger->inputs[i] = block->inputs[i];
    larger->outputs.Resize(block->outputs.Size());
    for (uint32_t i = 0; i < block->outputs.Size(); ++i)
        larger->outputs[i] = block->outputs[i];
    // Given back only after both copies, since another thread may take it from the free list at
    // once and empty its lists.
    Return(block);
    return larger;
}

void PortListPool::Prefill()
{
    if (grew.load(std::memory_order_relaxed) == 0)
        return;
    for (int32_t k = 0; k < ClassCount; ++k) {
        const int32_t count = GetCreated(k);
        if (count <= 0 || !freeLists[k].IsEmpty())
            continue;
        // With 5 blocks created and a factor of 1.5 this makes 7. The count is read before the
        // loop, so the new blocks do not lengthen it.
        const int32_t extra = static_cast<int32_t>(static_cast<float>(count) * growthFactor);
        for (int32_t i = 0; i < extra; ++i)
            Return(CreateBlock(k));
    }
    grew.store(0, std::memory_order_relaxed);
}
