// Heightmap queries over many points at once, eight lanes wide where the processor has AVX2.
// Every lane does the scalar query's operations in the scalar query's order, so each answer
// has the same bits.

#include <immintrin.h>

#include "modules/terrain/data/heightmap.h"
#include "modules/terrain/data/heightmap_cell_lanes.h"

namespace {

using HeightmapLanes::CellOfWide;

#define HEIGHTMAP_WIDE __attribute__((target("avx2")))

// A sample's world height: float(sample) * scale.y / SampleNormaliser.
HEIGHTMAP_WIDE inline __m256 WorldHeight(__m256i sample, __m256 heightScale)
{
    return _mm256_div_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(sample), heightScale),
                         _mm256_set1_ps(Heightmap::SampleNormaliser));
}

struct SamplePair {
    __m256 near;  // the sample at the cell's z
    __m256 far;   // the sample at the cell's far z, held to the map
};

// Samples (x, z) and (x, z + 1) come from one 32-bit read. On the last row, where the far
// sample is held to the near one, the read starts a sample earlier so that it stays inside
// the map, and its high half serves both.
HEIGHTMAP_WIDE inline SamplePair ReadPair(const int16_t* samples, __m256i x, __m256i z, __m256i lastRow,
                                          __m256i height, __m256 heightScale)
{
    const __m256i onLastRow = _mm256_cmpeq_epi32(z, lastRow);
    const __m256i start = _mm256_add_epi32(_mm256_mullo_epi32(x, height), _mm256_add_epi32(z, onLastRow));
    const __m256i both = _mm256_i32gather_epi32(reinterpret_cast<const int*>(samples), start, 2);
    const __m256i low = _mm256_srai_epi32(_mm256_slli_epi32(both, 16), 16);
    const __m256i high = _mm256_srai_epi32(both, 16);
    return {WorldHeight(_mm256_blendv_epi8(low, high, onLastRow), heightScale), WorldHeight(high, heightScale)};
}

HEIGHTMAP_WIDE void InterpolatedHeightsWide(const int16_t* samples, int32_t width, int32_t height, float scaleY,
                                            const float* us, const float* vs, float* out, uint32_t count)
{
    const __m256i lastColumn = _mm256_set1_epi32(width - 1);
    const __m256i lastRow = _mm256_set1_epi32(height - 1);
    const __m256i rows = _mm256_set1_epi32(height);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256 heightScale = _mm256_set1_ps(scaleY);
    for (uint32_t i = 0; i < count; i += 8) {
        __m256i ix, iz;
        __m256 tx, tz;
        CellOfWide(_mm256_loadu_ps(us + i), width, ix, tx);
        CellOfWide(_mm256_loadu_ps(vs + i), height, iz, tz);
        const __m256i ix1 = _mm256_min_epi32(_mm256_add_epi32(ix, one), lastColumn);
        const SamplePair column0 = ReadPair(samples, ix, iz, lastRow, rows, heightScale);
        const SamplePair column1 = ReadPair(samples, ix1, iz, lastRow, rows, heightScale);
        const __m256 h00 = column0.near, h01 = column0.far, h10 = column1.near, h11 = column1.far;
        const __m256 alongX = _mm256_add_ps(_mm256_add_ps(h00, _mm256_mul_ps(_mm256_sub_ps(h10, h00), tx)),
                                            _mm256_mul_ps(_mm256_sub_ps(h11, h10), tz));
        const __m256 alongZ = _mm256_add_ps(_mm256_add_ps(h00, _mm256_mul_ps(_mm256_sub_ps(h01, h00), tz)),
                                            _mm256_mul_ps(_mm256_sub_ps(h11, h01), tx));
        _mm256_storeu_ps(out + i, _mm256_blendv_ps(alongZ, alongX, _mm256_cmp_ps(tx, tz, _CMP_GT_OQ)));
    }
}

}  // namespace

void Heightmap::GetInterpolatedHeights(const float* u, const float* v, float* out, uint32_t count) const
{
    static const bool wide = __builtin_cpu_supports("avx2");
    // The pair reads need two samples in each column; an unfilled map reads 0 point by point.
    const bool readable = width >= 2 && height >= 2 && samples.Size() == uint64_t(width) * uint64_t(height);
    uint32_t done = 0;
    if (wide && readable) {
        done = count & ~7u;
        InterpolatedHeightsWide(samples.Data(), width, height, scale.y, u, v, out, done);
    }
    for (uint32_t i = done; i < count; ++i)
        out[i] = GetInterpolatedHeight(u[i], v[i]);
}
