#pragma once
// Random number states of the xorshift128 generator (Marsaglia): four 32-bit words x, y, z,
// w. One process-wide state serves the scripts' random functions and is copied into and out
// of the synchronised frame state; four-lane states let one SIMD step advance four
// generators at once, inline so that a caller's loop keeps the state in registers.
//
// Main thread only for the global state.

#include <cstdint>
#include <emmintrin.h>

struct GlobalRandomState {
    uint32_t x;
    uint32_t y;
    uint32_t z;
    uint32_t w;
};

// The process-wide state; all zero until someone seeds it.
GlobalRandomState* GetGlobalRandomState();

// Four generators side by side, word-major and lane-minor for SIMD loads: x of lanes 0 to 3,
// then y of lanes 0 to 3, then z, then w. Aligned so that each word row is one SSE load.
struct alignas(16) RandomState4 {
    static constexpr uint32_t LaneCount = 4;
    // A draw in [0, 1): the low 23 bits of a word times 2^-23.
    static constexpr uint32_t FloatMantissaMask = 0x7FFFFFu;
    static constexpr float FloatMantissaScale = 1.0f / 8388608.0f;

    uint32_t words[4 * LaneCount];

    uint32_t Word(uint32_t wordIndex, uint32_t lane) const { return words[wordIndex * LaneCount + lane]; }

    // Lane i starts from seed + 367 * i; each lane's next word is the one before times
    // 1812433253 plus 1 (all modulo 2^32).
    void Seed(uint32_t seed);
    // Lane i starts from seeds[i], its later words following the same recurrence.
    void Seed(const uint32_t (&seeds)[LaneCount]);

    // One xorshift128 step on every lane; out receives the four new w words.
    void Next(uint32_t out[LaneCount]) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Step()); }
    // One step on every lane; out lane i = (new w AND 0x7FFFFF) * 2^-23, in [0, 1).
    void NextFloat(float out[LaneCount])
    {
        const __m128i mantissa = _mm_and_si128(Step(), _mm_set1_epi32(int32_t(FloatMantissaMask)));
        _mm_storeu_ps(out, _mm_mul_ps(_mm_cvtepi32_ps(mantissa), _mm_set1_ps(FloatMantissaScale)));
    }

private:
    // Inline, so that a loop drawing from a state of its own keeps the state in registers.
    __m128i Step()
    {
        __m128i* rows = reinterpret_cast<__m128i*>(words);
        const __m128i x = _mm_load_si128(rows + 0);
        const __m128i w = _mm_load_si128(rows + 3);
        const __m128i t = _mm_xor_si128(x, _mm_slli_epi32(x, 11));
        const __m128i newW =
            _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
        _mm_store_si128(rows + 0, _mm_load_si128(rows + 1));
        _mm_store_si128(rows + 1, _mm_load_si128(rows + 2));
        _mm_store_si128(rows + 2, w);
        _mm_store_si128(rows + 3, newW);
        return newW;
    }
};

static_assert(sizeof(RandomState4) == 64, "sixteen packed words");
