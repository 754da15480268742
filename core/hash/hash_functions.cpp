/*
 * Turns byte ranges or zero-terminated text into 32-bit or 64-bit hashes. The Murmur functions
 * share one shape: whole blocks are mixed into a running state, the leftover bytes are gathered
 * into a last partial word, and final shifts and multiplications spread the bits. Unsigned
 * wrap-around is part of each result, and changing a constant, a shift or the order of steps
 * changes the hashes produced.
 */
#include "core/hash/hash_functions.h"

#include <cstring>

#include "core/base/unaligned_load.h"

namespace {



// bits must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
uint32_t Rotate32(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

}  // namespace

// ---- FNV-1a with avalanche ---------------------------------------------------------------

uint32_t HashStringFNV1a(const char* text)
{
    uint32_t hash = 0x811C9DC5u;
    if (text != nullptr) {
        for (const char* cursor = text; *cursor != '\0'; ++cursor) {
            // The int8_t cast fixes the sign extension, so the result does not depend on whether
            // plain char is signed.
            const auto byte = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*cursor)));
            hash = (hash ^ byte) * 0x01000193u;
        }
    }
    // These steps also run for empty text. The multipliers equal a shift and add: 0x2001 is h + (h
    // << 13), 9 is h + (h << 3) and 33 is h + (h << 5).
    hash *= 0x2001u;
    hash ^= hash >> 7;
    hash *= 9u;
    hash ^= hash >> 17;
    hash *= 33u;
    return hash;
}

// ---- MurmurHash64A ----------------------------------------------------------------------

uint64_t MurmurHash64A(const void* data, size_t length, uint64_t seed)
{
    constexpr uint64_t m = 0xC6A4A7935BD1E995ull;
    constexpr int r = 47;
    const auto* bytes = static_cast<const uint8_t*>(data);

    // Mixing the length into the start value lets inputs that differ only in trailing zero bytes
    // start from different states.
    uint64_t h = seed ^ (static_cast<uint64_t>(length) * m);
    const size_t blocks = length / 8;
    for (size_t block = 0; block < blocks; ++block) {
        uint64_t k = LoadUnaligned64(bytes + block * 8);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }

    const uint8_t* tail = bytes + blocks * 8;
    // The cases fall through from the highest leftover byte. With length 11, bytes 2, 1 and 0 of
    // the tail enter at bits 16, 8 and 0, followed by one multiplication; a multiple of 8 skips
    // both.
    switch (length & 7) {
    case 7: h ^= static_cast<uint64_t>(tail[6]) << 48; [[fallthrough]];
    case 6: h ^= static_cast<uint64_t>(tail[5]) << 40; [[fallthrough]];
    case 5: h ^= static_cast<uint64_t>(tail[4]) << 32; [[fallthrough]];
    case 4: h ^= static_cast<uint64_t>(tail[3]) << 24; [[fallthrough]];
    case 3: h ^= static_cast<uint64_t>(tail[2]) << 16; [[fallthrough]];
    case 2: h ^= static_cast<uint64_t>(tail[1]) << 8; [[fallthrough]];
    case 1:
        h ^= static_cast<uint64_t>(tail[0]);
        h *= m;
        break;
    default: break;
    }

    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

// ---- MurmurHash2A -----------------------------------------------------------------------

namespace {

constexpr uint32_t Murmur2Multiplier = 0x5BD1E995u;

// Scrambles k before joining it to h. Blocks, tail and length all pass through here.
void Murmur2Mix(uint32_t& h, uint32_t k)
{
    k *= Murmur2Multiplier;
    k ^= k >> 24;
    k *= Murmur2Multiplier;
    h *= Murmur2Multiplier;
    h ^= k;
}

}  // namespace

uint32_t MurmurHash2A(const void* data, size_t length, uint32_t seed)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t h = seed;
    const size_t blocks = length / 4;
    for (size_t block = 0; block < blocks; ++block)
        Murmur2Mix(h, LoadUnaligned32(bytes + block * 4));

    const uint8_t* tail = bytes + blocks * 4;
    uint32_t t = 0;
    switch (length & 3) {
    case 3: t ^= static_cast<uint32_t>(tail[2]) << 16; [[fallthrough]];
    case 2: t ^= static_cast<uint32_t>(tail[1]) << 8; [[fallthrough]];
    case 1: t ^= tail[0]; break;
    default: break;
    }
    // Mixed even when no bytes are left and t is 0, because the mix still multiplies h; skipping
    // it would change the hash of lengths divisible by 4.
    Murmur2Mix(h, t);
    Murmur2Mix(h, static_cast<uint32_t>(length));

    h ^= h >> 13;
    h *= Murmur2Multiplier;
    h ^= h >> 15;
    return h;
}

// ---- MurmurHash3 x86 32-bit -------------------------------------------------------------

void MurmurHash3_x86_32(const void* data, size_t length, uint32_t seed, uint32_t* out)
{
    constexpr uint32_t c1 = 0xCC9E2D51u;
    constexpr uint32_t c2 = 0x1B873593u;
    const auto* bytes = static_cast<const uint8_t*>(data);

    uint32_t h1 = seed;
    const size_t blocks = length / 4;
    for (size_t block = 0; block < blocks; ++block) {
        uint32_t k1 = LoadUnaligned32(bytes + block * 4);
        k1 *= c1;
        k1 = Rotate32(k1, 15);
        k1 *= c2;
        h1 ^= k1;
        h1 = Rotate32(h1, 13);
        h1 = h1 * 5 + 0xE6546B64u;
    }

    const uint8_t* tail = bytes + blocks * 4;
    uint32_t k1 = 0;
    // A partial word is scrambled like a block, but h1 gets no rotation or multiply-add
    // afterwards. Length 6 leaves 2 bytes, which form the low 16 bits of k1.
    switch (length & 3) {
    case 3: k1 ^= static_cast<uint32_t>(tail[2]) << 16; [[fallthrough]];
    case 2: k1 ^= static_cast<uint32_t>(tail[1]) << 8; [[fallthrough]];
    case 1:
        k1 ^= tail[0];
        k1 *= c1;
        k1 = Rotate32(k1, 15);
        k1 *= c2;
        h1 ^= k1;
        break;
    default: break;
    }

    h1 ^= static_cast<uint32_t>(length);
    // Multiplication carries only towards higher bits, so the right shifts are what bring high
    // bits back down to the low ones.
    h1 ^= h1 >> 16;
    h1 *= 0x85EBCA6Bu;
    h1 ^= h1 >> 13;
    h1 *= 0xC2B2AE35u;
    h1 ^= h1 >> 16;
    *out = h1;
}
