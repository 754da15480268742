/*
 * Divides one stretch of memory into adjacent blocks and finds free ones by size class through two
 * levels of bitmaps. Allocate takes a block from a list, trims what is not needed and files the
 * rest; Free merges the block with its free neighbours and files the result. A block's size leads
 * to the next header and previousPhysical leads back, so each split or merge must also repair the
 * back link of the block that follows. Between calls no two free blocks are adjacent, and the
 * merging code relies on that.
 */
#include "core/memory/tlsf_pool.h"

#include <cstring>
#include <new>

// The structure is larger than the real header, because the two links overlap the payload. Address
// arithmetic must use HeaderSize, not sizeof, and the links are overwritten by the user's data
// once the block is handed out.
struct TlsfPool::BlockHeader {
    BlockHeader* previousPhysical;  // null for the pool's first block
    uint32_t size;                  // payload bytes, a multiple of 16
    uint32_t isFree;                // 1 while in a free list
    // Valid only while free; they occupy the first 16 payload bytes.
    BlockHeader* nextFree;
    BlockHeader* previousFree;
};

namespace {
constexpr size_t HeaderSize = 16;
constexpr size_t MinimumPayload = 16;
// A leading gap split off an aligned block must hold a header and a minimal payload.
constexpr size_t MinimumGap = HeaderSize + MinimumPayload;
// Payload sizes are 32-bit and a multiple of 16.
constexpr size_t LargestPayload = 0xFFFFFFF0u;

// The alignment must be a power of two for the mask to work: 37 aligned to 16 is 52 with the low
// four bits cleared, which is 48.
size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
// Both bit scans need a non-zero argument, since the builtins are undefined for 0.
uint32_t HighestBit(size_t value) { return 63u - static_cast<uint32_t>(__builtin_clzll(value)); }
uint32_t LowestBit(uint32_t value) { return static_cast<uint32_t>(__builtin_ctz(value)); }

// 0 for a size that no pool can hold.
size_t AdjustedPayload(size_t size)
{
    // Tested before rounding, so AlignUp cannot wrap around for sizes near the top of size_t.
    if (size > LargestPayload)
        return 0;
    // Size 0 rounds to 0 and is then raised to 16, which keeps the answer 0 free to mean failure.
    const size_t adjusted = AlignUp(size, TlsfPool::Alignment);
    return adjusted < MinimumPayload ? MinimumPayload : adjusted;
}
}  // namespace

// ---------------------------------------------------------------------------------------
// Block navigation and size classes

TlsfPool::BlockHeader* TlsfPool::HeaderOf(const void* payload)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(payload)) - HeaderSize);
}

void* TlsfPool::PayloadOf(BlockHeader* block) { return reinterpret_cast<char*>(block) + HeaderSize; }

// Must not be used to step beyond the end marker: its size is 0, so the result would lie past the
// pool.
TlsfPool::BlockHeader* TlsfPool::NextPhysical(const BlockHeader* block)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(reinterpret_cast<const char*>(block)) + HeaderSize +
                                          block->size);
}

void TlsfPool::ClassOf(size_t size, uint32_t& firstLevel, uint32_t& secondLevel)
{
    if (size < SmallBlockLimit) {
        firstLevel = 0;
        secondLevel = static_cast<uint32_t>(size / (SmallBlockLimit / StepCount));
        return;
    }
    const uint32_t highest = HighestBit(size);
    // The shift keeps the leading one bit and the five bits after it; the XOR removes the leading
    // bit and leaves a step from 0 to 31. For 1104 the highest bit is 10, 1104 >> 5 is 34, the
    // step is 2 and the first level is 10 - 8 = 2.
    secondLevel = static_cast<uint32_t>(size >> (highest - StepsPerPowerOfTwoLog2)) ^ StepCount;
    firstLevel = highest - (FirstLevelShift - 1);
}

// ---------------------------------------------------------------------------------------
// Free lists

void TlsfPool::InsertFree(BlockHeader* block)
{
    // The size must be final before this call, as it selects the list. The block goes to the
    // front, so the one freed last is reused first within its class.
    uint32_t firstLevel, secondLevel;
    ClassOf(block->size, firstLevel, secondLevel);
    BlockHeader*& head = freeLists[firstLevel][secondLevel];
    block->isFree = 1;
    block->previousFree = nullptr;
    block->nextFree = head;
    if (head != nullptr)
        head->previousFree = block;
    head = block;
    firstLevelBitmap |= 1u << firstLevel;
    secondLevelBitmaps[firstLevel] |= 1u << secondLevel;
}

