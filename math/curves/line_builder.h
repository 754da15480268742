#pragma once
// LineBuilder: the two steps of a camera-facing ribbon that the particle trail strips build
// vertex by vertex: the point preparation (camera-space points, distances along the line,
// side directions) and the vertex writer of the 24-byte LineVertex stream.
//
// Side offsets are unit directions in camera x and y, perpendicular to the line as seen
// from the camera: pointOffsets[k] that of the segment arriving at point k (point 0 takes
// point 1's), segmentOffsets[k - 1] the joint at interior point k, the bisector of its two
// segments pointing the other way, so that p - joint and p + pointOffset lie on one side.
// A segment seen end-on keeps the previous segment's direction (camera x for the first).
//
// Memory: a Line's arrays are one block of the calling thread's temporary memory
// (LabelTempThread) for `capacity` points, each array padded past it by whole groups of four
// (PaddedEntries) so that four-wide steps may read and write a group beyond the last point;
// Release frees it. Not shared between threads.

#include <cstdint>
#include <emmintrin.h>

#include "math/curves/line_geometry.h"
#include "math/matrix4x4.h"
#include "math/vector2.h"
#include "math/vector4.h"

namespace LineBuilder {

struct Line {
    Vector4f* points = nullptr;  // camera space, w unused
    float* distances = nullptr;  // from the previous point, 0 for the first
    float* lengths = nullptr;    // along the line up to each point: the distances summed in order
    Vector2f* pointOffsets = nullptr;
    Vector2f* segmentOffsets = nullptr;  // capacity - 2 joints
    uint32_t capacity = 0;
    void* block = nullptr;

    // False (and nothing held) when the memory cannot be had.
    bool Reserve(uint32_t pointCapacity);
    // Entries of each array for a capacity: rounded up to four, and one group more.
    static constexpr uint64_t PaddedEntries(uint32_t pointCapacity)
    {
        return ((uint64_t(pointCapacity) + 3) & ~uint64_t(3)) + 4;
    }
    void Release();
};

// The count points (w ignored) taken into camera space by matrix, their distances, lengths,
// offsets and the total length. count is at most the line's capacity.
void PreparePoints(Line& line, float& totalLength, const Matrix4x4f& matrix, const Vector4f* points, uint32_t count);

// Four Vector2f as a register of x and one of y.
inline void LoadPairs(const Vector2f* pairs, __m128& x, __m128& y)
{
    const __m128 low = _mm_loadu_ps(&pairs[0].x);
    const __m128 high = _mm_loadu_ps(&pairs[2].x);
    x = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    y = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
}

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

// Four vertices' x, y, z and packed colours (lanes of four registers) as four registers of
// x, y, z, colour each: a vertex's first 16 bytes.
inline void VertexHeads(__m128 x, __m128 y, __m128 z, __m128i colors, __m128 (&heads)[4])
{
    heads[0] = x;
    heads[1] = y;
    heads[2] = z;
    heads[3] = _mm_castsi128_ps(colors);
    _MM_TRANSPOSE4_PS(heads[0], heads[1], heads[2], heads[3]);
}

// One vertex from its first 16 bytes, then u and v; the cursor advances.
inline void EmitVertex(LineVertex*& cursor, __m128 head, float u, float v)
{
    LineVertex& vertex = *cursor++;
    _mm_storeu_ps(&vertex.x, head);
    vertex.u = u;
    vertex.v = v;
}

// Two vertices from their first 16 bytes and their (u, v): the first's in lanes 0 and 1 of
// firstUV, the second's in lanes 2 and 3 of secondUV; three 16-byte stores, the cursor
// advancing by two.
inline void EmitVertexPair(LineVertex*& cursor, __m128 firstHead, __m128 firstUV, __m128 secondHead, __m128 secondUV)
{
    float* out = &cursor->x;
    _mm_storeu_ps(out, firstHead);
    _mm_storeu_ps(out + 4, _mm_movelh_ps(firstUV, secondHead));
    _mm_storeu_ps(out + 8, _mm_movehl_ps(secondUV, secondHead));
    cursor += 2;
}

}  // namespace LineBuilder
