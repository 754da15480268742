#pragma once
// LineBuilder: the two steps of camera-facing ribbons that the particle trail strips build:
// the point preparation (camera-space points, lengths along the line, the side each point's
// pair spreads along) and the vertex writer of the 24-byte LineVertex stream.
//
// Four lines are prepared side by side, lane l of every register holding line l, so that
// the work of one point of four lines is one step of four-wide arithmetic whatever the
// lines' lengths; the wide form does eight on processors with AVX2. Each lane's arithmetic
// is the scalar arithmetic of its own line in the same order, so a line's values do not
// depend on the lines beside it or on the form.
//
// Sides are unit directions in camera x and y, perpendicular to the line as seen from the
// camera. A segment's side is that of its direction turned a quarter left; a segment seen
// end-on keeps the previous segment's side (camera x for the first). The side of a line's
// points (`across`): the first and last take the side of their segment, an interior point the
// joint of its two segments, their bisector pointing the other way (a full turn back keeps
// the arriving side, pointing the other way), so that p - joint and p + side lie on one side.
//
// Memory: a LineLanes' points are one block of the calling thread's temporary memory
// (LabelTempThread) for `capacity` points; Release frees it. Not shared between threads.

#include <cstdint>
#include <immintrin.h>

#include "math/curves/line_geometry.h"
#include "math/matrix4x4.h"
#include "math/vector4.h"

// The wide form's functions: AVX2 inside them only, each lane's arithmetic that of the
// four-line form, operation by operation (no fused multiply-add).
#define LINE_BUILDER_WIDE __attribute__((target("avx2")))

namespace LineBuilder {

constexpr uint32_t Lanes = 4;
// The wide form: eight lines at once, on processors with AVX2.
constexpr uint32_t WideLanes = 8;

// One point of four lines.
struct LanePoint {
    __m128 x, y, z;  // camera space
    __m128 length;   // along the line up to the point: the segments' lengths summed in order
    __m128 acrossX, acrossY;
};

// One point of eight lines, the same values.
struct alignas(32) WideLanePoint {
    float x[WideLanes], y[WideLanes], z[WideLanes];
    float length[WideLanes];
    float acrossX[WideLanes], acrossY[WideLanes];
};

template <class Point, uint32_t LaneCount>
struct LinesOf {
    Point* points = nullptr;
    alignas(32) float totalLengths[LaneCount] = {};
    uint32_t capacity = 0;
    void* block = nullptr;

    // False (and nothing held) when the memory cannot be had.
    bool Reserve(uint32_t pointCapacity);
    void Release();
};
using LineLanes = LinesOf<LanePoint, Lanes>;
using WideLineLanes = LinesOf<WideLanePoint, WideLanes>;

// Line l's counts[l] points (w ignored) taken into camera space by matrix, with their lengths,
// sides and total length; points past a line's count hold its last point's position and
// length (zeros for a line of none) and add nothing to its length. Each count is at most the
// capacity; a null line has none.
void PreparePoints(LineLanes& lines, const Matrix4x4f& matrix, const Vector4f* const (&points)[Lanes],
                   const uint32_t (&counts)[Lanes]);

// Whether the wide form runs: the processor has AVX2 and the form is not turned off.
bool HasWideLanes();
// Turns the wide form off, or back on where the processor has it, for the whole process (so
// that both forms can be compared); answers the previous setting.
bool SetWideLanesEnabled(bool enabled);
// PreparePoints of eight lines, each lane's values those the four-line form gives; only where
// HasWideLanes().
LINE_BUILDER_WIDE void PrepareWidePoints(WideLineLanes& lines, const Matrix4x4f& matrix,
                                         const Vector4f* const (&points)[WideLanes],
                                         const uint32_t (&counts)[WideLanes]);

// A matrix's first three rows broadcast, for four positions at once: lane j of out[r] is
// row r . (x_j, y_j, z_j, 1), summed left to right as a scalar product would be, so that a
// lane's result does not depend on the other lanes.
struct MatrixLanes {
    __m128 m[3][4];

    explicit MatrixLanes(const Matrix4x4f& matrix)
    {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                m[row][column] = _mm_set1_ps(matrix.Get(row, column));
    }

    void Transform(__m128 x, __m128 y, __m128 z, __m128 (&out)[3]) const
    {
        for (int row = 0; row < 3; ++row)
            out[row] = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[row][0], x), _mm_mul_ps(m[row][1], y)), _mm_mul_ps(m[row][2], z)),
                m[row][3]);
    }
};

