#pragma once
// BlockAllocator: hands out large blocks (per-frame render data) that are all released
// together by FreeAll. At most 8192 blocks are live, 256 MB at the usual 32 KB block.
//
// Threads: AllocateBlock may run on several threads at once (each call claims its index
// atomically); FreeAll must not run concurrently with it. The owner empties the allocator,
// usually once per frame.

#include <atomic>
#include <cstdint>

#include "core/memory/memory_label.h"

class BlockAllocator {
public:
    static constexpr int32_t MaxBlocks = 8192;
    static constexpr uint32_t BlockAlignment = 128;
    static constexpr uint32_t UsualBlockSize = 32768;

    // name: static text naming the allocator in reports; it must outlive the allocator.
    BlockAllocator(const char* name, MemoryLabel label);
    ~BlockAllocator() { FreeAll(); }
    BlockAllocator(const BlockAllocator&) = delete;
    BlockAllocator& operator=(const BlockAllocator&) = delete;

    // A block of size bytes, 128-byte aligned, under the allocator's label. Null, with an
    // error report, once 8192 blocks are taken; null too when the memory manager refuses.
    void* AllocateBlock(uint32_t size);
    // Frees every block taken and sets the count back to 0.
    void FreeAll();

    MemoryLabel Label() const { return label; }
    const char* Name() const { return name; }
    // Blocks taken since the last FreeAll, never more than 8192.
    int32_t BlockCount() const;

private:
    MemoryLabel label;
    const char* name;
    void* blocks[MaxBlocks];
    // Claimed indices; calls refused at the limit still raise it, so it may exceed 8192.
    std::atomic<int32_t> blockCount{0};
};
