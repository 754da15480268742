#pragma once
// A plain locked allocator over the system heap: every block is its own system block, so
// AddressSanitizer sees each one in every build. It stands in for the two-heap groups and
// the bootstrap allocator of the memory manager until the pooled heaps replace it; the
// manager's callers see only AllocatorBase.
//
// Its live blocks are kept in an ordered map on the system heap (never through MemAlloc),
// so Contains and GetPtrSize are exact. One recursive mutex guards the map and the
// statistics; any thread may call every operation.

#include <cstdint>
#include <functional>
#include <map>

#include "core/memory/allocator_base.h"
#include "core/memory/system_heap.h"
#include "core/threads/mutex.h"

class SystemHeapAllocator final : public AllocatorBase {
public:
    explicit SystemHeapAllocator(const char* name);
    // Returns every block still live to the system heap.
    ~SystemHeapAllocator() override;

    // Null when the system heap refuses. Any power-of-two alignment.
    void* Allocate(size_t size, size_t alignment) override;
    // Moves the block (allocate, copy, free); null keeps the old block. A block that is not
    // this allocator's is refused with null and left alone.
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    // A block that is not this allocator's goes to the manager's owner lookup.
    void Deallocate(void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    // True for any address inside a live block.
    bool Contains(const void* pointer) const override;
    // The requested size of a live block; 0 for any other address.
    size_t GetPtrSize(const void* pointer) const override;

private:
    struct BlockRecord {
        void* raw;          // what the system heap handed out
        size_t size;        // requested bytes
        size_t rawSize;     // bytes taken from the system heap (alignment slack included)
    };
    using BlockMap = std::map<uintptr_t, BlockRecord, std::less<uintptr_t>,
                              SystemHeapStlAllocator<std::pair<const uintptr_t, BlockRecord>>>;

    // The live block that holds the address, or end(); call under the mutex.
    BlockMap::const_iterator FindBlockHolding(uintptr_t address) const;
    void FreeBlock(BlockMap::iterator block);

    mutable Mutex mutex;
    BlockMap blocks;
};
