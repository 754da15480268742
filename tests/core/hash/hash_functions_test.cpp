/*
 * Checks Murmur and FNV-1a hashes against published numbers, and checks that Murmur and Spooky
 * results stay the same when the input starts at an odd address. VerificationCode takes the hash
 * as a callable with one output form, so functions that return a value and one that writes through
 * a pointer share the same loop. Avalanche and UnsignedFNV1a rebuild the expected HashStringFNV1a
 * results from separate steps.
 */
#include "core/hash/hash_functions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/hash/spooky_hash.h"

namespace {

// The published verification code of a hash function: hash the keys {}, {0}, {0, 1}, ...
// {0..254} with seeds 256, 255, ... 2, then hash the concatenated results with seed 0;
// the code is the first four bytes of that, little-endian.
template <class HashFunction>
uint32_t VerificationCode(size_t hashBytes, HashFunction hash)
{
    uint8_t key[256];
    std::vector<uint8_t> results(hashBytes * 256);
    for (uint32_t index = 0; index < 256; ++index) {
        key[index] = static_cast<uint8_t>(index);
        // The length is index, so the byte just stored is not hashed until the next round: index 0
        // hashes the empty key with seed 256, and index 255 hashes the bytes 0 to 254 with seed 1.
        hash(key, index, 256 - index, &results[index * hashBytes]);
    }
    std::vector<uint8_t> final(hashBytes);
    hash(results.data(), results.size(), 0, final.data());
    // The cast matters for the top byte: it would otherwise be promoted to int, and a value of
    // 0x80 or more shifted by 24 does not fit there. hashBytes must be at least 4.
    return final[0] | final[1] << 8 | final[2] << 16 | static_cast<uint32_t>(final[3]) << 24;
}

// The avalanche steps that follow plain FNV-1a.
uint32_t Avalanche(uint32_t h)
{
    // Each multiplication equals a shift and an add modulo 2^32: 0x2001 is h + (h << 13), 9 is h +
    // (h << 3) and 33 is h + (h << 5).
    h *= 0x2001u;
    h ^= h >> 7;
    h *= 9u;
    h ^= h >> 17;
    h *= 33u;
    return h;
}

uint32_t UnsignedFNV1a(const char* text)
{
    uint32_t h = 0x811C9DC5u;
    for (const char* cursor = text; *cursor != '\0'; ++cursor)
        h = (h ^ static_cast<uint8_t>(*cursor)) * 0x01000193u;
    return h;
}

}  // namespace

TEST(HashStringFNV1a, IsPublishedFNV1aFollowedByTheAvalancheSteps)
{
    struct Case {
        const char* text;
        uint32_t fnv1a;  // published 32-bit FNV-1a values
    };
    const Case cases[] = {{"", 0x811C9DC5u}, {"a", 0xE40C292Cu}, {"foobar", 0xBF9CF968u}};
    for (const Case& c : cases)
        EXPECT_EQ(HashStringFNV1a(c.text), Avalanche(c.fnv1a)) << c.text;
    EXPECT_EQ(HashStringFNV1a(nullptr), HashStringFNV1a(""));
}

TEST(HashStringFNV1a, TakesBytesAbove0x7FAsSignedValues)
{
    // As a signed char 0xE9 is -23, which widens to 0xFFFFFFE9, so the xor also flips the upper 24
    // bits of the state.
    EXPECT_EQ(HashStringFNV1a("\xE9"), Avalanche((0x811C9DC5u ^ 0xFFFFFFE9u) * 0x01000193u));
    const char* text = "caf\xE9 cr\xE8me";
    EXPECT_NE(HashStringFNV1a(text), Avalanche(UnsignedFNV1a(text)));
    EXPECT_EQ(HashStringFNV1a("plain ascii"), Avalanche(UnsignedFNV1a("plain ascii")));
}

TEST(MurmurHash, MatchesThePublishedVerificationCodes)
{
    EXPECT_EQ(VerificationCode(8,
                               [](const void* data, size_t length, uint32_t seed, uint8_t* out) {
                                   const uint64_t h = MurmurHash64A(data, length, seed);
                                   std::memcpy(out, &h, sizeof(h));
                               }),
              0x1F0D3804u);
    EXPECT_EQ(VerificationCode(4,
                               [](const void* data, size_t length, uint32_t seed, uint8_t* out) {
                                   const uint32_t h = MurmurHash2A(data, length, seed);
                                   std::memcpy(out, &h, sizeof(h));
                               }),
              0x7FBD4396u);
    EXPECT_EQ(VerificationCode(4,
                               [](const void* data, size_t length, uint32_t seed, uint8_t* out) {
                                   uint32_t h = 0;
                                   MurmurHash3_x86_32(data, length, seed, &h);
                                   std::memcpy(out, &h, sizeof(h));
                               }),
              0xB0F57EE3u);
}

TEST(MurmurHash, Murmur3MatchesPublishedSingleValues)
{
    struct Case {
        const char* text;
        uint32_t seed;
        uint32_t hash;
    };
    const Case cases[] = {{"", 0, 0u}, {"", 1, 0x514E28B7u}, {"", 0xFFFFFFFFu, 0x81F16F39u}, {"test", 0, 0xBA6BD213u}};
    for (const Case& c : cases) {
        // Starts at 1 because the first case expects 0: a function that left its output untouched
        // would otherwise pass.
        uint32_t h = 1;
        MurmurHash3_x86_32(c.text, std::strlen(c.text), c.seed, &h);
        EXPECT_EQ(h, c.hash) << '"' << c.text << "\" seed " << c.seed;
    }
}

TEST(HashFunctions, ResultsDoNotDependOnTheBufferAlignment)
{
    alignas(16) uint8_t storage[300 + 8];
    for (size_t index = 0; index < sizeof(storage); ++index)
        storage[index] = static_cast<uint8_t>(index * 7 + 3);
    for (size_t length : {size_t{0}, size_t{3}, size_t{15}, size_t{31}, size_t{200}, size_t{300}}) {
        // One byte longer than the message, so that length bytes fit from offset 1; for length 0
        // the pointer data() + 1 is still a valid end pointer.
        std::vector<uint8_t> shifted(storage, storage + length + 1);
        const uint8_t* aligned = storage;
        const uint8_t* odd = shifted.data() + 1;
        std::memmove(shifted.data() + 1, storage, length);

        EXPECT_EQ(MurmurHash64A(aligned, length, 9), MurmurHash64A(odd, length, 9)) << length;
        EXPECT_EQ(MurmurHash2A(aligned, length, 9), MurmurHash2A(odd, length, 9)) << length;
        uint32_t a = 0, b = 0;
        MurmurHash3_x86_32(aligned, length, 9, &a);
        MurmurHash3_x86_32(odd, length, 9, &b);
        EXPECT_EQ(a, b) << length;
        // Both values are seeds going in and hashes coming out, so the two runs must start from
        // the same pair.
        uint64_t a1 = 1, a2 = 2, b1 = 1, b2 = 2;
        SpookyHash128(aligned, length, &a1, &a2);
        SpookyHash128(odd, length, &b1, &b2);
        EXPECT_EQ(a1, b1) << length;
        EXPECT_EQ(a2, b2) << length;
    }
}