// The list is found again from the block's size, so a listed block must be removed before its size
// changes. Otherwise the wrong head and bitmap bits would be updated.
void TlsfPool::RemoveFree(BlockHeader* block)
{
    uint32_t firstLevel, secondLevel;
    ClassOf(block->size, firstLevel, secondLevel);
    if (block->previousFree != nullptr)
        block->previousFree->nextFree = block->nextFree;
    else
        freeLists[firstLevel][secondLevel] = block->nextFree;
    if (block->nextFree != nullptr)
        block->nextFree->previousFree = block->previousFree;
    // TakeSuitable reads a set bit as a non-empty list, so the bits must be cleared as soon as the
    // last block leaves.
    if (freeLists[firstLevel][secondLevel] == nullptr) {
        secondLevelBitmaps[firstLevel] &= ~(1u << secondLevel);
        if (secondLevelBitmaps[firstLevel] == 0)
            firstLevelBitmap &= ~(1u << firstLevel);
    }
    block->isFree = 0;
}

TlsfPool::BlockHeader* TlsfPool::TakeSuitable(size_t size)
{
    // Round up to the next step so that every block of the class found is large enough.
    if (size >= SmallBlockLimit) {
        // For 1040 the step is 32, so the search starts from 1071, whose class begins at 1056. A
        // free block of exactly 1040 bytes is filed one class lower and is not considered; that is
        // the price of not searching inside a list.
        size += (size_t(1) << (HighestBit(size) - StepsPerPowerOfTwoLog2)) - 1;
        // A size past the 32-bit range would give a first level beyond the end of the tables.
        if (size > LargestPayload)
            return nullptr;
    }
    uint32_t firstLevel, secondLevel;
    ClassOf(size, firstLevel, secondLevel);
    // Looks first for this step or a larger one in the same power of two. If there is none, any
    // block of a higher first level is large enough, so the lowest set bits give the closest
    // class.
    uint32_t secondMap = secondLevelBitmaps[firstLevel] & (~0u << secondLevel);
    if (secondMap == 0) {
        const uint32_t firstMap = firstLevel + 1 < 32 ? firstLevelBitmap & (~0u << (firstLevel + 1)) : 0;
        if (firstMap == 0)
            return nullptr;
        firstLevel = LowestBit(firstMap);
        secondMap = secondLevelBitmaps[firstLevel];
    }
    BlockHeader* block = freeLists[firstLevel][LowestBit(secondMap)];
    RemoveFree(block);
    return block;
}

// ---------------------------------------------------------------------------------------
// Splitting and merging

void TlsfPool::TrimTail(BlockHeader* block, size_t size)
{
    // Expects size to be a multiple of 16 and no larger than the block's payload.
    BlockHeader* next = NextPhysical(block);
    if (next->isFree != 0) {
        // The cut-off bytes join the free block after: move its header down.
        const size_t cut = block->size - size;
        if (cut == 0)
            return;
        // The next block must leave its list and its size must be saved before the new header is
        // written, because the moved header and links can overlap the old ones. No header is
        // gained or lost: cutting 64 bytes in front of a free block of 192 gives one of 256.
        RemoveFree(next);
        const size_t nextSize = next->size;
        block->size = static_cast<uint32_t>(size);
        BlockHeader* rest = NextPhysical(block);
        rest->previousPhysical = block;
        rest->size = static_cast<uint32_t>(nextSize + cut);
        NextPhysical(rest)->previousPhysical = rest;
        InsertFree(rest);
        return;
    }
    // A smaller remainder cannot form a block and stays with this one. A request for 96 bytes
    // served from a block of 112 keeps all 112, and BlockSize reports that.
    if (block->size - size < HeaderSize + MinimumPayload)
        return;
    // The new header is paid for out of the remainder: trimming 256 to 96 leaves a free payload of
    // 144.
    const size_t restSize = block->size - size - HeaderSize;
    block->size = static_cast<uint32_t>(size);
    BlockHeader* rest = NextPhysical(block);
    rest->previousPhysical = block;
    rest->size = static_cast<uint32_t>(restSize);
    next->previousPhysical = rest;
    InsertFree(rest);
}

