#include "math/curves/line_builder.h"

#include <cmath>
#include <emmintrin.h>

#include "core/memory/memory_manager.h"

namespace {

constexpr size_t RoundUp16(size_t bytes) { return (bytes + 15) & ~size_t(15); }

// Below this squared length a direction in the view plane counts as none.
constexpr float DegenerateSquared = 1.0e-12f;

// Lane 3 of previous in lane 0, lanes 0..2 of current in lanes 1..3: each lane's predecessor.
__m128 Preceding(__m128 previous, __m128 current)
{
    const __m128i shifted = _mm_slli_si128(_mm_castps_si128(current), 4);
    return _mm_castsi128_ps(_mm_or_si128(shifted, _mm_srli_si128(_mm_castps_si128(previous), 12)));
}

// Four Vector2f from a register of x and one of y.
void StorePairs(Vector2f* pairs, __m128 x, __m128 y)
{
    _mm_storeu_ps(&pairs[0].x, _mm_unpacklo_ps(x, y));
    _mm_storeu_ps(&pairs[2].x, _mm_unpackhi_ps(x, y));
}

// -v exactly, the sign of a zero included.
__m128 Negate(__m128 v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); }

__m128 Select(__m128 mask, __m128 whenSet, __m128 otherwise)
{
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, otherwise));
}

float Lane(__m128 v, uint32_t lane)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return lanes[lane];
}

// The camera-space points, the distances and the arriving sides of points from 1, four at
// a time; answers the total length. A segment with no extent in camera x and y keeps the side
// before it, camera x for the first.
float PrepareSegments(LineBuilder::Line& line, const Matrix4x4f& matrix, const Vector4f* points, uint32_t count)
{
    const LineBuilder::MatrixLanes toCamera(matrix);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 degenerate = _mm_set1_ps(DegenerateSquared);
    __m128 previous[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    Vector2f side(1.0f, 0.0f);
    float total = 0.0f;
    for (uint32_t first = 0; first < count; first += 4) {
        // Lanes past the last point repeat it: they are written only to the arrays' padding.
        __m128 given[4];
        for (uint32_t lane = 0; lane < 4; ++lane)
            given[lane] = _mm_loadu_ps(&points[first + lane < count ? first + lane : count - 1].x);
        _MM_TRANSPOSE4_PS(given[0], given[1], given[2], given[3]);
        __m128 camera[3];
        toCamera.Transform(given[0], given[1], given[2], camera);
        __m128 columns[4] = {camera[0], camera[1], camera[2], one};
        _MM_TRANSPOSE4_PS(columns[0], columns[1], columns[2], columns[3]);
        for (uint32_t lane = 0; lane < 4; ++lane)
            _mm_store_ps(&line.points[first + lane].x, columns[lane]);

        __m128 d[3];
        for (int axis = 0; axis < 3; ++axis) {
            d[axis] = _mm_sub_ps(camera[axis], Preceding(previous[axis], camera[axis]));
            previous[axis] = camera[axis];
        }
        const __m128 planar = _mm_add_ps(_mm_mul_ps(d[0], d[0]), _mm_mul_ps(d[1], d[1]));
        _mm_store_ps(line.distances + first, _mm_sqrt_ps(_mm_add_ps(planar, _mm_mul_ps(d[2], d[2]))));
        const __m128 inverse = _mm_div_ps(one, _mm_sqrt_ps(planar));
        const __m128 sideX = _mm_mul_ps(Negate(d[1]), inverse);
        const __m128 sideY = _mm_mul_ps(d[0], inverse);
        const int resolved = _mm_movemask_ps(_mm_cmpgt_ps(planar, degenerate));
        const uint32_t lanes = count - first < 4 ? count - first : 4;
        if (first == 0) {
            line.distances[0] = 0.0f;
            line.lengths[0] = 0.0f;
        }
        const int absent = 0xF & ~((1 << lanes) - 1);
        if (first > 0 && (resolved | absent) == 0xF) {
            StorePairs(line.pointOffsets + first, sideX, sideY);
            side = line.pointOffsets[first + lanes - 1];
        } else {
            for (uint32_t lane = first == 0 ? 1 : 0; lane < lanes; ++lane) {
                if ((resolved >> lane) & 1)
                    side = Vector2f(Lane(sideX, lane), Lane(sideY, lane));
                line.pointOffsets[first + lane] = side;
            }
        }
        for (uint32_t lane = first == 0 ? 1 : 0; lane < lanes; ++lane) {
            total += line.distances[first + lane];
            line.lengths[first + lane] = total;
        }
    }
    return total;
}

// The joints of interior points, four at a time: the bisector of the arriving and leaving
// sides, pointing the other way; a full turn back keeps the arriving side.
void PrepareJoints(LineBuilder::Line& line, uint32_t count)
{
    const __m128 degenerate = _mm_set1_ps(DegenerateSquared);
    for (uint32_t k = 1; k + 1 < count; k += 4) {
        __m128 inX, inY, outX, outY;
        LineBuilder::LoadPairs(line.pointOffsets + k, inX, inY);
        LineBuilder::LoadPairs(line.pointOffsets + k + 1, outX, outY);
        const __m128 jointX = _mm_add_ps(inX, outX);
        const __m128 jointY = _mm_add_ps(inY, outY);
        const __m128 squared = _mm_add_ps(_mm_mul_ps(jointX, jointX), _mm_mul_ps(jointY, jointY));
        const __m128 length = _mm_sqrt_ps(squared);
        const __m128 bisects = _mm_cmpgt_ps(squared, degenerate);
        const __m128 x = Select(bisects, _mm_div_ps(jointX, length), inX);
        const __m128 y = Select(bisects, _mm_div_ps(jointY, length), inY);
        StorePairs(line.segmentOffsets + (k - 1), Negate(x), Negate(y));
    }
}

}  // namespace

bool LineBuilder::Line::Reserve(uint32_t pointCapacity)
{
    Release();
    const size_t n = size_t(PaddedEntries(pointCapacity));
    const size_t pointBytes = RoundUp16(n * sizeof(Vector4f));
    const size_t distanceBytes = RoundUp16(n * sizeof(float));
    const size_t offsetBytes = RoundUp16(n * sizeof(Vector2f));
    auto* bytes = static_cast<unsigned char*>(MemAlloc(pointBytes + 2 * distanceBytes + 2 * offsetBytes, 16,
                                                       LabelTempThread, AllocOptionAllowFailure));
    if (bytes == nullptr)
        return false;
    block = bytes;
    points = reinterpret_cast<Vector4f*>(bytes);
    distances = reinterpret_cast<float*>(bytes + pointBytes);
    lengths = reinterpret_cast<float*>(bytes + pointBytes + distanceBytes);
    pointOffsets = reinterpret_cast<Vector2f*>(bytes + pointBytes + 2 * distanceBytes);
    segmentOffsets = reinterpret_cast<Vector2f*>(bytes + pointBytes + 2 * distanceBytes + offsetBytes);
    capacity = pointCapacity;
    return true;
}

void LineBuilder::Line::Release()
{
    if (block != nullptr)
        MemFree(block, LabelTempThread);
    *this = Line{};
}

void LineBuilder::PreparePoints(Line& line, float& totalLength, const Matrix4x4f& matrix, const Vector4f* points,
                                uint32_t count)
{
    totalLength = 0.0f;
    if (count > line.capacity)
        count = line.capacity;
    if (count == 0)
        return;
    totalLength = PrepareSegments(line, matrix, points, count);
    line.pointOffsets[0] = count > 1 ? line.pointOffsets[1] : Vector2f(1.0f, 0.0f);
    PrepareJoints(line, count);
}
