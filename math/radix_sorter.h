#pragma once
// RadixSorter: least-significant-byte-first radix sort of 32-bit keys, signed or unsigned,
// that sorts an order of ranks (key indices) instead of the keys.
//
// The rank order persists between calls with the same key count, so consecutive sorts chain:
// each starts from the previous order and is stable, which makes the last sort the most
// significant key. A sort of a different count starts again from 0, 1, 2, ... (an order of
// another length would name keys that are not there). Passes on bytes that all keys share are
// skipped, and keys already in order return at once. Memory: LabelNewDelete; Sort answers
// false when it cannot get its arrays.

#include <cstdint>

class RadixSorter {
public:
    RadixSorter() = default;
    RadixSorter(const RadixSorter&) = delete;
    RadixSorter& operator=(const RadixSorter&) = delete;
    ~RadixSorter();

    // Orders the ranks so that keys[Ranks()[0]] <= keys[Ranks()[1]] <= ..., comparing the
    // keys as signed 32-bit numbers when isSigned is set.
    bool Sort(const uint32_t* keys, uint32_t count, bool isSigned);

    // The current order: Ranks()[i] is the index of the i-th smallest key.
    const uint32_t* Ranks() const { return ranks; }

private:
    bool AlreadySorted(const uint32_t* keys, uint32_t count, bool isSigned) const;

    uint32_t histogram[4][256] = {};
    uint32_t offsets[256] = {};
    uint32_t* ranks = nullptr;
    uint32_t* scratch = nullptr;
    uint32_t capacity = 0;
    uint32_t rankCount = 0;  // the key count the current order was made for
};
