/*
 * Hashes a byte range to 128 bits; hash1 and hash2 bring in two seed words and take out the
 * result, so the caller must set them first. Inputs below 192 bytes use a four-word state in
 * SpookyHash::Short. Longer inputs run 96-byte blocks through Mix on a twelve-word state, and End
 * absorbs the padded remainder. The two paths produce unrelated values, so the limit between them
 * is part of the hash's definition.
 */
#include "core/hash/spooky_hash.h"

#include <cstring>

#include "core/base/unaligned_load.h"

namespace {

// Fills the state words that receive no seed.
constexpr uint64_t SpookyConstant = 0xDEADBEEFDEADBEEFull;
constexpr size_t StateWords = 12;
constexpr size_t BlockSize = StateWords * 8;  // bytes of one long-path block
constexpr size_t ShortLimit = 2 * BlockSize;  // inputs below this take the short path

// bits must be 1 to 63, since a shift by 64 is undefined.
uint64_t Rotate64(uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }



// ---- Short path -------------------------------------------------------------------------

void ShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    // Each group rotates one word, adds the next and xors the sum into the word two places on.
    // Twelve groups go round the four words three times, and each reads values the previous ones
    // changed, so their order matters.
    h2 = Rotate64(h2, 50); h2 += h3; h0 ^= h2;
    h3 = Rotate64(h3, 52); h3 += h0; h1 ^= h3;
    h0 = Rotate64(h0, 30); h0 += h1; h2 ^= h0;
    h1 = Rotate64(h1, 41); h1 += h2; h3 ^= h1;
    h2 = Rotate64(h2, 54); h2 += h3; h0 ^= h2;
    h3 = Rotate64(h3, 48); h3 += h0; h1 ^= h3;
    h0 = Rotate64(h0, 38); h0 += h1; h2 ^= h0;
    h1 = Rotate64(h1, 37); h1 += h2; h3 ^= h1;
    h2 = Rotate64(h2, 62); h2 += h3; h0 ^= h2;
    h3 = Rotate64(h3, 34); h3 += h0; h1 ^= h3;
    h0 = Rotate64(h0, 5);  h0 += h1; h2 ^= h0;
    h1 = Rotate64(h1, 36); h1 += h2; h3 ^= h1;
}

void ShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    // Each step xors one word into its successor, rotates the first and adds it to the successor
    // again. The eleven steps end on h0 and h1, the two words Short returns.
    h3 ^= h2; h2 = Rotate64(h2, 15); h3 += h2;
    h0 ^= h3; h3 = Rotate64(h3, 52); h0 += h3;
    h1 ^= h0; h0 = Rotate64(h0, 26); h1 += h0;
    h2 ^= h1; h1 = Rotate64(h1, 51); h2 += h1;
    h3 ^= h2; h2 = Rotate64(h2, 28); h3 += h2;
    h0 ^= h3; h3 = Rotate64(h3, 9);  h0 += h3;
    h1 ^= h0; h0 = Rotate64(h0, 47); h1 += h0;
    h2 ^= h1; h1 = Rotate64(h1, 54); h2 += h1;
    h3 ^= h2; h2 = Rotate64(h2, 32); h3 += h2;
    h0 ^= h3; h3 = Rotate64(h3, 25); h0 += h3;
    h1 ^= h0; h0 = Rotate64(h0, 63); h1 += h0;
}

// ---- Long path --------------------------------------------------------------------------

struct LongState {
    uint64_t s[StateWords];
};

void Mix(const uint64_t* data, LongState& state)
{
    uint64_t* s = state.s;
    static constexpr int Rotations[StateWords] = {11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46};
    // Step i: s[i] += data[i]; s[i+2] ^= s[i+10]; s[i+11] ^= s[i]; rotate s[i]; s[i+11] += s[i+1]
    // (indices modulo 12).
    for (size_t i = 0; i < StateWords; ++i) {
        // Steps must run in order, because each also changes words that neighbouring steps use. In
        // step 11 the indices wrap: s[1] takes s[9], s[10] takes s[11], and s[10] then adds s[0].
        s[i] += data[i];
        s[(i + 2) % StateWords] ^= s[(i + 10) % StateWords];
        s[(i + 11) % StateWords] ^= s[i];
        s[i] = Rotate64(s[i], Rotations[i]);
        s[(i + 11) % StateWords] += s[(i + 1) % StateWords];
    }
}

void EndPartial(LongState& state)
{
    uint64_t* h = state.s;
    static constexpr int Rotations[StateWords] = {44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54};
    // Step i: h[i+11] += h[i+1]; h[i+2] ^= h[i+11]; rotate h[i+1] (indices modulo 12).
    for (size_t i = 0; i < StateWords; ++i) {
        // In step 11 this adds h[0] to h[10], xors h[10] into h[1] and rotates h[0] by 54.
        h[(i + 11) % StateWords] += h[(i + 1) % StateWords];
        h[(i + 2) % StateWords] ^= h[(i + 11) % StateWords];
        h[(i + 1) % StateWords] = Rotate64(h[(i + 1) % StateWords], Rotations[i]);
    }
}

