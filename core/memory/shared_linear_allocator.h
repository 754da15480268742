#pragma once
// Cross-thread scratch memory (label 2): blocks allocated on one thread may be freed on
// another within four frames. A pointer is bumped lock-free inside the current 1 MB block;
// a block whose live count falls to 0 is reused. Every block carries a 12-byte header:
//   -12 requested size
//    -8 bits 9-31 distance from the span start to the user pointer, bit 8 span from label 3,
//       bits 0-7 block index
//    -4 check word: bits 0-27 0x0d06f00d while live (0xdcdcdcd once freed), bits 28-31 the
//       frame index at allocation
// Requests too large for a block, or made while no block can be found or added, take their
// span from label 3 and are counted as fallbacks. Each frame step warns about blocks
// allocated four frames earlier that are still alive.
//
// Concurrency: allocation and freeing are lock-free from any thread; the mutex is taken
// only to change the current block, re-checking the index after locking.
//
// Pass-through (sanitizer builds): the bookkeeping in the blocks runs unchanged, but each
// block span comes from the system heap on its own and live spans are kept in a locked map,
// so a double free is found without reading freed memory.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>

#include "core/base/mutex.h"
#include "core/memory/allocator_base.h"
#include "core/memory/system_heap.h"

class SharedLinearAllocator final : public AllocatorBase {
public:
    static constexpr uint32_t LiveCheckWord = 0x0d06f00d;
    static constexpr uint32_t FreedCheckWord = 0xdcdcdcd;
    static constexpr uint32_t FrameSlots = 4;

    // Takes the block table and a first block from the system heap.
    SharedLinearAllocator(uint32_t blockSize, int32_t maxBlockCount, const char* name,
                          bool passThrough = AllocatorPassThroughDefault);
    // Returns every block and the table to the system heap.
    ~SharedLinearAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    // The same pointer while the stored size covers the request; otherwise moved. Null keeps
    // the old block.
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    // A block not given out by this allocator, or freed already, is reported (mode 1) and
    // nothing changes.
    void Deallocate(void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;
    // Advances the frame index; with cleanup also warns once about blocks still alive.
    void FrameMaintenance(bool cleanup) override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetAllocationCount() const override;

    int32_t BlockCount() const { return blockCount.load(std::memory_order_acquire); }
    int32_t FallbackCount() const { return fallbackCount.load(std::memory_order_relaxed); }
    // -1 while every block is full.
    int32_t CurrentBlockIndex() const { return currentBlockIndex.load(std::memory_order_acquire); }

private:
    struct BlockRecord {
        char* base;
        std::atomic<uint64_t> bytesUsed;  // may pass the block size after a claim that did not fit
        std::atomic<int32_t> liveCount;
    };
    using SpanMap = std::map<uintptr_t, size_t, std::less<uintptr_t>,
                             SystemHeapStlAllocator<std::pair<const uintptr_t, size_t>>>;

    // Claims a span in the current block; null when no block can serve it.
    char* ClaimSpan(uint64_t span, int32_t& blockIndex);
    // Under the mutex: an idle block other than the current one, else a new one, becomes
    // current. False when neither exists.
    bool FindOrAddBlock(int32_t current);
    void MakeCurrent(int32_t index);
    bool InBlocks(const void* pointer) const;

    BlockRecord* blockTable;
    std::atomic<int32_t> currentBlockIndex;
    std::atomic<int32_t> blockCount;
    std::atomic<int32_t> fallbackCount;
    uint32_t blockSize;
    int32_t maxBlockCount;
    Mutex mutex;
    std::atomic<uint32_t> frameIndex;
    std::atomic<int32_t> frameLiveCounts[FrameSlots];
    bool passThrough;
    mutable Mutex passThroughMutex;
    SpanMap passThroughSpans;  // user pointer -> requested size
};
