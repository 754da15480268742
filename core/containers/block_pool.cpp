/*
 * Carves large blocks into equal elements and threads the free ones into a singly linked list
 * through their own first bytes. Allocate pops the head, adding a block when the list is empty,
 * and Free pushes onto it, so memory goes back to the memory manager only when whole blocks are
 * freed. Under AddressSanitizer a free element is poisoned beyond its link word. Pools may also be
 * registered in a shared list that DestroyAll deletes. No lock is taken here, so callers must
 * serialise their use.
 */
#include "core/containers/block_pool.h"

#include <cstring>
#include <vector>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "core/memory/stl_allocator.h"
#include "core/text/format_string.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using PoolList = std::vector<BlockPool*, StlAllocator<BlockPool*, LabelBlockPool>>;
// Created by the first registration and null again after DestroyAll.
PoolList* registeredPools = nullptr;

// Free elements stay addressable only in their link word.
void PoisonFreeElement([[maybe_unused]] void* element, [[maybe_unused]] uint32_t size)
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(element) + sizeof(void*), size - sizeof(void*));
#endif
}

void UnpoisonRegion([[maybe_unused]] void* start, [[maybe_unused]] uint32_t size)
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(start, size);
#endif
}

// Copied with memcpy because an element size that is no multiple of the pointer size leaves links
// unaligned.
void* NextOf(void* element)
{
    void* next;
    std::memcpy(&next, element, sizeof(next));
    return next;
}

void SetNext(void* element, void* next) { std::memcpy(element, &next, sizeof(next)); }

}  // namespace

// The block size is rounded up to whole units of BlockGranularity, so one byte over a unit costs a
// second unit.
BlockPool::BlockPool(uint32_t requestedElementSize, uint32_t requestedBlockSize, MemoryLabel poolLabel,
                     uint32_t blockAlignment)
    : elementSize(requestedElementSize < MinimumElementSize ? MinimumElementSize : requestedElementSize),
      blockSize((requestedBlockSize + BlockGranularity - 1) / BlockGranularity * BlockGranularity),
      elementsPerBlock(0),
      blocks(poolLabel),
      alignment(blockAlignment),
      label(poolLabel)
{
    if (blockSize == 0)
        blockSize = BlockGranularity;
    // Computed only after blockSize is final. Bytes left over at the end of a block stay unused,
    // and an element larger than the block gives 0, which AddBlock refuses.
    elementsPerBlock = blockSize / elementSize;
}

void* BlockPool::Allocate(uint32_t size)
{
    // A smaller request still takes a whole element.
    if (size > elementSize) {
        ReportAt(FormatString("BlockPool cannot hand out %u bytes: its elements hold %u", size, elementSize).c_str(),
                 ReportMode::Error);
        return nullptr;
    }
    if (freeList == nullptr && !AddBlock())
        return nullptr;
    void* element = freeList;
    // The link must be read before the caller overwrites it. The element is not cleared, so its
    // first bytes still hold the old link.
    freeList = NextOf(element);
    UnpoisonRegion(element, elementSize);
    return element;
}

void BlockPool::Free(void* element)
{
    if (element == nullptr)
        return;
    // Overwrites the start of the element's contents. The element must belong to this pool and be
    // freed once per Allocate, since a second push could close the list into a loop.
    SetNext(element, freeList);
    PoisonFreeElement(element, elementSize);
    freeList = element;
}

bool BlockPool::AddBlock()
{
    if (!canGrow || elementsPerBlock == 0)
        return false;
    void* block = MemAlloc(blockSize, alignment, label, AllocOptionAllowFailure);
    if (block == nullptr) {
        ReportAt(FormatString("BlockPool could not add a block of %u bytes", blockSize).c_str(), ReportMode::Error);
        return false;
    }
    // A block that is not recorded would never be reached by FreeAllBlocks, so it is given back at
    // once.
    if (!blocks.PushBack(block)) {
        MemFree(block, label);
        return false;
    }
    // Elements link in address order; the last one continues with the old free list.
    char* first = static_cast<char*>(block);
    // With three 16-byte elements, offset 0 links to 16, 16 to 32, and 32 to the previous list
    // head.
    for (uint32_t index = 0; index < elementsPerBlock; ++index) {
        char* element = first + size_t(index) * elementSize;
        void* next = index + 1 < elementsPerBlock ? element + elementSize : freeList;
        SetNext(element, next);
        PoisonFreeElement(element, elementSize);
    }
    freeList = first;
    return true;
}

void BlockPool::FreeAllBlocks()
{
    for (void* block : blocks) {
        // The poison is lifted first so that the memory manager can write to the block and reuse
        // it.
        UnpoisonRegion(block, blockSize);
        MemFree(block, label);
    }
    blocks.ClearAndFree();
    // The links lay inside the freed blocks, so the list must be dropped with them. Elements still
    // handed out become dangling.
    freeList = nullptr;
}

void BlockPool::RegisterForShutdown(BlockPool* pool)
{
    if (pool == nullptr)
        return;
    if (registeredPools == nullptr)
        registeredPools = NewLabelled<PoolList>(LabelBlockPool);
    if (registeredPools != nullptr)
        registeredPools->push_back(pool);
}

void BlockPool::DestroyAll()
{
    if (registeredPools == nullptr)
        return;
    // Registering hands over ownership: the pool must come from NewLabelled with this label and
    // must not be deleted elsewhere.
    for (BlockPool* pool : *registeredPools)
        DeleteLabelled(pool, LabelBlockPool);
    DeleteLabelled(registeredPools, LabelBlockPool);
    // Lets a later registration start a fresh list.
    registeredPools = nullptr;
}
