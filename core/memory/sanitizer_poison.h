#pragma once
// Internal to the allocators: mark memory that stays allocated but must not be touched
// (a freed block kept until the blocks above it go) so AddressSanitizer reports its use.
// Without AddressSanitizer both are no-ops.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
inline void PoisonMemory(const void* address, size_t size) { __asan_poison_memory_region(address, size); }
inline void UnpoisonMemory(const void* address, size_t size) { __asan_unpoison_memory_region(address, size); }
#else
inline void PoisonMemory(const void*, size_t) {}
inline void UnpoisonMemory(const void*, size_t) {}
#endif
