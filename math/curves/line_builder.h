#pragma once
// LineBuilder: the two steps of camera-facing ribbons that the particle trail strips build:
// the point preparation (camera-space points, lengths along the line, the side each point's
// pair spreads along) and the vertex writer of the 24-byte LineVertex stream.
//
// Four lines are prepared side by side, lane l of every register holding line l, so that
// the work of one point of four lines is one step of four-wide arithmetic whatever the
// lines' lengths. Each lane's arithmetic is the scalar arithmetic of its own line in the
// same order, so a line's values do not depend on the lines beside it.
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
#include <emmintrin.h>

#include "math/curves/line_geometry.h"
#include "math/matrix4x4.h"
#include "math/vector4.h"

namespace LineBuilder {

constexpr uint32_t Lanes = 4;

// One point of four lines.
struct LanePoint {
    __m128 x, y, z;  // camera space
    __m128 length;   // along the line up to the point: the segments' lengths summed in order
    __m128 acrossX, acrossY;
};

struct LineLanes {
    LanePoint* points = nullptr;
    alignas(16) float totalLengths[Lanes] = {};
    uint32_t capacity = 0;
    void* block = nullptr;

    // False (and nothing held) when the memory cannot be had.
    bool Reserve(uint32_t pointCapacity);
    void Release();
};

// Line l's counts[l] points (w ignored) taken into camera space by matrix, with their lengths,
// sides and total length; points past a line's count hold its last point's values (or zeros
// for a line of none) and add nothing to its length. Each count is at most the capacity.
void PreparePoints(LineLanes& lines, const Matrix4x4f& matrix, const Vector4f* const (&points)[Lanes],
                   const uint32_t (&counts)[Lanes]);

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

// Two vertices of each of four lanes: from lanes of the first's and the second's x, y, z and
// packed colour, and their shared u, with v = 1 for the first and 0 for the second. out[l]
// holds lane l's 48 bytes (first vertex, then second) as three registers.
struct VertexPairLanes {
    __m128 out[Lanes][3];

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

}  // namespace LineBuilder
