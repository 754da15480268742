#pragma once
// ScratchStack2D: the 2D engine's per-step temporaries (island arrays, search stacks, solver
// arrays), last in, first out, inside one inline 102400-byte buffer. A request that does not
// fit comes from Physics2DAlloc without moving the buffer's index. Every request is rounded up
// to 16 bytes and the buffer is 16-aligned, so mixed arrays of records and pointers stay
// aligned; a record holding the stack therefore needs 16-byte alignment itself.
//
// Frees come in the reverse order of the allocations (asserted in debug builds). The first 32
// live entries are kept inline; deeper ones go to a list of records from Physics2DAlloc, freed
// in the same reverse order (debug builds assert: the engine's deepest use is about eight).
// Empty between steps. Not thread-safe.

#include <cstddef>
#include <cstdint>

class ScratchStack2D {
public:
    static constexpr int32_t BufferSize = 102400;
    static constexpr int32_t InlineEntryCount = 32;

    struct Entry {
        char* data;
        int32_t size;
        bool fromHeap;
    };

    ScratchStack2D() = default;
    ~ScratchStack2D();
    ScratchStack2D(const ScratchStack2D&) = delete;
    ScratchStack2D& operator=(const ScratchStack2D&) = delete;

    // Null only when the block had to come from the heap and none could be had.
    void* Allocate(int32_t size);
    // The block must be the newest live one.
    void Free(void* block);

    int32_t Index() const { return index; }
    int32_t LiveCount() const { return liveCount; }

private:
    struct OverflowEntry {
        Entry entry;
        OverflowEntry* below;
    };

    alignas(16) char data[BufferSize];
    int32_t index = 0;
    Entry liveRecords[InlineEntryCount];
    int32_t liveCount = 0;
    OverflowEntry* overflow = nullptr;  // newest first
};
