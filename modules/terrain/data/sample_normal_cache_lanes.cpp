// SampleNormalCache's work in eight lanes (AVX2): the whole window's sample normals, interior
// runs of eight samples along z at a time, and the blend of the four sample normals around
// eight points at a time. Each lane does Heightmap::ComputeSampleNormal's and
// BlendSampleNormals' operations in their order, so the bits are the same.

#include <algorithm>
#include <immintrin.h>

#include "modules/terrain/data/heightmap.h"
#include "modules/terrain/data/heightmap_cell_lanes.h"
#include "modules/terrain/data/sample_normal_cache.h"

namespace {

using HeightmapLanes::CellOfWide;

#define NORMALS_WIDE __attribute__((target("avx2")))

struct WideNormal {
    __m256 x, y, z;
};

// n / |n|, or the zero vector when |n| is not above 0.
NORMALS_WIDE inline WideNormal NormalizedOrZero(__m256 x, __m256 y, __m256 z)
{
    const __m256 length =
        _mm256_sqrt_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, x), _mm256_mul_ps(y, y)), _mm256_mul_ps(z, z)));
    const __m256 positive = _mm256_cmp_ps(length, _mm256_setzero_ps(), _CMP_GT_OQ);
    return {_mm256_and_ps(_mm256_div_ps(x, length), positive), _mm256_and_ps(_mm256_div_ps(y, length), positive),
            _mm256_and_ps(_mm256_div_ps(z, length), positive)};
}

// Eight samples of one column from z on, times the height scale.
NORMALS_WIDE inline __m256 Heights(const int16_t* column, int32_t z, __m256 heightScale)
{
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + z));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(raw)), heightScale);
}

// The Sobel normals of samples (x, z) .. (x, z + 7), all of whose neighbours lie in the map.
NORMALS_WIDE void InteriorNormals(const int16_t* samples, int32_t height, int32_t x, int32_t z,
                                  const Vector3f& sampleScale, Vector3f* out)
{
    const __m256 scaleY = _mm256_set1_ps(sampleScale.y);
    const __m256 two = _mm256_set1_ps(2.0f);
    const int16_t* left = samples + int64_t(x - 1) * height;
    const int16_t* middle = samples + int64_t(x) * height;
    const int16_t* right = samples + int64_t(x + 1) * height;
    const __m256 l0 = Heights(left, z - 1, scaleY), l1 = Heights(left, z, scaleY), l2 = Heights(left, z + 1, scaleY);
    const __m256 m0 = Heights(middle, z - 1, scaleY), m2 = Heights(middle, z + 1, scaleY);
    const __m256 r0 = Heights(right, z - 1, scaleY), r1 = Heights(right, z, scaleY), r2 = Heights(right, z + 1, scaleY);
    const __m256 gx = _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(r0, _mm256_mul_ps(two, r1)), r2),
                                    _mm256_add_ps(_mm256_add_ps(l0, _mm256_mul_ps(two, l1)), l2));
    const __m256 gz = _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(l2, _mm256_mul_ps(two, m2)), r2),
                                    _mm256_add_ps(_mm256_add_ps(l0, _mm256_mul_ps(two, m0)), r0));
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const WideNormal n = NormalizedOrZero(_mm256_div_ps(_mm256_xor_ps(gx, sign), _mm256_set1_ps(sampleScale.x)),
                                          _mm256_set1_ps(Heightmap::NormalVerticalTerm),
                                          _mm256_div_ps(_mm256_xor_ps(gz, sign), _mm256_set1_ps(sampleScale.z)));
    alignas(32) float xs[8], ys[8], zs[8];
    _mm256_store_ps(xs, n.x);
    _mm256_store_ps(ys, n.y);
    _mm256_store_ps(zs, n.z);
    for (int k = 0; k < 8; ++k)
        out[k] = Vector3f(xs[k], ys[k], zs[k]);
}

NORMALS_WIDE inline WideNormal Gather(const float* normals, __m256i at)
{
    const __m256i three = _mm256_add_epi32(_mm256_add_epi32(at, at), at);
    return {_mm256_i32gather_ps(normals, three, 4), _mm256_i32gather_ps(normals + 1, three, 4),
            _mm256_i32gather_ps(normals + 2, three, 4)};
}

// (q0 * (1 - t) + q1 * t), one component.
NORMALS_WIDE inline __m256 Mix(__m256 q0, __m256 q1, __m256 oneLess, __m256 t)
{
    return _mm256_add_ps(_mm256_mul_ps(q0, oneLess), _mm256_mul_ps(q1, t));
}

// BlendSampleNormals' sum for one component: (q00 (1 - tx) + q10 tx)(1 - tz) + (q01 (1 - tx) + q11 tx) tz.
NORMALS_WIDE inline __m256 Blend(__m256 q00, __m256 q10, __m256 q01, __m256 q11, __m256 ux, __m256 tx, __m256 uz,
                                 __m256 tz)
{
    return _mm256_add_ps(_mm256_mul_ps(Mix(q00, q10, ux, tx), uz), _mm256_mul_ps(Mix(q01, q11, ux, tx), tz));
}

static_assert(sizeof(Vector3f) == 3 * sizeof(float), "window normals are read as packed floats");

