#include "math/perlin_noise.h"

#include <array>
#include <cmath>
#include <cstdint>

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
