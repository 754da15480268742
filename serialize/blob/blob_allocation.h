#pragma once
// Storage of blob arrays drawn from a BlobAllocator: each function stores the count in the
// array's count field, allocates count elements of its kind, fills them with the element's
// default and stores the self-relative offset.
//
// Count 0 stores count 0 and a null pointer. A failed allocation, or an allocation whose
// distance from the field does not fit 32 bits, also stores count 0 and a null pointer and
// answers null, so that no later reader indexes through null with a count left behind.

#include <cstddef>
#include <cstdint>

#include "serialize/blob/offset_ptr.h"

namespace OffsetPtrArray {

// The general form: n elements of elementSize bytes at alignment, zeroed.
void* AllocateZeroed(BlobArrayRef array, uint32_t n, size_t elementSize, size_t alignment);

// 16-byte slots at alignment 16 (float3 in a 16-byte slot, quaternions), zeroed.
void* Allocate16(BlobArrayRef array, uint32_t n);
// 8-byte {count, offset} records, alignment 4, zeroed.
void* AllocateArrayRecords(BlobArrayRef array, uint32_t n);
// OffsetPtr elements, alignment 4, all null.
void* AllocateIndices(BlobArrayRef array, uint32_t n);
// 8-byte {u32, f32} pairs, alignment 4, zeroed.
void* AllocatePairs(BlobArrayRef array, uint32_t n);
// 8-byte two-float elements (AllocateFloatPairs in the animation controller's code), alignment
// 4. Zeroed here as well: a reader that stops early leaves no uninitialised memory behind.
void* AllocateVector2(BlobArrayRef array, uint32_t n);
// 32-bit words, alignment 4, zeroed.
void* AllocateWords(BlobArrayRef array, uint32_t n);
// Bytes, alignment 1, zeroed.
void* AllocateBytes(BlobArrayRef array, uint32_t n);
// 4-byte floats, alignment 4, zeroed.
void* AllocateFloats(BlobArrayRef array, uint32_t n);

}  // namespace OffsetPtrArray

// size bytes at alignment from the allocator (null allocator: null), zeroed.
void* AllocateBlobRecord(BlobAllocator* allocator, size_t size, size_t alignment);