// The gap is measured from the old payload to the new one, so it includes the new block's header.
// With a gap of 48 in a block of 1024, the leading piece keeps a payload of 32 and the aligned
// block gets 976. The gap must be at least MinimumGap.
TlsfPool::BlockHeader* TlsfPool::TrimHead(BlockHeader* block, size_t gap)
{
    const size_t total = block->size;
    block->size = static_cast<uint32_t>(gap - HeaderSize);
    BlockHeader* aligned = NextPhysical(block);
    aligned->previousPhysical = block;
    aligned->size = static_cast<uint32_t>(total - gap);
    aligned->isFree = 0;
    NextPhysical(aligned)->previousPhysical = aligned;
    // No merge is needed: the block was free until just now, so the block before it is in use, and
    // the one after it is the aligned block being handed out.
    InsertFree(block);
    return aligned;
}

void TlsfPool::Release(BlockHeader* block)
{
    // One look to each side is enough because free blocks are never adjacent. The first block has
    // no predecessor and the end marker is never free, so merging cannot leave the pool.
    BlockHeader* previous = block->previousPhysical;
    if (previous != nullptr && previous->isFree != 0) {
        RemoveFree(previous);
        // The absorbed header becomes payload too: 64 and 32 bytes merge into 64 + 16 + 32 = 112.
        previous->size = static_cast<uint32_t>(previous->size + HeaderSize + block->size);
        block = previous;
        NextPhysical(block)->previousPhysical = block;
    }
    BlockHeader* next = NextPhysical(block);
    if (next->isFree != 0) {
        RemoveFree(next);
        block->size = static_cast<uint32_t>(block->size + HeaderSize + next->size);
        NextPhysical(block)->previousPhysical = block;
    }
    InsertFree(block);
}

// ---------------------------------------------------------------------------------------
// Operations

TlsfPool* TlsfPool::Create(void* memory, size_t size)
{
    static_assert(offsetof(BlockHeader, nextFree) == HeaderSize, "the free links start the payload");
    const uintptr_t start = AlignUp(reinterpret_cast<uintptr_t>(memory), Alignment);
    // The end is rounded down and the start up, so an unaligned block loses a few bytes at each
    // side.
    const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + size) & ~uintptr_t(Alignment - 1);
    const uintptr_t firstHeader = AlignUp(start + sizeof(TlsfPool), Alignment);
    // The first block's header, a minimal payload and the end marker's header.
    if (end < firstHeader || end - firstHeader < 2 * HeaderSize + MinimumPayload)
        return nullptr;
    const size_t payload = end - firstHeader - 2 * HeaderSize;
    if (payload > LargestPayload)
        return nullptr;

    TlsfPool* pool = new (reinterpret_cast<void*>(start)) TlsfPool();
    BlockHeader* first = reinterpret_cast<BlockHeader*>(firstHeader);
    first->previousPhysical = nullptr;
    first->size = static_cast<uint32_t>(payload);
    // Works only once the first block's size is set; the result is then exactly the last 16 bytes
    // of the pool.
    BlockHeader* endMarker = NextPhysical(first);
    endMarker->previousPhysical = first;
    endMarker->size = 0;
    // A marker that never counts as free stops Release and TrimTail from merging past the end.
    endMarker->isFree = 0;
    pool->firstBlock = first;
    pool->endMarker = endMarker;
    pool->InsertFree(first);
    return pool;
}

void* TlsfPool::Allocate(size_t alignment, size_t size)
{
    const size_t adjusted = AdjustedPayload(size);
    if (adjusted == 0)
        return nullptr;
    if (alignment <= Alignment) {
        BlockHeader* block = TakeSuitable(adjusted);
        if (block == nullptr)
            return nullptr;
        TrimTail(block, adjusted);
        return PayloadOf(block);
    }

    // Room for the worst leading gap: up to the alignment, or one more alignment step when
    // the first aligned address leaves a gap too small to become a block.
    if (alignment > LargestPayload || adjusted > LargestPayload - alignment - MinimumGap)
        return nullptr;
    BlockHeader* block = TakeSuitable(adjusted + alignment + MinimumGap);
    if (block == nullptr)
        return nullptr;
    const uintptr_t payload = reinterpret_cast<uintptr_t>(PayloadOf(block));
    uintptr_t aligned = AlignUp(payload, alignment);
    // With alignment 64 and a payload at 1072, the first aligned address is 1088, a gap of only
    // 16. The next try is 1104 rounded up to 1152, a gap of 80. For 112 bytes the search asked for
    // 112 + 64 + 32 = 208, so 128 remain, which is enough.
    if (aligned != payload && aligned - payload < MinimumGap)
        aligned = AlignUp(payload + MinimumGap, alignment);
    if (aligned != payload)
        block = TrimHead(block, aligned - payload);
    TrimTail(block, adjusted);
    return PayloadOf(block);
}

