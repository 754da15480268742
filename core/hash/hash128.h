#pragma once
// Hash128: a 16-byte hash value, compared and stored as raw bytes (often seen as four
// 32-bit little-endian words in memory order) and ordered as two unsigned 64-bit
// little-endian words. All zero means no hash. Its text forms use lower-case hex digits.

#include <cstddef>
#include <cstdint>

#include "core/containers/core_string.h"

struct Hash128 {
    uint8_t bytes[16] = {};

    void Clear();
    bool IsZero() const;

    // 32 digits, two per byte, bytes in memory order, high nibble first.
    CoreString ToHexString() const;
    // 32 digits for the four 32-bit words in order, each word's eight digits written lowest
    // nibble first (reversed against the word's usual hexadecimal notation).
    CoreString ToGuidString() const;

    // Reads min(16, length ÷ 2) digit pairs, first digit the high nibble; a trailing odd
    // character is ignored, bytes without a pair stay 0, and a character that is no hex
    // digit counts as 0. A null text reads as empty.
    static Hash128 FromHexString(const char* text, size_t length);
    // ToHexString of the four words stored in memory order, each little-endian.
    static CoreString FromWordsToHexString(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);

    friend bool operator==(const Hash128& a, const Hash128& b);
    friend bool operator<(const Hash128& a, const Hash128& b);
};
static_assert(sizeof(Hash128) == 16);
