/*
 * Sorts key indices by up to four counting passes, lowest byte first. Each pass reads the order in
 * ranks, writes the new one to scratch and swaps the two. The byte counts do not depend on order,
 * so one read of the keys serves all four passes. A Sort can swap or replace the arrays, so a
 * pointer taken from Ranks() must be fetched again afterwards.
 */
#include "math/radix_sorter.h"

#include <cstring>
#include <utility>

#include "math/strip_memory.h"

RadixSorter::~RadixSorter()
{
    StripMemory::Free(ranks);
    StripMemory::Free(scratch);
}

bool RadixSorter::AlreadySorted(const uint32_t* keys, uint32_t count, bool isSigned) const
{
    // Only neighbours in the current order are compared, and equal keys pass. The ranks must
    // already hold count valid indices.
    for (uint32_t i = 1; i < count; ++i) {
        const uint32_t previous = keys[ranks[i - 1]];
        const uint32_t current = keys[ranks[i]];
        if (isSigned ? int32_t(current) < int32_t(previous) : current < previous)
            return false;
    }
    return true;
}

bool RadixSorter::Sort(const uint32_t* keys, uint32_t count, bool isSigned)
{
    // Returns before touching rankCount, so an empty sort leaves the previous order in place for
    // the next call.
    if (count == 0)
        return true;
    if (count > capacity) {
        uint32_t* newRanks = StripMemory::Allocate<uint32_t>(count);
        uint32_t* newScratch = StripMemory::Allocate<uint32_t>(count);
        // Both new arrays must exist before the old ones go, so a failed allocation leaves the
        // previous order and capacity intact.
        if (newRanks == nullptr || newScratch == nullptr) {
            StripMemory::Free(newRanks);
            StripMemory::Free(newScratch);
            return false;
        }
        StripMemory::Free(ranks);
        StripMemory::Free(scratch);
        ranks = newRanks;
        scratch = newScratch;
        capacity = count;
        // The new array holds no order yet; 0 never equals count here, so the fill below runs.
        rankCount = 0;
    }
    if (count != rankCount) {
        for (uint32_t i = 0; i < count; ++i)
            ranks[i] = i;
        rankCount = count;
    }

    std::memset(histogram, 0, sizeof histogram);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t key = keys[i];
        ++histogram[0][key & 0xFF];
        ++histogram[1][(key >> 8) & 0xFF];
        ++histogram[2][(key >> 16) & 0xFF];
        ++histogram[3][key >> 24];
    }
    // Has to follow the refill above, since it reads keys through the ranks.
    if (AlreadySorted(keys, count, isSigned))
        return true;

    uint32_t negativeCount = 0;
    // In two's complement a negative key has its top bit set, so its top byte is 128 or more.
    if (isSigned)
        for (uint32_t bucket = 128; bucket < 256; ++bucket)
            negativeCount += histogram[3][bucket];

    for (uint32_t byte = 0; byte < 4; ++byte) {
        const uint32_t shift = byte * 8;
        const uint32_t* counts = histogram[byte];
        // Any key can stand for the rest: if its bucket holds all count keys, they share the byte.
        if (counts[(keys[0] >> shift) & 0xFF] == count)
            continue;  // every key has this byte: the pass would not move anything
        if (isSigned && byte == 3) {
            // Negative keys (top byte 128-255) come first, in the order of their top byte.
            offsets[128] = 0;
            for (uint32_t bucket = 129; bucket < 256; ++bucket)
                offsets[bucket] = offsets[bucket - 1] + counts[bucket - 1];
            // Non-negative keys start after the negatives: top bytes 0x80, 0xFF and 0x05 give
            // negativeCount 2 and places 0, 1 and 2.
            offsets[0] = negativeCount;
            for (uint32_t bucket = 1; bucket < 128; ++bucket)
                offsets[bucket] = offsets[bucket - 1] + counts[bucket - 1];
        } else {
            offsets[0] = 0;
            for (uint32_t bucket = 1; bucket < 256; ++bucket)
                offsets[bucket] = offsets[bucket - 1] + counts[bucket - 1];
        }
        // Walking in the current order and advancing each offset keeps equal bytes in sequence.
        // Without that, a pass would undo the work of the lower bytes.
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t index = ranks[i];
            scratch[offsets[(keys[index] >> shift) & 0xFF]++] = index;
        }
        // The result is therefore in ranks however many passes were skipped.
        std::swap(ranks, scratch);
    }
    return true;
}
