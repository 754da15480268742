#include "math/curves/line_builder.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

#include "core/memory/memory_manager.h"

namespace {

// Below this squared length a direction in the view plane counts as none.
constexpr float DegenerateSquared = 1.0e-12f;

// -v exactly, the sign of a zero included.
__m128 Negate(__m128 v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); }

__m128 Select(__m128 mask, __m128 whenSet, __m128 otherwise)
{
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, otherwise));
}

}  // namespace

bool LineBuilder::LineLanes::Reserve(uint32_t pointCapacity)
{
    Release();
    void* bytes = MemAlloc(sizeof(LanePoint) * size_t(pointCapacity == 0 ? 1 : pointCapacity), alignof(LanePoint),
                           LabelTempThread, AllocOptionAllowFailure);
    if (bytes == nullptr)
        return false;
    block = bytes;
    points = static_cast<LanePoint*>(bytes);
    capacity = pointCapacity;
    return true;
}

void LineBuilder::LineLanes::Release()
{
    if (block != nullptr)
        MemFree(block, LabelTempThread);
    *this = LineLanes{};
}

void LineBuilder::PreparePoints(LineLanes& lines, const Matrix4x4f& matrix, const Vector4f* const (&points)[Lanes],
                                const uint32_t (&counts)[Lanes])
{
    uint32_t n[Lanes];
    uint32_t longest = 0;
    for (uint32_t lane = 0; lane < Lanes; ++lane) {
        n[lane] = points[lane] == nullptr ? 0 : std::min(counts[lane], lines.capacity);
        longest = std::max(longest, n[lane]);
    }
    _mm_store_ps(lines.totalLengths, _mm_setzero_ps());
    if (longest == 0)
        return;
    const Vector4f none(0.0f, 0.0f, 0.0f, 0.0f);
    const LineBuilder::MatrixLanes toCamera(matrix);
    const __m128 degenerate = _mm_set1_ps(DegenerateSquared);
    const __m128i lastIndex = _mm_sub_epi32(_mm_setr_epi32(int32_t(n[0]), int32_t(n[1]), int32_t(n[2]), int32_t(n[3])),
                                            _mm_set1_epi32(1));
    __m128 previous[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    __m128 sideX = _mm_set1_ps(1.0f);
    __m128 sideY = _mm_setzero_ps();
    __m128 total = _mm_setzero_ps();
    for (uint32_t k = 0; k < longest; ++k) {
        // A line past its count repeats its last point: no length and no new side.
        __m128 given[Lanes];
        for (uint32_t lane = 0; lane < Lanes; ++lane)
            given[lane] = _mm_loadu_ps(n[lane] == 0 ? &none.x : &points[lane][std::min(k, n[lane] - 1)].x);
        _MM_TRANSPOSE4_PS(given[0], given[1], given[2], given[3]);
        __m128 camera[3];
        toCamera.Transform(given[0], given[1], given[2], camera);
        LanePoint& point = lines.points[k];
        point.x = camera[0];
        point.y = camera[1];
        point.z = camera[2];
        if (k == 0) {
            point.length = total;
            for (int axis = 0; axis < 3; ++axis)
                previous[axis] = camera[axis];
            point.acrossX = sideX;
            point.acrossY = sideY;
            continue;
        }
        __m128 d[3];
        for (int axis = 0; axis < 3; ++axis) {
            d[axis] = _mm_sub_ps(camera[axis], previous[axis]);
            previous[axis] = camera[axis];
        }
        const __m128 planar = _mm_add_ps(_mm_mul_ps(d[0], d[0]), _mm_mul_ps(d[1], d[1]));
        const __m128 distance = _mm_sqrt_ps(_mm_add_ps(planar, _mm_mul_ps(d[2], d[2])));
        const __m128 inLine = _mm_castsi128_ps(_mm_cmpgt_epi32(lastIndex, _mm_set1_epi32(int32_t(k) - 1)));
        total = _mm_add_ps(total, _mm_and_ps(inLine, distance));
        point.length = total;
        const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(planar));
        const __m128 resolved = _mm_cmpgt_ps(planar, degenerate);
        const __m128 arrivingX = sideX;
        const __m128 arrivingY = sideY;
        sideX = Select(resolved, _mm_mul_ps(Negate(d[1]), inverse), sideX);
        sideY = Select(resolved, _mm_mul_ps(d[0], inverse), sideY);
        if (k == 1) {
            // The first point takes the side of the segment leaving it.
            lines.points[0].acrossX = sideX;
            lines.points[0].acrossY = sideY;
            continue;
        }
        // Point k - 1 now has both of its sides: its joint, or its arriving side where it ends its line.
        const __m128 jointX = _mm_add_ps(arrivingX, sideX);
        const __m128 jointY = _mm_add_ps(arrivingY, sideY);
        const __m128 squared = _mm_add_ps(_mm_mul_ps(jointX, jointX), _mm_mul_ps(jointY, jointY));
        const __m128 length = _mm_sqrt_ps(squared);
        const __m128 bisects = _mm_cmpgt_ps(squared, degenerate);
        const __m128 ends = _mm_castsi128_ps(_mm_cmpeq_epi32(lastIndex, _mm_set1_epi32(int32_t(k) - 1)));
        LanePoint& joint = lines.points[k - 1];
        joint.acrossX = Select(ends, arrivingX, Negate(Select(bisects, _mm_div_ps(jointX, length), arrivingX)));
        joint.acrossY = Select(ends, arrivingY, Negate(Select(bisects, _mm_div_ps(jointY, length), arrivingY)));
    }
    if (longest > 1) {
        lines.points[longest - 1].acrossX = sideX;
        lines.points[longest - 1].acrossY = sideY;
    }
    _mm_store_ps(lines.totalLengths, total);
}
