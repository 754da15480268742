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
//
// MemAlloc and MemFree serve the common LabelTempThread request inline (TryAllocateInline,
// TryFreeTopInline); whatever those decline takes Allocate and Deallocate, which give the
// same result. Statistics: the live count and the bytes in use share one word that only the
// owning thread writes (both stay below 4 GB, since every block lies in the stack's range);
// the overhead is 16 bytes per live block and is derived from the count.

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

    // Sizes from 1 to this may take the inline allocation (bytes).
    static constexpr size_t InlineSizeLimit = 0x7fffffff;

    // An alignment-16 request that fits above the top, as Allocate would place it; null when
    // the request is outside the inline form (size 0 or from InlineSizeLimit on, a
    // pass-through or retired stack) or does not fit, and Allocate then decides.
    void* TryAllocateInline(size_t size)
    {
        const size_t headerOffset = (topEnd + 15) & ~size_t(15);
        const size_t end = headerOffset + ((size + sizeof(StackHeader) + 15) & ~size_t(15));
        if (size - 1 >= InlineSizeLimit || end > inlineLimit)
            return nullptr;
        char* user = block + headerOffset + sizeof(StackHeader);
        StackHeader* header = HeaderOf(user);
        const uint32_t userEnd = static_cast<uint32_t>(headerOffset + sizeof(StackHeader) + size);
        header->previousTop = top;
        header->sizeWord = static_cast<uint32_t>(size * 2);
        header->endOffset = userEnd;
        top = user;
        topEnd = userEnd;
        CountAllocation(size);
        return user;
    }
    // Frees the top when nothing freed lies directly below it; false (nothing done) for any
    // other block, null, or a pass-through or retired stack, which Deallocate then frees.
    bool TryFreeTopInline(void* pointer)
    {
        if (pointer != top || !inlineFree || pointer == nullptr)
            return false;
        const StackHeader* header = HeaderOf(pointer);
        char* below = header->previousTop;
        uint32_t belowEnd = 0;
        if (below != nullptr) {
            if ((HeaderOf(below)->sizeWord & 1u) != 0)
                return false;
            belowEnd = HeaderOf(below)->endOffset;
        }
        CountDeallocation(header->sizeWord >> 1);
        top = below;
        topEnd = belowEnd;
        return true;
    }
    // After the manager's teardown: every request takes the out-of-line road, which no
    // longer reaches this stack.
    void RetireInlinePaths()
    {
        inlineFree = false;
        UpdateInlineLimit();
    }

    size_t GetAllocatedMemorySize() const override { return usage.load(std::memory_order_relaxed) & UsageBytesMask; }
    size_t GetAllocationCount() const override { return usage.load(std::memory_order_relaxed) >> UsageCountShift; }
    size_t GetOverheadSize() const override { return GetAllocationCount() * sizeof(StackHeader); }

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
    static constexpr uint32_t UsageCountShift = 32;
    static constexpr uint64_t UsageBytesMask = 0xffffffffu;
    // Only the owning thread writes the usage word: a plain store, no read-modify-write.
    void CountAllocation(size_t size)
    {
        const uint64_t value = usage.load(std::memory_order_relaxed) + (uint64_t(1) << UsageCountShift) + size;
        usage.store(value, std::memory_order_relaxed);
        if ((value & UsageBytesMask) > peakBytesInUse.load(std::memory_order_relaxed))
            peakBytesInUse.store(value & UsageBytesMask, std::memory_order_relaxed);
    }
    void CountDeallocation(size_t size)
    {
        usage.store(usage.load(std::memory_order_relaxed) - (uint64_t(1) << UsageCountShift) - size,
                    std::memory_order_relaxed);
    }
    // Bytes in use change by a signed amount that keeps them within the stack.
    void ResizeCounted(size_t oldSize, size_t newSize)
    {
        const uint64_t value = usage.load(std::memory_order_relaxed) + newSize - oldSize;
        usage.store(value, std::memory_order_relaxed);
        RaisePeak(value & UsageBytesMask);
    }
    AllocatorBase* FallbackAllocator() const;
    char* AllocatePassThrough(size_t size, size_t alignment);
    void FreePassThrough(char* user);
    void Pop();
    bool ResizeBlock(uint32_t size);
    void UpdateInlineLimit();

    char* block;
    uint32_t blockSize;
    uint32_t requestedBlockSize;
    MemoryLabel fallbackLabel;
    char* top;  // the most recent live block, null when empty
    size_t topEnd;  // the top's end offset, 0 when empty
    // blockSize, or 0 where the inline allocation may not serve (pass-through, retired).
    size_t inlineLimit;
    std::atomic<uint64_t> usage{0};  // live blocks << 32 | bytes in use
    bool inlineFree;
    bool passThrough;
};
