#pragma once
// DynamicBitArray: a growable array of bits in 32-bit words, carrying the memory label of
// its word array.
//
// Bit i is bit (i AND 31) of word i / 32. Invariants: wordCount = (bitCount + 31) / 32;
// words is null exactly when bitCount is 0; the bits of the last word above bitCount are 0.
// Every Resize to a new non-zero count takes a fresh word array (alignment 4, the label)
// and frees the old one; Resize (0) frees the words.
//
// Access outside [0, bitCount): reading answers 0 (like the cleared bits above bitCount),
// and writing is reported and changes nothing. Not locked: one writer at a time.

#include <cstdint>

#include "core/memory/memory_label.h"

class DynamicBitArray {
public:
    // A writable bit: {word array, bit index}. Assigning true sets the bit, false clears it.
    // A reference made for a bit outside the array holds no word array and writes nothing.
    class BitReference {
    public:
        BitReference(uint32_t* words, uint32_t index) : words(words), index(index) {}
        void Assign(bool value);
        BitReference& operator=(bool value)
        {
            Assign(value);
            return *this;
        }

    private:
        uint32_t* words;
        uint32_t index;
    };

    explicit DynamicBitArray(MemoryLabel label) : label(label) {}
    DynamicBitArray(const DynamicBitArray&) = delete;
    DynamicBitArray& operator=(const DynamicBitArray&) = delete;
    ~DynamicBitArray();

    // Sets the number of bits. Bits kept keep their values; bits added are fill.
    void Resize(uint32_t n, bool fill);

    bool operator[](uint32_t index) const
    {
        return index < bitCount && ((words[index / 32] >> (index & 31)) & 1u) != 0;
    }
    // The writable bit at index.
    BitReference BitAt(uint32_t index);

    MemoryLabel Label() const { return label; }
    uint32_t BitCount() const { return bitCount; }
    uint32_t WordCount() const { return wordCount; }
    const uint32_t* Words() const { return words; }

private:
    MemoryLabel label;
    uint32_t* words = nullptr;
    uint32_t bitCount = 0;
    uint32_t wordCount = 0;
};
