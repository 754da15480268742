#pragma once
// Where the memory statistics calls read their figures: the memory manager's totals and the
// calling thread's temporary allocator. Tests put a source of their own in (and the old one
// back); every figure is 64-bit, as a machine's memory outgrows 32 bits.

#include <cstdint>

struct MemoryStatsSource {
    uint64_t (*totalUsed)() = nullptr;
    uint64_t (*totalReserved)() = nullptr;
    uint64_t (*totalUnusedReserved)() = nullptr;
    // 0 without per-thread temporary allocators.
    uint32_t (*tempAllocatorSize)() = nullptr;
    // False without per-thread temporary allocators or below their smallest size.
    bool (*setTempAllocatorSize)(uint32_t bytes) = nullptr;
};

// The process's source, the memory manager's until a test replaces it.
MemoryStatsSource& GetMemoryStatsSource();
