#pragma once
// Internal to the pooled heaps: the layout of a large allocation, a block taken from the
// system heap on its own. The raw block (16-byte aligned) holds requested size plus alignment
// bytes:
//   [gap filled with 0xAA, its last 4 bytes holding its length][header word, 8 bytes][user bytes]
// The header word holds the requested size times 2, and in bit 0 a 1 when the gap is not
// empty. With the alignment at least 16 the gap is never shorter than 8 bytes, and at
// alignment 16 the user bytes end exactly where the raw block ends.
//
// 64-bit: the header word is 8 bytes so that any size the memory manager admits (up to 4 GB)
// reads back whole.

#include <cstddef>
#include <cstdint>

// Bytes to take from the system heap for a request; alignment is a power of two of 16 or more.
constexpr size_t LargeAllocationRawSize(size_t size, size_t alignment) { return size + alignment; }

// Writes the gap and the header into a raw block of LargeAllocationRawSize bytes and answers
// the user pointer, aligned to the alignment.
void* PlaceLargeAllocation(void* raw, size_t size, size_t alignment);

// The requested size, read from the header word of a user pointer that PlaceLargeAllocation
// answered.
size_t LargeAllocationSize(const void* user);
