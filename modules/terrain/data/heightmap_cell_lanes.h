#pragma once
// Heightmap::GetCell's split of one axis, eight lanes at once (AVX2), for the lane forms of the
// heightmap's queries: held to 0..count - 1 (NaN to 0), then the index and the fraction, with
// the scalar form's operations in its order so each lane has the same bits.

#include <cstdint>
#include <immintrin.h>

namespace HeightmapLanes {

__attribute__((target("avx2"))) inline void CellOfWide(__m256 t, int32_t count, __m256i& index, __m256& fraction)
{
    const __m256 last = _mm256_set1_ps(float(count - 1));
    __m256 f = _mm256_mul_ps(t, last);
    f = _mm256_and_ps(f, _mm256_cmp_ps(f, _mm256_setzero_ps(), _CMP_GE_OQ));
    f = _mm256_blendv_ps(f, last, _mm256_cmp_ps(f, last, _CMP_GT_OQ));
    index = _mm256_cvttps_epi32(f);
    fraction = _mm256_sub_ps(f, _mm256_cvtepi32_ps(index));
}

}  // namespace HeightmapLanes
