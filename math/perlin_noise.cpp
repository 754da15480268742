#include "math/perlin_noise.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <immintrin.h>

#include "math/random.h"

namespace {

constexpr uint32_t TableSize = 256;
constexpr uint32_t LatticeMask = TableSize - 1;
// The table's shuffle is drawn once from this seed; any fixed seed gives a sound table, and
// fixing it keeps the noise the same from build to build.
constexpr uint32_t ShuffleSeed = 0x5EED1234u;

// A shuffled 0..255, written twice so that a hash plus a masked index never leaves the table.
constexpr std::array<uint8_t, 2 * TableSize> MakePermutation()
{
    std::array<uint8_t, 2 * TableSize> table{};
    for (uint32_t i = 0; i < TableSize; ++i)
        table[i] = static_cast<uint8_t>(i);
    RandomState shuffle{};
    Random::InitState(shuffle, ShuffleSeed);
    for (uint32_t i = TableSize - 1; i > 0; --i) {
        const uint32_t j = Random::NextUInt(shuffle) % (i + 1);
        const uint8_t kept = table[i];
        table[i] = table[j];
        table[j] = kept;
    }
    for (uint32_t i = 0; i < TableSize; ++i)
        table[TableSize + i] = table[i];
    return table;
}

constexpr std::array<uint8_t, 2 * TableSize> Permutation = MakePermutation();

// Tables for gathers, each entry holding two neighbours so that one read gives both:
// PairedPermutation[i] = P[i] | P[i + 1] << 16, and PairedCornerHash[i] = H[i] | H[i + 1] << 16
// with H[i] = P[P[i]], the corners' double hash.
constexpr uint32_t PairedSize = 2 * TableSize - 1;

constexpr std::array<int32_t, PairedSize> MakePairedPermutation()
{
    std::array<int32_t, PairedSize> paired{};
    for (uint32_t i = 0; i < PairedSize; ++i)
        paired[i] = int32_t(uint32_t(Permutation[i]) | uint32_t(Permutation[i + 1]) << 16);
    return paired;
}

constexpr std::array<int32_t, PairedSize> MakePairedCornerHash()
{
    std::array<int32_t, PairedSize> paired{};
    for (uint32_t i = 0; i < PairedSize; ++i)
        paired[i] = int32_t(uint32_t(Permutation[Permutation[i]]) | uint32_t(Permutation[Permutation[i + 1]]) << 16);
    return paired;
}

alignas(64) constexpr std::array<int32_t, PairedSize> PairedPermutation = MakePairedPermutation();
alignas(64) constexpr std::array<int32_t, PairedSize> PairedCornerHash = MakePairedCornerHash();

// The cell's index in the table. Through a wide integer of the cell taken modulo the period, so
// a huge coordinate still gives a masked index; a non-finite one gives cell 0.
uint32_t LatticeIndex(float cell)
{
    const float wrapped = std::isfinite(cell) ? std::fmod(cell, static_cast<float>(TableSize)) : 0.0f;
    return static_cast<uint32_t>(static_cast<int64_t>(wrapped)) & LatticeMask;
}

float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
float Lerp(float t, float a, float b) { return a + t * (b - a); }

// The offset's dot product with the hash's gradient: one of (+-1, +-1), (+-1, 0), (0, +-1),
// the plane's share of the sixteen edge directions of the cube.
float Gradient(uint32_t hash, float x, float y)
{
    const uint32_t h = hash & 15u;
    const float u = h < 8 ? x : y;
    const float v = h < 4 ? y : (h == 12 || h == 14 ? x : 0.0f);
    return ((h & 1u) != 0 ? -u : u) + ((h & 2u) != 0 ? -v : v);
}

}  // namespace

float PerlinNoise::Noise2(float x, float y)
{
    // Mirrored about both axes: the value depends on |x| and |y| only.
    x = std::fabs(x);
    y = std::fabs(y);
    const float cellX = std::floor(x);
    const float cellY = std::floor(y);
    const uint32_t ix = LatticeIndex(cellX);
    const uint32_t iy = LatticeIndex(cellY);
    // Bounded by 1: only a coordinate past a 32-bit integer part could leave more.
    const float fx = std::fmin(x - cellX, 1.0f);
    const float fy = std::fmin(y - cellY, 1.0f);
    const float u = Fade(fx);
    const float v = Fade(fy);
    const uint32_t a = Permutation[ix] + iy;
    const uint32_t b = Permutation[ix + 1] + iy;
    // Each corner hashed once more, as the three-dimensional form does for its z = 0 layer.
    const float bottom = Lerp(u, Gradient(Permutation[Permutation[a]], fx, fy),
                              Gradient(Permutation[Permutation[b]], fx - 1.0f, fy));
    const float top = Lerp(u, Gradient(Permutation[Permutation[a + 1]], fx, fy - 1.0f),
                           Gradient(Permutation[Permutation[b + 1]], fx - 1.0f, fy - 1.0f));
    return Lerp(v, bottom, top);
}

// ======== Eight points at a time ========

namespace {

#define NOISE_WIDE __attribute__((target("avx2")))

// Entries i and i + 1 of a paired table: the low and the high half of entry i.
NOISE_WIDE inline void ReadPair(const std::array<int32_t, PairedSize>& table, __m256i index, __m256i& first,
                                __m256i& second)
{
    const __m256i both = _mm256_i32gather_epi32(table.data(), index, 4);
    first = _mm256_and_si256(both, _mm256_set1_epi32(0xFFFF));
    second = _mm256_srli_epi32(both, 16);
}

NOISE_WIDE inline __m256 Select(__m256 mask, __m256 whenTrue, __m256 whenFalse)
{
    return _mm256_blendv_ps(whenFalse, whenTrue, mask);
}

NOISE_WIDE inline __m256 IsBitSet(__m256i value, int32_t bit)
{
    const __m256i b = _mm256_set1_epi32(bit);
    return _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(value, b), b));
}