// MatrixLanes for eight positions.
struct WideMatrixLanes {
    float m[3][4];

    explicit WideMatrixLanes(const Matrix4x4f& matrix)
    {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                m[row][column] = matrix.Get(row, column);
    }

    LINE_BUILDER_WIDE void Transform(__m256 x, __m256 y, __m256 z, __m256 (&out)[3]) const
    {
        for (int row = 0; row < 3; ++row)
            out[row] = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(m[row][0]), x),
                                                                 _mm256_mul_ps(_mm256_set1_ps(m[row][1]), y)),
                                                   _mm256_mul_ps(_mm256_set1_ps(m[row][2]), z)),
                                     _mm256_set1_ps(m[row][3]));
    }
};

// Two vertices of each lane: lane l's 48 bytes (first vertex, then second) as three registers.
template <uint32_t LaneCount>
struct VertexPairsOf {
    __m128 out[LaneCount][3];

    // Lane's pair at pair[0] and pair[1].
    void EmitPair(LineVertex* pair, uint32_t lane) const
    {
        float* bytes = &pair->x;
        _mm_storeu_ps(bytes, out[lane][0]);
        _mm_storeu_ps(bytes + 4, out[lane][1]);
        _mm_storeu_ps(bytes + 8, out[lane][2]);
    }
    // Lane's first vertex alone at vertex.
    void EmitFirst(LineVertex* vertex, uint32_t lane) const
    {
        _mm_storeu_ps(&vertex->x, out[lane][0]);
        _mm_storel_pi(reinterpret_cast<__m64*>(&vertex->u), out[lane][1]);
    }
    // Lane's second vertex alone at vertex.
    void EmitSecond(LineVertex* vertex, uint32_t lane) const
    {
        _mm_storeh_pi(reinterpret_cast<__m64*>(&vertex->x), out[lane][1]);
        _mm_storeu_ps(&vertex->z, out[lane][2]);
    }
};

// VertexPairsOf four lanes from lanes of the first's and the second's x, y, z and packed
// colour, and their shared u, with v = 1 for the first and 0 for the second.
struct VertexPairLanes : VertexPairsOf<Lanes> {
    VertexPairLanes(const __m128 (&first)[4], const __m128 (&second)[4], __m128 u)
    {
        __m128 head[4] = {first[0], first[1], first[2], first[3]};
        __m128 middle[4] = {u, _mm_set1_ps(1.0f), second[0], second[1]};
        __m128 tail[4] = {second[2], second[3], u, _mm_setzero_ps()};
        _MM_TRANSPOSE4_PS(head[0], head[1], head[2], head[3]);
        _MM_TRANSPOSE4_PS(middle[0], middle[1], middle[2], middle[3]);
        _MM_TRANSPOSE4_PS(tail[0], tail[1], tail[2], tail[3]);
        for (uint32_t lane = 0; lane < Lanes; ++lane) {
            out[lane][0] = head[lane];
            out[lane][1] = middle[lane];
            out[lane][2] = tail[lane];
        }
    }
};

// VertexPairLanes for eight lanes.
struct WideVertexPairLanes : VertexPairsOf<WideLanes> {
    LINE_BUILDER_WIDE WideVertexPairLanes(const __m256 (&first)[4], const __m256 (&second)[4], __m256 u)
    {
        const __m256 rows[3][4] = {{first[0], first[1], first[2], first[3]},
                                   {u, _mm256_set1_ps(1.0f), second[0], second[1]},
                                   {second[2], second[3], u, _mm256_setzero_ps()}};
        for (int part = 0; part < 3; ++part) {
            // A four-by-four transpose in each half: lane l's part in half l / 4 of register l % 4.
            const __m256 t0 = _mm256_unpacklo_ps(rows[part][0], rows[part][1]);
            const __m256 t1 = _mm256_unpacklo_ps(rows[part][2], rows[part][3]);
            const __m256 t2 = _mm256_unpackhi_ps(rows[part][0], rows[part][1]);
            const __m256 t3 = _mm256_unpackhi_ps(rows[part][2], rows[part][3]);
            const __m256 lanes[4] = {_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0)),
                                     _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2)),
                                     _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0)),
                                     _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2))};
            for (uint32_t lane = 0; lane < 4; ++lane) {
                out[lane][part] = _mm256_castps256_ps128(lanes[lane]);
                out[lane + 4][part] = _mm256_extractf128_ps(lanes[lane], 1);
            }
        }
    }
};

}  // namespace LineBuilder
