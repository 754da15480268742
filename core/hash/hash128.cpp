/*
 * Converts 16-byte hashes to and from hexadecimal text and compares them. The words variant goes
 * through ToHexString, while ToGuidString uses its own digit order.
 */
#include "core/hash/hash128.h"

#include <cstring>

#include "core/base/unaligned_load.h"
#include "core/text/hex_text.h"

void Hash128::Clear() { std::memset(bytes, 0, sizeof(bytes)); }

bool Hash128::IsZero() const { return LoadUnaligned64(bytes) == 0 && LoadUnaligned64(bytes + 8) == 0; }

CoreString Hash128::ToHexString() const { return BytesToHexString(bytes, sizeof(bytes)); }

CoreString Hash128::ToGuidString() const
{
    CoreString text(32, '0');
    for (size_t word = 0; word < 4; ++word) {
        uint32_t value = LoadUnaligned32(bytes + word * 4);
        // Takes the lowest nibble and shifts the next one down, so the word 0x12345678 becomes
        // "87654321".
        for (size_t nibble = 0; nibble < 8; ++nibble, value >>= 4)
            text[word * 8 + nibble] = LowerHexDigits[value & 0xF];
    }
    return text;
}

Hash128 Hash128::FromHexString(const char* text, size_t length)
{
    Hash128 hash;
    if (text == nullptr)
        return hash;
    // Length 5 gives 2 pairs and length 40 gives 16, so surplus text is not read.
    const size_t pairs = length / 2 < sizeof(hash.bytes) ? length / 2 : sizeof(hash.bytes);
    for (size_t index = 0; index < pairs; ++index)
        hash.bytes[index] =
            static_cast<uint8_t>(HexDigitValue(text[index * 2]) << 4 | HexDigitValue(text[index * 2 + 1]));
    return hash;
}

CoreString Hash128::FromWordsToHexString(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    const uint32_t words[4] = {w0, w1, w2, w3};
    Hash128 hash;
    std::memcpy(hash.bytes, words, sizeof(words));
    return hash.ToHexString();
}

bool operator==(const Hash128& a, const Hash128& b) { return std::memcmp(a.bytes, b.bytes, sizeof(a.bytes)) == 0; }

bool operator<(const Hash128& a, const Hash128& b)
{
    // The last byte of each word weighs most, so this order differs from memcmp: bytes 01 00 (word
    // 1) sort before 00 01 (word 256).
    const uint64_t a0 = LoadUnaligned64(a.bytes);
    const uint64_t b0 = LoadUnaligned64(b.bytes);
    if (a0 != b0)
        return a0 < b0;
    return LoadUnaligned64(a.bytes + 8) < LoadUnaligned64(b.bytes + 8);
}
