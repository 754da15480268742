/*
 * Draws zeroed storage from a BlobAllocator, as single records or as arrays behind a self-relative
 * offset. AllocateZeroed does the work for arrays; the functions after it only fix an element size
 * and alignment.
 */
#include "serialize/blob/blob_allocation.h"

#include <cstring>

void* AllocateBlobRecord(BlobAllocator* allocator, size_t size, size_t alignment)
{
    if (allocator == nullptr)
        return nullptr;
    void* piece = allocator->Allocate(size, alignment);
    if (piece != nullptr)
        std::memset(piece, 0, size);
    return piece;
}

namespace OffsetPtrArray {

void* AllocateZeroed(BlobArrayRef array, uint32_t n, size_t elementSize, size_t alignment)
{
    // The product is formed in size_t: where that has 64 bits, 0x10000000 elements of 16 bytes
    // give 0x100000000, which 32 bits would cut to 0.
    const size_t size = size_t(n) * elementSize;
    void* storage = n == 0 || array.allocator == nullptr ? nullptr : array.allocator->Allocate(size, alignment);
    // The distance is checked before the piece is touched.
    if (storage == nullptr || !StoreOffsetAt(array.dataField, storage)) {
        *array.count = 0;
        // Count 0 also ends here and drops any earlier offset, so a null answer alone does not
        // mean failure.
        StoreOffsetAt(array.dataField, nullptr);
        return nullptr;
    }
    std::memset(storage, 0, size);
    *array.count = n;
    return storage;
}

void* Allocate16(BlobArrayRef array, uint32_t n) { return AllocateZeroed(array, n, 16, 16); }
// Three records ask for 24 bytes.
void* AllocateArrayRecords(BlobArrayRef array, uint32_t n) { return AllocateZeroed(array, n, 8, 4); }
void* AllocateIndices(BlobArrayRef array, uint32_t n) { return AllocateZeroed(array, n, 4, 4); }
void* AllocatePairs(BlobArrayRef array, uint32_t n) { return AllocateZeroed(array, n, 8, 4); }
void* AllocateVector2(BlobArrayRef array, uint32_t n) { return AllocateZeroed(array, n, 8, 4); }
void* AllocateWords(BlobArrayRef array, uint32_t n) { return AllocateZeroed(array, n, 4, 4); }
void* AllocateBytes(BlobArrayRef array, uint32_t n) { return AllocateZeroed(array, n, 1, 1); }
void* AllocateFloats(BlobArrayRef array, uint32_t n) { return AllocateZeroed(array, n, 4, 4); }

}  // namespace OffsetPtrArray