// Window samples (xBegin + wx, zBegin + wz) at out[wx * zCount + wz].
NORMALS_WIDE void WindowNormalsWide(const Heightmap& map, int32_t xBegin, int32_t zBegin, int32_t xCount,
                                    int32_t zCount, Vector3f* out)
{
    const int32_t width = map.GetWidth(), height = map.GetHeight();
    const int16_t* samples = map.Samples().Data();
    const Vector3f& scale = map.GetScale();
    const Vector3f sampleScale(scale.x, scale.y / Heightmap::SampleNormaliser, scale.z);
    for (int32_t wx = 0; wx < xCount; ++wx) {
        const int32_t x = xBegin + wx;
        const bool interiorColumn = x >= 1 && x <= width - 2;
        Vector3f* column = out + size_t(wx) * size_t(zCount);
        // The samples whose neighbours all lie in the map go eight at a time, the last run
        // moved back to end with them (the samples it repeats come out the same); the map's
        // edges clamp their neighbours and go one by one, as the scalar form does.
        const int32_t first = std::max(zBegin, 1), last = std::min(zBegin + zCount - 1, height - 2);
        const bool runs = interiorColumn && last - first + 1 >= 8;
        for (int32_t wz = 0; wz < zCount;) {
            const int32_t z = zBegin + wz;
            if (runs && z >= first && z <= last) {
                const int32_t start = std::min(z, last - 7);
                InteriorNormals(samples, height, x, start, sampleScale, column + (start - zBegin));
                wz = start - zBegin + 8;
            } else {
                column[wz] = Heightmap::ComputeSampleNormal(x, z, width, height, samples, sampleScale);
                ++wz;
            }
        }
    }
}

// Eight points' blended normals from a whole window; false, writing nothing, when a corner of
// a point's cell lies outside it.
NORMALS_WIDE bool BlendEightWide(const Heightmap& map, const float* window, int32_t xBegin, int32_t zBegin,
                                 int32_t xCount, int32_t zCount, const float* us, const float* vs, float* xs,
                                 float* ys, float* zs)
{
    __m256i ix, iz;
    __m256 tx, tz;
    CellOfWide(_mm256_loadu_ps(us), map.GetWidth(), ix, tx);
    CellOfWide(_mm256_loadu_ps(vs), map.GetHeight(), iz, tz);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i ix1 = _mm256_min_epi32(_mm256_add_epi32(ix, one), _mm256_set1_epi32(map.GetWidth() - 1));
    const __m256i iz1 = _mm256_min_epi32(_mm256_add_epi32(iz, one), _mm256_set1_epi32(map.GetHeight() - 1));
    const __m256i wx0 = _mm256_sub_epi32(ix, _mm256_set1_epi32(xBegin));
    const __m256i wx1 = _mm256_sub_epi32(ix1, _mm256_set1_epi32(xBegin));
    const __m256i wz0 = _mm256_sub_epi32(iz, _mm256_set1_epi32(zBegin));
    const __m256i wz1 = _mm256_sub_epi32(iz1, _mm256_set1_epi32(zBegin));
    const __m256i minusOne = _mm256_set1_epi32(-1);
    const __m256i outside = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpgt_epi32(minusOne, wx0), _mm256_cmpgt_epi32(wx1, _mm256_set1_epi32(xCount - 1))),
        _mm256_or_si256(_mm256_cmpgt_epi32(minusOne, wz0), _mm256_cmpgt_epi32(wz1, _mm256_set1_epi32(zCount - 1))));
    if (!_mm256_testz_si256(outside, outside))
        return false;
    const __m256i rows = _mm256_set1_epi32(zCount);
    const WideNormal q00 = Gather(window, _mm256_add_epi32(_mm256_mullo_epi32(wx0, rows), wz0));
    const WideNormal q10 = Gather(window, _mm256_add_epi32(_mm256_mullo_epi32(wx1, rows), wz0));
    const WideNormal q01 = Gather(window, _mm256_add_epi32(_mm256_mullo_epi32(wx0, rows), wz1));
    const WideNormal q11 = Gather(window, _mm256_add_epi32(_mm256_mullo_epi32(wx1, rows), wz1));
    const __m256 unit = _mm256_set1_ps(1.0f);
    const __m256 ux = _mm256_sub_ps(unit, tx), uz = _mm256_sub_ps(unit, tz);
    const WideNormal n = NormalizedOrZero(Blend(q00.x, q10.x, q01.x, q11.x, ux, tx, uz, tz),
                                          Blend(q00.y, q10.y, q01.y, q11.y, ux, tx, uz, tz),
                                          Blend(q00.z, q10.z, q01.z, q11.z, ux, tx, uz, tz));
    _mm256_storeu_ps(xs, n.x);
    _mm256_storeu_ps(ys, n.y);
    _mm256_storeu_ps(zs, n.z);
    return true;
}

}  // namespace

void SampleNormalCache::ComputeWholeWindow()
{
    WindowNormalsWide(heightmap, xBegin, zBegin, xCount, zCount, normals.Data());
    std::fill(known.begin(), known.end(), uint8_t(1));
    whole = true;
}

void SampleNormalCache::GetInterpolatedNormals(const float* u, const float* v, float* x, float* y, float* z,
                                               uint32_t count)
{
    uint32_t i = 0;
    if (whole)
        for (; i + 8 <= count; i += 8)
            if (!BlendEightWide(heightmap, &normals.Data()->x, xBegin, zBegin, xCount, zCount, u + i, v + i, x + i,
                                y + i, z + i))
                for (uint32_t k = i; k < i + 8; ++k) {
                    const Vector3f n = GetInterpolatedNormal(u[k], v[k]);
                    x[k] = n.x;
                    y[k] = n.y;
                    z[k] = n.z;
                }
    for (; i < count; ++i) {
        const Vector3f n = GetInterpolatedNormal(u[i], v[i]);
        x[i] = n.x;
        y[i] = n.y;
        z[i] = n.z;
    }
}
