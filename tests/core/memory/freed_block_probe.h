#pragma once
// Test helper: whether a block has gone back to the system heap, seen through
// AddressSanitizer's poisoning of freed memory. The sanitizer build's allocators take every
// block from the system heap, so this observes MemFree without relying on any allocator's
// bookkeeping.

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>

constexpr bool FreedBlockProbeAvailable = true;
inline bool BlockIsFreed(const void* block) { return __asan_address_is_poisoned(block) != 0; }
#else
constexpr bool FreedBlockProbeAvailable = false;
inline bool BlockIsFreed(const void*) { return false; }
#endif

#define REQUIRE_FREED_BLOCK_PROBE()                                                   \
    do {                                                                              \
        if (!FreedBlockProbeAvailable)                                                \
            GTEST_SKIP() << "needs the AddressSanitizer build to observe frees";      \
    } while (false)
