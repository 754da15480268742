#pragma once
// CommonStringSet: the lookup that finds the built-in copy (core/containers/
// common_string_block.h) of a text.
//
// One instance under Label66: 20 buckets, each a DynamicArray (Label66) of {hash, text}
// entries in block order, every bucket buffer exactly as large as its entries. A text's
// bucket is its ELF hash modulo 20.
//
// Life: CommonStringSet::Create once at start-up, before the first InternedString::Assign;
// CommonStringSet::Destroy once at shut-down, after the last. The set is read-only in
// between, so Find may be called from any thread. Without a set, Find still answers block
// pointers and null texts for themselves, and null for every other text.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/containers/dynamic_array.h"

class CommonStringSet {
public:
    static constexpr uint32_t BucketCount = 20;

    struct Entry {
        uint32_t hash;
        const char* text;  // inside the common-string block
    };

    // Builds the set over the common-string block; a second Create keeps the first set.
    static void Create();
    // Frees the bucket buffers (last bucket first) and the set; nothing without a set.
    static void Destroy();
    static bool Exists();

    // Null and pointers inside the block: the pointer itself, without hashing. Otherwise the
    // built-in text equal to text byte for byte, or null.
    static const char* Find(const char* text);

    // The ELF (PJW) hash of the text up to its terminator, each byte taken as a signed 8-bit
    // value (0x80 to 0xFF add 0xFFFFFF80 to 0xFFFFFFFF).
    static uint32_t Hash(const char* text);

    // The bucket of a built set (tests and diagnostics); null without a set.
    static const DynamicArray<Entry>* Bucket(uint32_t index);

private:
    CommonStringSet();
    template <size_t... Index>
    explicit CommonStringSet(std::index_sequence<Index...>);

    DynamicArray<Entry> buckets[BucketCount];
};
