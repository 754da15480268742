/*
 * Allocate pushes an entry that records where the block came from, and Free pops the newest entry
 * and undoes what that allocation did. Both choose between the inline entries and the overflow
 * list by liveCount alone, so each changes the count last. Heap and buffer blocks may alternate,
 * since only buffer blocks move the index.
 */
#include "modules/physics2d/engine/scratch_stack2d.h"

#include <cassert>

#include "modules/physics2d/engine/physics2d_alloc.h"

ScratchStack2D::~ScratchStack2D()
{
    assert(liveCount == 0 && "scratch blocks still live when their stack goes");
}

void* ScratchStack2D::Allocate(int32_t size)
{
    assert(size >= 0);
    // Rounds up to a multiple of 16: 20 becomes 35 & ~15 = 32, while 0 and 32 stay as they are.
    const int32_t rounded = (size + 15) & ~15;
    assert(liveCount < InlineEntryCount && "scratch stack deeper than its inline entries");

    Entry entry{nullptr, rounded, false};
    if (index + rounded <= BufferSize) {
        entry.data = data + index;
    } else {
        entry.data = static_cast<char*>(Physics2DAlloc(static_cast<size_t>(rounded)));
        if (entry.data == nullptr)
            return nullptr;
        entry.fromHeap = true;
    }

    if (liveCount < InlineEntryCount) {
        liveRecords[liveCount] = entry;
    } else {
        auto* record = static_cast<OverflowEntry*>(Physics2DAlloc(sizeof(OverflowEntry)));
        if (record == nullptr) {
            // The heap block is in no entry yet, so it goes back here; a buffer block needs
            // nothing, as the index has not moved.
            if (entry.fromHeap)
                Physics2DFree(entry.data);
            return nullptr;
        }
        record->entry = entry;
        record->below = overflow;
        overflow = record;
    }
    if (!entry.fromHeap)
        index += rounded;
    ++liveCount;
    return entry.data;
}

void ScratchStack2D::Free(void* block)
{
    assert(liveCount > 0);
    Entry entry;
    // From 33 live blocks on, the newest entry heads the list; at 32 it is still the last inline
    // one.
    if (liveCount > InlineEntryCount) {
        OverflowEntry* record = overflow;
        overflow = record->below;
        entry = record->entry;
        Physics2DFree(record);
    } else {
        entry = liveRecords[liveCount - 1];
    }
    assert(entry.data == block && "scratch frees must name the newest live block");
    (void)block;
    if (entry.fromHeap)
        Physics2DFree(entry.data);
    else
        index -= entry.size;
    --liveCount;
}
