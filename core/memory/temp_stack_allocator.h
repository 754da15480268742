#pragma once
// Per-thread scratch memory (LabelTempThread): a last-in-first-out allocator over one block that
// only its own thread uses, without locks. Each block has a 16-byte header in front:
// {previous top, size times 2 with bit 0 set once freed, end offset of the block in the
// stack}. Freeing the top pops it and every freed block below it; a lower block freed first
// keeps its space until everything above it has gone. Requests that do not fit go to the
// fallback label's allocator (2 on the main thread, 3 elsewhere) and are freed there.
//
// Pass-through (sanitizer builds): the stack's arithmetic runs unchanged over the block's
// offsets, but every block with its header comes from the system heap on its own; a lower
// block freed first is poisoned until it is popped.

#include <cstdint>

#include "core/memory/allocator_base.h"
#include "core/memory/memory_label.h"

class TempStackAllocator final : public AllocatorBase {
public:
    // Resizes below this are refused (bytes).
    static constexpr uint32_t MinimumResizeSize = 1048576;

    TempStackAllocator(uint32_t blockSize, MemoryLabel fallbackLabel, const char* name,
                       bool passThrough = AllocatorPassThroughDefault);
    // Returns the block to the system heap.
    ~TempStackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    // In place when the block is the top (or shrinks), its address suits the alignment and
    // the room after the top allows; otherwise moved. Null keeps the old block.
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    // Always true: what is not in the stack is freed by the fallback label's allocator.
    bool TryDeallocate(void* pointer) override;
    // In the stack while it is not empty; otherwise the fallback label's allocator answers.
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;
    // Applies a pending resize once the stack is empty.
    void FrameMaintenance(bool cleanup) override;

    // False below MinimumResizeSize or when the system heap refuses. With live blocks the
    // size is only recorded and applied at a later frame step that finds the stack empty.
    bool SetBlockSize(uint32_t size);
    uint32_t BlockSize() const { return blockSize; }
    MemoryLabel FallbackLabel() const { return fallbackLabel; }
    bool IsEmpty() const { return top == nullptr; }

private:
    struct StackHeader {
        char* previousTop;
        uint32_t sizeWord;   // size * 2, bit 0 = freed
        uint32_t endOffset;  // offset from the block start just past this block
    };
    static_assert(sizeof(StackHeader) == 16, "the stack header is 16 bytes on 64-bit");

    static StackHeader* HeaderOf(const void* user)
    {
        return reinterpret_cast<StackHeader*>(const_cast<char*>(static_cast<const char*>(user)) -
                                              sizeof(StackHeader));
    }
    // The block belongs to this stack (any address inside it).
    bool Holds(const void* pointer) const;
    bool PassThroughHolds(const char* address) const;
    AllocatorBase* FallbackAllocator() const;
    char* AllocatePassThrough(size_t size, size_t alignment);
    void FreePassThrough(char* user);
    void Pop();
    bool ResizeBlock(uint32_t size);

    char* block;
    uint32_t blockSize;
    uint32_t requestedBlockSize;
    MemoryLabel fallbackLabel;
    char* top;  // the most recent live block, null when empty
    bool passThrough;
};