void TlsfPool::Free(void* pointer)
{
    if (pointer != nullptr)
        Release(HeaderOf(pointer));
}

void* TlsfPool::Reallocate(void* pointer, size_t alignment, size_t size)
{
    if (pointer == nullptr)
        return Allocate(alignment, size);
    if (size == 0) {
        Free(pointer);
        return nullptr;
    }
    const size_t adjusted = AdjustedPayload(size);
    if (adjusted == 0)
        return nullptr;
    BlockHeader* block = HeaderOf(pointer);
    const bool alignedHere = reinterpret_cast<uintptr_t>(pointer) % (alignment < Alignment ? Alignment : alignment) == 0;
    if (alignedHere) {
        BlockHeader* next = NextPhysical(block);
        // Absorbing the next block also gains its header: 64 bytes followed by a free 48 can grow
        // to 128.
        const size_t room = next->isFree != 0 ? block->size + HeaderSize + next->size : block->size;
        if (adjusted <= room) {
            if (adjusted > block->size) {
                // The neighbour is taken whole and TrimTail then gives back what is left over. It
                // must leave its list first, while its size still names its class.
                RemoveFree(next);
                block->size = static_cast<uint32_t>(room);
                NextPhysical(block)->previousPhysical = block;
            }
            TrimTail(block, adjusted);
            return pointer;
        }
    }
    // The old block is freed only after the copy, so a failed allocation leaves its contents
    // untouched.
    void* moved = Allocate(alignment, size);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, pointer, block->size < size ? block->size : size);
    Free(pointer);
    return moved;
}

size_t TlsfPool::BlockSize(const void* pointer) { return HeaderOf(pointer)->size; }

// ---------------------------------------------------------------------------------------
// Consistency check and walk

bool TlsfPool::Check() const
{
    size_t freeInChain = 0;
    const BlockHeader* previous = nullptr;
    for (const BlockHeader* block = firstBlock;; block = NextPhysical(block)) {
        // The position is compared first, so a damaged size that jumps past the end is caught
        // before that address is read as a header.
        if (block > endMarker || block->previousPhysical != previous || block->size % Alignment != 0)
            return false;
        if (block == endMarker)
            break;
        if (block->isFree != 0) {
            if (previous != nullptr && previous->isFree != 0)
                return false;  // two neighbours left unmerged
            ++freeInChain;
        }
        previous = block;
    }

    size_t freeInLists = 0;
    for (uint32_t firstLevel = 0; firstLevel < FirstLevelCount; ++firstLevel) {
        const bool firstBit = (firstLevelBitmap & (1u << firstLevel)) != 0;
        if (firstBit != (secondLevelBitmaps[firstLevel] != 0))
            return false;
        for (uint32_t secondLevel = 0; secondLevel < StepCount; ++secondLevel) {
            const BlockHeader* head = freeLists[firstLevel][secondLevel];
            if (((secondLevelBitmaps[firstLevel] >> secondLevel) & 1u) != (head != nullptr ? 1u : 0u))
                return false;
            const BlockHeader* previousFree = nullptr;
            for (const BlockHeader* block = head; block != nullptr; block = block->nextFree) {
                uint32_t blockFirst, blockSecond;
                ClassOf(block->size, blockFirst, blockSecond);
                // The size must still name the list the block is in; this catches a size that
                // changed while the block was filed.
                if (block->isFree == 0 || block->previousFree != previousFree || blockFirst != firstLevel ||
                    blockSecond != secondLevel)
                    return false;
                previousFree = block;
                ++freeInLists;
            }
        }
    }
    // Listed blocks have all been checked for the free flag, so a difference in the counts
    // reveals, for instance, a free block that is in no list.
    return freeInChain == freeInLists;
}

void TlsfPool::Walk(BlockVisitor visitor, void* context) const
{
    // The step reads the block's size after the visitor returns, so a visitor must not allocate,
    // free or resize blocks of this pool.
    for (BlockHeader* block = firstBlock; block != endMarker; block = NextPhysical(block))
        visitor(PayloadOf(block), block->size, block->isFree == 0, context);
}