NOISE_WIDE inline __m256 Equals(__m256i value, int32_t wanted)
{
    return _mm256_castsi256_ps(_mm256_cmpeq_epi32(value, _mm256_set1_epi32(wanted)));
}

// Gradient's selections lane by lane; a negation flips the sign bit, as unary minus does.
NOISE_WIDE inline __m256 GradientWide(__m256i hash, __m256 x, __m256 y)
{
    const __m256i h = _mm256_and_si256(hash, _mm256_set1_epi32(15));
    const __m256 below8 = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(8), h));
    const __m256 below4 = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(4), h));
    const __m256 takesX = _mm256_or_ps(Equals(h, 12), Equals(h, 14));
    const __m256 u = Select(below8, x, y);
    const __m256 v = Select(below4, y, Select(takesX, x, _mm256_setzero_ps()));
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 signedU = Select(IsBitSet(h, 1), _mm256_xor_ps(u, sign), u);
    const __m256 signedV = Select(IsBitSet(h, 2), _mm256_xor_ps(v, sign), v);
    return _mm256_add_ps(signedU, signedV);
}

NOISE_WIDE inline __m256 FadeWide(__m256 t)
{
    const __m256 cube = _mm256_mul_ps(_mm256_mul_ps(t, t), t);
    const __m256 inner = _mm256_sub_ps(_mm256_mul_ps(t, _mm256_set1_ps(6.0f)), _mm256_set1_ps(15.0f));
    return _mm256_mul_ps(cube, _mm256_add_ps(_mm256_mul_ps(t, inner), _mm256_set1_ps(10.0f)));
}

NOISE_WIDE inline __m256 LerpWide(__m256 t, __m256 a, __m256 b) { return _mm256_add_ps(a, _mm256_mul_ps(t, _mm256_sub_ps(b, a))); }

NOISE_WIDE void Noise2Wide(const float* xs, const float* ys, float* out, uint32_t count)
{
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    // Below 2^31 the cell converts to a 32-bit integer whose low byte is the one the wide
    // integer of the cell modulo the period has.
    const __m256 limit = _mm256_set1_ps(2147483648.0f);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256i mask = _mm256_set1_epi32(int32_t(LatticeMask));
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 x = _mm256_and_ps(_mm256_loadu_ps(xs + i), magnitude);
        const __m256 y = _mm256_and_ps(_mm256_loadu_ps(ys + i), magnitude);
        const __m256 inRange = _mm256_and_ps(_mm256_cmp_ps(x, limit, _CMP_LT_OQ), _mm256_cmp_ps(y, limit, _CMP_LT_OQ));
        if (_mm256_movemask_ps(inRange) != 0xFF) {
            for (uint32_t k = i; k < i + 8; ++k)
                out[k] = PerlinNoise::Noise2(xs[k], ys[k]);
            continue;
        }
        const __m256 cellX = _mm256_floor_ps(x);
        const __m256 cellY = _mm256_floor_ps(y);
        const __m256i ix = _mm256_and_si256(_mm256_cvttps_epi32(cellX), mask);
        const __m256i iy = _mm256_and_si256(_mm256_cvttps_epi32(cellY), mask);
        const __m256 fx = _mm256_min_ps(_mm256_sub_ps(x, cellX), one);
        const __m256 fy = _mm256_min_ps(_mm256_sub_ps(y, cellY), one);
        const __m256 u = FadeWide(fx);
        const __m256 v = FadeWide(fy);
        // a = P[ix] + iy and b = P[ix + 1] + iy, at most 510: inside the paired tables.
        __m256i pa, pb;
        ReadPair(PairedPermutation, ix, pa, pb);
        const __m256i a = _mm256_add_epi32(pa, iy);
        const __m256i b = _mm256_add_epi32(pb, iy);
        __m256i hashA, hashA1, hashB, hashB1;
        ReadPair(PairedCornerHash, a, hashA, hashA1);
        ReadPair(PairedCornerHash, b, hashB, hashB1);
        const __m256 fx1 = _mm256_sub_ps(fx, one);
        const __m256 fy1 = _mm256_sub_ps(fy, one);
        const __m256 bottom = LerpWide(u, GradientWide(hashA, fx, fy), GradientWide(hashB, fx1, fy));
        const __m256 top = LerpWide(u, GradientWide(hashA1, fx, fy1), GradientWide(hashB1, fx1, fy1));
        _mm256_storeu_ps(out + i, LerpWide(v, bottom, top));
    }
    for (; i < count; ++i)
        out[i] = PerlinNoise::Noise2(xs[i], ys[i]);
}

void Noise2Each(const float* xs, const float* ys, float* out, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        out[i] = PerlinNoise::Noise2(xs[i], ys[i]);
}

}  // namespace

void PerlinNoise::Noise2Lanes(const float* x, const float* y, float* out, uint32_t count)
{
    using Kernel = void (*)(const float*, const float*, float*, uint32_t);
    static const Kernel chosen = __builtin_cpu_supports("avx2") ? &Noise2Wide : &Noise2Each;
    chosen(x, y, out, count);
}
