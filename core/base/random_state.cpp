#include "core/base/random_state.h"

#include <emmintrin.h>

namespace {
constinit GlobalRandomState globalRandomState{};

constexpr uint32_t LaneSeedStep = 367;
constexpr uint32_t WordMultiplier = 1812433253u;
constexpr uint32_t FloatMantissaMask = 0x7FFFFFu;
constexpr float FloatMantissaScale = 1.0f / 8388608.0f;

void SeedLane(RandomState4& state, uint32_t lane, uint32_t seed)
{
    uint32_t word = seed;
    for (uint32_t wordIndex = 0; wordIndex < 4; ++wordIndex) {
        state.words[wordIndex * RandomState4::LaneCount + lane] = word;
        word = word * WordMultiplier + 1u;
    }
}

// The step on all four lanes at once; answers the new w row.
__m128i Step(RandomState4& state)
{
    __m128i* rows = reinterpret_cast<__m128i*>(state.words);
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
}  // namespace

GlobalRandomState* GetGlobalRandomState() { return &globalRandomState; }

void RandomState4::Seed(uint32_t seed)
{
    for (uint32_t lane = 0; lane < LaneCount; ++lane)
        SeedLane(*this, lane, seed + LaneSeedStep * lane);
}

void RandomState4::Seed(const uint32_t (&seeds)[LaneCount])
{
    for (uint32_t lane = 0; lane < LaneCount; ++lane)
        SeedLane(*this, lane, seeds[lane]);
}

void RandomState4::Next(uint32_t out[LaneCount])
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Step(*this));
}

void RandomState4::NextFloat(float out[LaneCount])
{
    const __m128i mantissa = _mm_and_si128(Step(*this), _mm_set1_epi32(int32_t(FloatMantissaMask)));
    _mm_storeu_ps(out, _mm_mul_ps(_mm_cvtepi32_ps(mantissa), _mm_set1_ps(FloatMantissaScale)));
}
