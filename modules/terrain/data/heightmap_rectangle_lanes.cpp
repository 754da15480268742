/*
 * Transposes column-stored samples into row-stored heights. ReadHeightRows splits the z range into
 * bands: full ones go to ReadBandWide when the processor has AVX2, everything else to
 * ReadBandScalar. ReadBandWide covers its columns with ReadTile and hands the leftover ones to
 * ReadBandScalar. The band helpers count rows from 0, because both pointers are moved to the
 * band's start before the call.
 */
#include "modules/terrain/data/heightmap_rectangle_lanes.h"

#include <immintrin.h>

#include "modules/terrain/data/heightmap.h"

namespace {

constexpr int32_t Tile = 8;

// Enables AVX2 for one function at a time, so a function marked with it may run only after the
// processor check in ReadHeightRows.
#define HEIGHTMAP_WIDE __attribute__((target("avx2")))

inline float Normalised(int16_t sample) { return float(sample) / Heightmap::SampleNormaliser; }

// Rows [0, rows) of a band, columns [xBegin, xEnd), one height at a time.
void ReadBandScalar(const int16_t* columns, int64_t columnLength, int32_t xBegin, int32_t xEnd, int32_t rows,
                    float* out, int64_t outRowLength)
{
    for (int32_t x = xBegin; x < xEnd; ++x) {
        const int16_t* column = columns + x * columnLength;
        for (int32_t j = 0; j < rows; ++j)
            out[j * outRowLength + x] = Normalised(column[j]);
    }
}

// One 8 x 8 tile: the eight 16-byte column pieces become eight rows of eight heights. The
// unpacks interleave pairs of columns, then pairs of pairs, then the two halves: row j of the
// result holds sample j of every column.
HEIGHTMAP_WIDE inline void ReadTile(const int16_t* columns, int64_t columnLength, float* out, int64_t outRowLength)
{
    __m128i c[Tile];
    for (int32_t i = 0; i < Tile; ++i)
        c[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + i * columnLength));
    // Traced for row 0: p0 starts c0[0], c1[0]; q0 starts with sample 0 of columns 0 to 3, q4 with
    // that of columns 4 to 7; their low halves joined give sample 0 of all eight.
    const __m128i p0 = _mm_unpacklo_epi16(c[0], c[1]), p1 = _mm_unpackhi_epi16(c[0], c[1]);
    const __m128i p2 = _mm_unpacklo_epi16(c[2], c[3]), p3 = _mm_unpackhi_epi16(c[2], c[3]);
    const __m128i p4 = _mm_unpacklo_epi16(c[4], c[5]), p5 = _mm_unpackhi_epi16(c[4], c[5]);
    const __m128i p6 = _mm_unpacklo_epi16(c[6], c[7]), p7 = _mm_unpackhi_epi16(c[6], c[7]);
    const __m128i q0 = _mm_unpacklo_epi32(p0, p2), q1 = _mm_unpackhi_epi32(p0, p2);
    const __m128i q2 = _mm_unpacklo_epi32(p1, p3), q3 = _mm_unpackhi_epi32(p1, p3);
    const __m128i q4 = _mm_unpacklo_epi32(p4, p6), q5 = _mm_unpackhi_epi32(p4, p6);
    const __m128i q6 = _mm_unpacklo_epi32(p5, p7), q7 = _mm_unpackhi_epi32(p5, p7);
    const __m128i rows[Tile] = {_mm_unpacklo_epi64(q0, q4), _mm_unpackhi_epi64(q0, q4), _mm_unpacklo_epi64(q1, q5),
                                _mm_unpackhi_epi64(q1, q5), _mm_unpacklo_epi64(q2, q6), _mm_unpackhi_epi64(q2, q6),
                                _mm_unpacklo_epi64(q3, q7), _mm_unpackhi_epi64(q3, q7)};
    // Divides as Normalised does; multiplying by a reciprocal could round differently and break
    // equality with the scalar path.
    const __m256 normaliser = _mm256_set1_ps(Heightmap::SampleNormaliser);
    for (int32_t j = 0; j < Tile; ++j) {
        const __m256 samples = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(rows[j]));
        _mm256_storeu_ps(out + j * outRowLength, _mm256_div_ps(samples, normaliser));
    }
}

HEIGHTMAP_WIDE void ReadBandWide(const int16_t* columns, int64_t columnLength, int32_t xCount, float* out,
                                 int64_t outRowLength)
{
    // Rounds down to a multiple of 8: for xCount 21, tiles cover columns 0 to 15 and the scalar
    // loop takes 16 to 20.
    const int32_t tiled = xCount & ~(Tile - 1);
    for (int32_t x = 0; x < tiled; x += Tile)
        ReadTile(columns + x * columnLength, columnLength, out + x, outRowLength);
    ReadBandScalar(columns, columnLength, tiled, xCount, Tile, out, outRowLength);
}

}  // namespace

namespace HeightmapLanes {

void ReadHeightRows(const int16_t* columns, int64_t columnLength, int32_t xCount, int32_t zCount, float* out,
                    int64_t outRowLength)
{
    static const bool wide = __builtin_cpu_supports("avx2");
    for (int32_t z = 0; z < zCount; z += Tile) {
        // With zCount 20 the bands hold 8, 8 and 4 rows. The last must go scalar, since a tile
        // always reads eight samples per column and writes eight rows.
        const int32_t rows = zCount - z < Tile ? zCount - z : Tile;
        if (wide && rows == Tile)
            ReadBandWide(columns + z, columnLength, xCount, out + z * outRowLength, outRowLength);
        else
            ReadBandScalar(columns + z, columnLength, 0, xCount, rows, out + z * outRowLength, outRowLength);
    }
}

}  // namespace HeightmapLanes
