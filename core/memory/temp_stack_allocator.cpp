/*
 * Stacks blocks upwards in one piece of memory and links them downwards through their headers,
 * with top and topEnd marking where the next one goes. Allocate pushes; Deallocate pops the top or
 * marks a lower block as freed, and Pop removes marked blocks once they are uncovered. Requests
 * that do not fit and pointers that Holds rejects go to the fallback label's allocator, looked up
 * at each use. The memory is resized only while the stack is empty, because live pointers lead
 * into it.
 */
#include "core/memory/temp_stack_allocator.h"

#include <cstring>

#include "core/memory/memory_manager.h"
#include "core/memory/pass_through_block.h"
#include "core/memory/sanitizer_poison.h"
#include "core/memory/system_heap.h"

namespace {
size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
size_t FallbackAlignment(size_t alignment) { return alignment < 16 ? 16 : alignment; }
}  // namespace

inline bool TempStackAllocator::Holds(const void* pointer) const
{
    if (top == nullptr)
        return false;
    const char* address = static_cast<const char*>(pointer);
    if (!passThrough)
        return address >= block && address < block + blockSize;
    return PassThroughHolds(address);
}

// Walks down from the top through live and freed entries alike, so the cost grows with the depth.
// Size 0 counts as one byte so that such a block's start address still matches.
bool TempStackAllocator::PassThroughHolds(const char* address) const
{
    for (const char* entry = top; entry != nullptr; entry = HeaderOf(entry)->previousTop) {
        const size_t size = HeaderOf(entry)->sizeWord >> 1;
        if (address >= entry && address < entry + (size == 0 ? 1 : size))
            return true;
    }
    return false;
}

// Pops the freed top and every freed block directly below it.
inline void TempStackAllocator::Pop()
{
    // Example: with A live, B freed and C on top, freeing C pops C and B, stops at A and sets
    // topEnd to A's end. Statistics are not touched here, since Deallocate counts each block when
    // it is freed.
    do {
        char* popped = top;
        // Read before FreePassThrough releases the header together with the block.
        top = HeaderOf(popped)->previousTop;
        if (passThrough)
            FreePassThrough(popped);
    } while (top != nullptr && (HeaderOf(top)->sizeWord & 1u) != 0);
    topEnd = top != nullptr ? HeaderOf(top)->endOffset : 0;
}

// If the system heap refuses the block, blockSize is 0 and Allocate sends every request to the
// fallback until a resize succeeds. A pass-through stack still takes the block, for its offsets
// and limit, though no user data lies in it.
TempStackAllocator::TempStackAllocator(uint32_t size, MemoryLabel fallback, const char* name, bool passThroughBlocks)
    : AllocatorBase(name),
      block(static_cast<char*>(SystemAlloc(size))),
      blockSize(block != nullptr ? size : 0),
      requestedBlockSize(blockSize),
      fallbackLabel(fallback),
      top(nullptr),
      topEnd(0),
      inlineLimit(0),
      inlineFree(!passThroughBlocks),
      passThrough(passThroughBlocks)
{
    bytesReserved.store(blockSize, std::memory_order_relaxed);
    UpdateInlineLimit();
}

// The inline allocation aligns offsets, which equals aligning addresses only over a block
// aligned to 16.
void TempStackAllocator::UpdateInlineLimit()
{
    inlineLimit = inlineFree && reinterpret_cast<uintptr_t>(block) % 16 == 0 ? blockSize : 0;
}

TempStackAllocator::~TempStackAllocator()
{
    if (passThrough) {
        // Every entry still linked, freed or not, is a system block of its own and has to be
        // returned singly.
        while (top != nullptr) {
            char* popped = top;
            top = HeaderOf(popped)->previousTop;
            FreePassThrough(popped);
        }
    }
    SystemFree(block, blockSize);
}

void* TempStackAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < alignof(StackHeader))
        alignment = alignof(StackHeader);
    const size_t headerArea = AlignUp(sizeof(StackHeader), alignment);
    const uintptr_t base = reinterpret_cast<uintptr_t>(block);
    const size_t freeOffset = topEnd;
    // Aligns the address rather than the offset, since the block may be less aligned than the
    // request. Example with a 64-aligned base, topEnd 116 and alignment 64: header offset 128,
    // header area 64, user offset 192; the header itself sits at 176, directly below the user
    // bytes.
    const size_t headerOffset = AlignUp(base + freeOffset, alignment) - base;
    if (headerOffset >= blockSize || blockSize - headerOffset < AlignUp(headerArea + size, alignment))
        return FallbackAllocator()->Allocate(size, FallbackAlignment(alignment));

    const size_t userOffset = headerOffset + headerArea;
    char* user = passThrough ? AllocatePassThrough(size, alignment) : block + userOffset;
    // Only pass-through can fail here, and top and the counts are still unchanged.
    if (user == nullptr)
        return nullptr;
    StackHeader* header = HeaderOf(user);
    header->previousTop = top;
    header->sizeWord = static_cast<uint32_t>(size * 2);
    header->endOffset = static_cast<uint32_t>(userOffset + size);
    top = user;
    topEnd = header->endOffset;
    CountAllocation(size);
    return user;
}

void* TempStackAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (!Holds(pointer))
        return FallbackAllocator()->Reallocate(pointer, size, FallbackAlignment(alignment));
    if (alignment < alignof(StackHeader))
        alignment = alignof(StackHeader);

    StackHeader* header = HeaderOf(pointer);
    const size_t oldSize = header->sizeWord >> 1;
    char* user = static_cast<char*>(pointer);
    // Pass-through blocks have exactly their size; they always move.
    if (!passThrough && (user == top || size <= oldSize) && reinterpret_cast<uintptr_t>(user) % alignment == 0) {
        // Only the top can grow here; a lower block arrives with a size no larger than before, and
        // Pop reads its new end if it becomes the top. Example: a top of 100 bytes at offset 16,
        // grown to 200, ends at 216.
        const size_t roomAfterTop = blockSize - HeaderOf(top)->endOffset;
        if (size < oldSize + roomAfterTop) {
            header->sizeWord = static_cast<uint32_t>(size * 2) | (header->sizeWord & 1u);
            header->endOffset = static_cast<uint32_t>(user - block + size);
            if (user == top)
                topEnd = header->endOffset;
            ResizeCounted(oldSize, size);
            return user;
        }
    }
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, pointer, oldSize < size ? oldSize : size);
    // After a move within the stack the old block lies below the new one and is only marked freed;
    // after a move to the fallback it may still be the top and is popped.
    Deallocate(pointer);
    return moved;
}

void TempStackAllocator::Deallocate(void* pointer)
{
    if (pointer != nullptr && pointer == top) {
        // The top is popped at once; its freed bit would never be read.
        CountDeallocation(HeaderOf(pointer)->sizeWord >> 1);
        Pop();
        return;
    }
    if (pointer == nullptr)
        return;
    if (!Holds(pointer)) {
        FallbackAllocator()->Deallocate(pointer);
        return;
    }
    StackHeader* header = HeaderOf(pointer);
    const size_t size = header->sizeWord >> 1;
    CountDeallocation(size);
    header->sizeWord |= 1u;
    // Its space comes back when the top falls past it.
    if (passThrough)
        PoisonMemory(pointer, size);
}

bool TempStackAllocator::TryDeallocate(void* pointer)
{
    Deallocate(pointer);
    return true;
}

bool TempStackAllocator::Contains(const void* pointer) const
{
    return Holds(pointer) || FallbackAllocator()->Contains(pointer);
}

size_t TempStackAllocator::GetPtrSize(const void* pointer) const
{
    if (!Holds(pointer))
        return FallbackAllocator()->GetPtrSize(pointer);
    return HeaderOf(pointer)->sizeWord >> 1;
}

void TempStackAllocator::FrameMaintenance(bool)
{
    // A refused resize leaves the two sizes different, so a later call that finds the stack empty
    // tries again.
    if (requestedBlockSize != blockSize && top == nullptr)
        ResizeBlock(requestedBlockSize);
}

bool TempStackAllocator::SetBlockSize(uint32_t size)
{
    if (size < MinimumResizeSize)
        return false;
    if (top != nullptr) {
        requestedBlockSize = size;
        return true;
    }
    return ResizeBlock(size);
}

AllocatorBase* TempStackAllocator::FallbackAllocator() const
{
    return MemoryManager::Get().AllocatorForLabel(fallbackLabel);
}

char* TempStackAllocator::AllocatePassThrough(size_t size, size_t alignment)
{
    return static_cast<char*>(AllocatePassThroughBlock(sizeof(StackHeader), size, alignment));
}

void TempStackAllocator::FreePassThrough(char* user)
{
    // A lower block was poisoned when it was freed, so the poison is lifted before its memory is
    // released.
    UnpoisonMemory(user, HeaderOf(user)->sizeWord >> 1);
    FreePassThroughBlock(user, sizeof(StackHeader));
}

bool TempStackAllocator::ResizeBlock(uint32_t size)
{
    char* resized = static_cast<char*>(SystemRealloc(block, size, blockSize));
    if (resized == nullptr)
        return false;
    block = resized;
    blockSize = size;
    requestedBlockSize = size;
    bytesReserved.store(size, std::memory_order_relaxed);
    // The inline limit depends on both the address and the size, and both may have changed.
    UpdateInlineLimit();
    return true;
}