void End(const uint64_t* data, LongState& state)
{
    // The final block is added without a Mix call; the three passes below do its mixing, and their
    // number affects the result.
    for (size_t i = 0; i < StateWords; ++i)
        state.s[i] += data[i];
    EndPartial(state);
    EndPartial(state);
    EndPartial(state);
}

void LoadBlock(const uint8_t* bytes, uint64_t* words)
{
    // Copies the block into aligned words, so Mix and End can index it whatever the input's
    // alignment.
    for (size_t i = 0; i < StateWords; ++i)
        words[i] = LoadUnaligned64(bytes + i * 8);
}

}  // namespace

void SpookyHash::Short(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t remainder = length % 32;
    uint64_t a = *hash1;
    uint64_t b = *hash2;
    uint64_t c = SpookyConstant;
    uint64_t d = SpookyConstant;

    // Shorter inputs skip the mixing rounds and go straight to the tail switch and ShortEnd.
    if (length > 15) {
        // With length 60, one 32-byte round runs and 28 bytes remain; the step after the loop
        // takes 16 of them, leaving 12 for the switch.
        const uint8_t* end = bytes + (length / 32) * 32;
        for (; bytes < end; bytes += 32) {
            c += LoadUnaligned64(bytes);
            d += LoadUnaligned64(bytes + 8);
            ShortMix(a, b, c, d);
            // The second half of the 32 bytes enters after the mix, so it is first stirred by the
            // next ShortMix or by ShortEnd.
            a += LoadUnaligned64(bytes + 16);
            b += LoadUnaligned64(bytes + 24);
        }
        if (remainder >= 16) {
            c += LoadUnaligned64(bytes);
            d += LoadUnaligned64(bytes + 8);
            ShortMix(a, b, c, d);
            bytes += 16;
            remainder -= 16;
        }
    }

    // The last 0 to 15 bytes, and the length.
    d += static_cast<uint64_t>(length) << 56;
    // Only the low 8 bits of the length survive the shift into the top byte of d. Tail bytes reach
    // bit 55 at most, so they occupy the bits below it. With 13 bytes left, byte 12 enters d at
    // bit 32, bytes 8 to 11 fill its low half and bytes 0 to 7 go to c.
    switch (remainder) {
    case 15: d += static_cast<uint64_t>(bytes[14]) << 48; [[fallthrough]];
    case 14: d += static_cast<uint64_t>(bytes[13]) << 40; [[fallthrough]];
    case 13: d += static_cast<uint64_t>(bytes[12]) << 32; [[fallthrough]];
    case 12:
        d += LoadUnaligned32(bytes + 8);
        c += LoadUnaligned64(bytes);
        break;
    case 11: d += static_cast<uint64_t>(bytes[10]) << 16; [[fallthrough]];
    case 10: d += static_cast<uint64_t>(bytes[9]) << 8; [[fallthrough]];
    case 9: d += static_cast<uint64_t>(bytes[8]); [[fallthrough]];
    case 8: c += LoadUnaligned64(bytes); break;
    case 7: c += static_cast<uint64_t>(bytes[6]) << 48; [[fallthrough]];
    case 6: c += static_cast<uint64_t>(bytes[5]) << 40; [[fallthrough]];
    case 5: c += static_cast<uint64_t>(bytes[4]) << 32; [[fallthrough]];
    case 4: c += LoadUnaligned32(bytes); break;
    case 3: c += static_cast<uint64_t>(bytes[2]) << 16; [[fallthrough]];
    case 2: c += static_cast<uint64_t>(bytes[1]) << 8; [[fallthrough]];
    case 1: c += static_cast<uint64_t>(bytes[0]); break;
    // Nothing is left over, as with lengths 0, 16 or 32.
    default:
        c += SpookyConstant;
        d += SpookyConstant;
        break;
    }
    ShortEnd(a, b, c, d);
    *hash1 = a;
    *hash2 = b;
}

void SpookyHash128(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    if (length < ShortLimit) {
        SpookyHash::Short(data, length, hash1, hash2);
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    LongState state;
    // The state is four repeats of seed one, seed two and the constant.
    state.s[0] = state.s[3] = state.s[6] = state.s[9] = *hash1;
    state.s[1] = state.s[4] = state.s[7] = state.s[10] = *hash2;
    state.s[2] = state.s[5] = state.s[8] = state.s[11] = SpookyConstant;

    uint64_t block[StateWords];
    // Length 200 gives two whole blocks and a remainder of 8.
    const size_t wholeBlocks = length / BlockSize;
    for (size_t index = 0; index < wholeBlocks; ++index) {
        LoadBlock(bytes + index * BlockSize, block);
        Mix(block, state);
    }

    // The last partial block, zero-padded, with its byte count in its last byte.
    const size_t remainder = length - wholeBlocks * BlockSize;
    uint8_t last[BlockSize] = {};
    std::memcpy(last, bytes + wholeBlocks * BlockSize, remainder);
    // The remainder is at most 95, so this byte is still free and the count fits. A length
    // divisible by 96 still passes an all-zero block to End.
    last[BlockSize - 1] = static_cast<uint8_t>(remainder);
    LoadBlock(last, block);
    End(block, state);

    *hash1 = state.s[0];
    *hash2 = state.s[1];
}
