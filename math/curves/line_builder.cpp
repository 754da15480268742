/*
 * Turns batches of four or eight polylines into camera-space points with running lengths and unit
 * side directions, one register lane per line. A LinesOf must be reserved first, because both
 * preparations clamp the counts to its capacity and write into its block. They step through point
 * index k up to the longest line and settle the side of point k - 1 one step late, once the
 * segment leaving it is known. Masks, not branches, keep shorter lines apart from longer ones. The
 * two preparations mirror each other operation by operation, so a change to the arithmetic of one
 * belongs in the other too.
 */
#include "math/curves/line_builder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <immintrin.h>

#include "core/memory/memory_manager.h"

namespace {

// Below this squared length a direction in the view plane counts as none.
constexpr float DegenerateSquared = 1.0e-12f;

// -v exactly, the sign of a zero included.
__m128 Negate(__m128 v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); }

// Picks bit by bit, so a mask lane has to be all ones or all zeros, as the compare intrinsics
// give. Both inputs are already computed; a NaN or infinity in the lane not chosen is dropped.
__m128 Select(__m128 mask, __m128 whenSet, __m128 otherwise)
{
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, otherwise));
}

LINE_BUILDER_WIDE __m256 WideSelect(__m256 mask, __m256 whenSet, __m256 otherwise)
{
    return _mm256_or_ps(_mm256_and_ps(mask, whenSet), _mm256_andnot_ps(mask, otherwise));
}

LINE_BUILDER_WIDE __m256 WideNegate(__m256 v) { return _mm256_xor_ps(v, _mm256_set1_ps(-0.0f)); }

}  // namespace

template <class Point, uint32_t LaneCount>
bool LineBuilder::LinesOf<Point, LaneCount>::Reserve(uint32_t pointCapacity)
{
    // A second Reserve gives up the old block first, and its points are not carried over. If the
    // allocation then fails, capacity stays 0 and a preparation treats the lines as empty.
    Release();
    // A capacity of 0 still asks for one point, so a null result can only mean failure. The
    // alignment is 16 for LanePoint and 32 for WideLanePoint, which the aligned stores rely on.
    void* bytes = MemAlloc(sizeof(Point) * size_t(pointCapacity == 0 ? 1 : pointCapacity), alignof(Point),
                           LabelTempThread, AllocOptionAllowFailure);
    if (bytes == nullptr)
        return false;
    block = bytes;
    points = static_cast<Point*>(bytes);
    capacity = pointCapacity;
    return true;
}

template <class Point, uint32_t LaneCount>
void LineBuilder::LinesOf<Point, LaneCount>::Release()
{
    // The reset after the free clears block, so calling Release again does nothing; it also clears
    // totalLengths.
    if (block != nullptr)
        MemFree(block, LabelTempThread);
    *this = LinesOf{};
}

// The member bodies live in this source file, so other sources can link only to the two forms
// instantiated here.
template struct LineBuilder::LinesOf<LineBuilder::LanePoint, LineBuilder::Lanes>;
template struct LineBuilder::LinesOf<LineBuilder::WideLanePoint, LineBuilder::WideLanes>;

void LineBuilder::PreparePoints(LineLanes& lines, const Matrix4x4f& matrix, const Vector4f* const (&points)[Lanes],
                                const uint32_t (&counts)[Lanes])
{
    uint32_t n[Lanes];
    uint32_t longest = 0;
    for (uint32_t lane = 0; lane < Lanes; ++lane) {
        n[lane] = points[lane] == nullptr ? 0 : std::min(counts[lane], lines.capacity);
        longest = std::max(longest, n[lane]);
    }
    // Stored ahead of the early return, so a batch of empty lines reads zero totals and not those
    // of an earlier batch.
    _mm_store_ps(lines.totalLengths, _mm_setzero_ps());
    if (longest == 0)
        return;
    const Vector4f none(0.0f, 0.0f, 0.0f, 0.0f);
    const LineBuilder::MatrixLanes toCamera(matrix);
    const __m128 degenerate = _mm_set1_ps(DegenerateSquared);
    // An empty lane gets -1 here, which is why the comparisons with k - 1 are signed: from k = 1
    // on, -1 is neither greater than nor equal to it.
    const __m128i lastIndex = _mm_sub_epi32(_mm_setr_epi32(int32_t(n[0]), int32_t(n[1]), int32_t(n[2]), int32_t(n[3])),
                                            _mm_set1_epi32(1));
    __m128 previous[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    // Camera x stands in until a lane has a segment with some extent in the view plane.
    __m128 sideX = _mm_set1_ps(1.0f);
    __m128 sideY = _mm_setzero_ps();
    __m128 total = _mm_setzero_ps();
    for (uint32_t k = 0; k < longest; ++k) {
        // A line past its count repeats its last point: no length and no new side.
        __m128 given[Lanes];
        // The test for an empty lane has to come first, since n - 1 would wrap around on 0. With 3
        // points, k = 5 reads index 2.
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
        // Set while point k belongs to the line: with 3 points lastIndex is 2, so k = 2 passes (2
        // > 1) and k = 3 does not (2 > 2). Repeated finite points have no distance anyway, but an
        // infinite one would give NaN here, and the mask keeps that out of the total.
        const __m128 inLine = _mm_castsi128_ps(_mm_cmpgt_epi32(lastIndex, _mm_set1_epi32(int32_t(k) - 1)));
        total = _mm_add_ps(total, _mm_and_ps(inLine, distance));
        point.length = total;
        // Infinite where planar is 0, and the products below may then be NaN; resolved discards
        // those lanes.
        const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(planar));
        const __m128 resolved = _mm_cmpgt_ps(planar, degenerate);
        // Kept before the update below, because the joint at k - 1 needs the sides of both
        // segments.
        const __m128 arrivingX = sideX;
        const __m128 arrivingY = sideY;
        // For d = (3, 4), planar is 25 and inverse 0.2, giving the side (-0.8, 0.6).
        sideX = Select(resolved, _mm_mul_ps(Negate(d[1]), inverse), sideX);
        sideY = Select(resolved, _mm_mul_ps(d[0], inverse), sideY);
        // Point 0 has no arriving segment, so it must skip the joint step, which would negate its
        // side.
        if (k == 1) {
            // The first point takes the side of the segment leaving it.
            lines.points[0].acrossX = sideX;
            lines.points[0].acrossY = sideY;
            continue;
        }
        // Point k - 1 now has both of its sides: its joint, or its arriving side where it ends its line.
        const __m128 jointX = _mm_add_ps(arrivingX, sideX);
        const __m128 jointY = _mm_add_ps(arrivingY, sideY);
        // Both sides are unit vectors, so this is 4 on a straight run and 0 on a full turn back.
        // Going right and then up, the sides (0, 1) and (-1, 0) sum to (-1, 1), squared 2, and the
        // stored joint is about (0.707, -0.707).
        const __m128 squared = _mm_add_ps(_mm_mul_ps(jointX, jointX), _mm_mul_ps(jointY, jointY));
        const __m128 length = _mm_sqrt_ps(squared);
        const __m128 bisects = _mm_cmpgt_ps(squared, degenerate);
        // Marks lanes whose last point is k - 1. A 3-point line beside a 5-point one is caught at
        // k = 3 and keeps its arriving side without the negation.
        const __m128 ends = _mm_castsi128_ps(_mm_cmpeq_epi32(lastIndex, _mm_set1_epi32(int32_t(k) - 1)));
        LanePoint& joint = lines.points[k - 1];
        joint.acrossX = Select(ends, arrivingX, Negate(Select(bisects, _mm_div_ps(jointX, length), arrivingX)));
        joint.acrossY = Select(ends, arrivingY, Negate(Select(bisects, _mm_div_ps(jointY, length), arrivingY)));
    }
    // The loop settles point k - 1 only, so the last point of the longest lines is still open
    // here.
    if (longest > 1) {
        lines.points[longest - 1].acrossX = sideX;
        lines.points[longest - 1].acrossY = sideY;
    }
    // Each lane stopped adding at its own last point, so the final running sum is the total for
    // short and long lines alike.
    _mm_store_ps(lines.totalLengths, total);
}

namespace {
std::atomic<bool> wideLanesEnabled{true};
}  // namespace

bool LineBuilder::HasWideLanes()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    // Relaxed order is enough because the flag guards no other data; a thread may just notice a
    // change a little later.
    return supported && wideLanesEnabled.load(std::memory_order_relaxed);
}

bool LineBuilder::SetWideLanesEnabled(bool enabled)
{
    // Gives back the stored setting, not whether the wide form runs: it can be true on a processor
    // without AVX2.
    return wideLanesEnabled.exchange(enabled, std::memory_order_relaxed);
}

LINE_BUILDER_WIDE void LineBuilder::PrepareWidePoints(WideLineLanes& lines, const Matrix4x4f& matrix,
                                               const Vector4f* const (&points)[WideLanes],
                                               const uint32_t (&counts)[WideLanes])
{
    // Signed and 32-byte aligned because the array is loaded whole as an integer register for
    // lastIndex.
    alignas(32) int32_t n[WideLanes];
    uint32_t longest = 0;
    for (uint32_t lane = 0; lane < WideLanes; ++lane) {
        n[lane] = int32_t(points[lane] == nullptr ? 0 : std::min(counts[lane], lines.capacity));
        longest = std::max(longest, uint32_t(n[lane]));
    }
    _mm256_store_ps(lines.totalLengths, _mm256_setzero_ps());
    if (longest == 0)
        return;
    const Vector4f none(0.0f, 0.0f, 0.0f, 0.0f);
    const LineBuilder::WideMatrixLanes toCamera(matrix);
    const __m256 degenerate = _mm256_set1_ps(DegenerateSquared);
    const __m256i lastIndex =
        _mm256_sub_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(n)), _mm256_set1_epi32(1));
    __m256 previous[3] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
    __m256 sideX = _mm256_set1_ps(1.0f);
    __m256 sideY = _mm256_setzero_ps();
    __m256 total = _mm256_setzero_ps();
    for (uint32_t k = 0; k < longest; ++k) {
        // Lane l's point in the low half of given[l], lane l + 4's in the high half.
        __m256 given[4];
        for (uint32_t lane = 0; lane < 4; ++lane) {
            const uint32_t high = lane + 4;
            const float* low = n[lane] == 0 ? &none.x : &points[lane][std::min(k, uint32_t(n[lane]) - 1)].x;
            const float* up = n[high] == 0 ? &none.x : &points[high][std::min(k, uint32_t(n[high]) - 1)].x;
            given[lane] = _mm256_set_m128(_mm_loadu_ps(up), _mm_loadu_ps(low));
        }
        // The unpacks and shuffles work within each 128-bit half. In the low half t0 is x0 x1 y0
        // y1 and t1 is x2 x3 y2 y3, so x becomes x0 x1 x2 x3, with x4 to x7 above it in the high
        // half. That keeps lane l equal to line l; w is never gathered.
        const __m256 t0 = _mm256_unpacklo_ps(given[0], given[1]);
        const __m256 t1 = _mm256_unpacklo_ps(given[2], given[3]);
        const __m256 t2 = _mm256_unpackhi_ps(given[0], given[1]);
        const __m256 t3 = _mm256_unpackhi_ps(given[2], given[3]);
        const __m256 x = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 y = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 z = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
        __m256 camera[3];
        toCamera.Transform(x, y, z, camera);
        WideLanePoint& point = lines.points[k];
        // Aligned stores work for each member, as the struct is aligned to 32 bytes and its arrays
        // are 32 bytes long.
        _mm256_store_ps(point.x, camera[0]);
        _mm256_store_ps(point.y, camera[1]);
        _mm256_store_ps(point.z, camera[2]);
        if (k == 0) {
            _mm256_store_ps(point.length, total);
            for (int axis = 0; axis < 3; ++axis)
                previous[axis] = camera[axis];
            _mm256_store_ps(point.acrossX, sideX);
            _mm256_store_ps(point.acrossY, sideY);
            continue;
        }
        __m256 d[3];
        for (int axis = 0; axis < 3; ++axis) {
            d[axis] = _mm256_sub_ps(camera[axis], previous[axis]);
            previous[axis] = camera[axis];
        }
        const __m256 planar = _mm256_add_ps(_mm256_mul_ps(d[0], d[0]), _mm256_mul_ps(d[1], d[1]));
        const __m256 distance = _mm256_sqrt_ps(_mm256_add_ps(planar, _mm256_mul_ps(d[2], d[2])));
        const __m256 inLine =
            _mm256_castsi256_ps(_mm256_cmpgt_epi32(lastIndex, _mm256_set1_epi32(int32_t(k) - 1)));
        total = _mm256_add_ps(total, _mm256_and_ps(inLine, distance));
        _mm256_store_ps(point.length, total);
        // A full division and square root, as in the four-lane form; an estimate or a fused
        // multiply-add would make the two forms differ in their last bits.
        const __m256 inverse = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(planar));
        // The ordered comparison is false for NaN, so such a lane keeps its previous side, as in
        // the four-lane form.
        const __m256 resolved = _mm256_cmp_ps(planar, degenerate, _CMP_GT_OQ);
        const __m256 arrivingX = sideX;
        const __m256 arrivingY = sideY;
        sideX = WideSelect(resolved, _mm256_mul_ps(WideNegate(d[1]), inverse), sideX);
        sideY = WideSelect(resolved, _mm256_mul_ps(d[0], inverse), sideY);
        if (k == 1) {
            _mm256_store_ps(lines.points[0].acrossX, sideX);
            _mm256_store_ps(lines.points[0].acrossY, sideY);
            continue;
        }
        const __m256 jointX = _mm256_add_ps(arrivingX, sideX);
        const __m256 jointY = _mm256_add_ps(arrivingY, sideY);
        const __m256 squared = _mm256_add_ps(_mm256_mul_ps(jointX, jointX), _mm256_mul_ps(jointY, jointY));
        const __m256 length = _mm256_sqrt_ps(squared);
        const __m256 bisects = _mm256_cmp_ps(squared, degenerate, _CMP_GT_OQ);
        const __m256 ends = _mm256_castsi256_ps(_mm256_cmpeq_epi32(lastIndex, _mm256_set1_epi32(int32_t(k) - 1)));
        WideLanePoint& joint = lines.points[k - 1];
        _mm256_store_ps(
            joint.acrossX,
            WideSelect(ends, arrivingX, WideNegate(WideSelect(bisects, _mm256_div_ps(jointX, length), arrivingX))));
        _mm256_store_ps(
            joint.acrossY,
            WideSelect(ends, arrivingY, WideNegate(WideSelect(bisects, _mm256_div_ps(jointY, length), arrivingY))));
    }
    if (longest > 1) {
        _mm256_store_ps(lines.points[longest - 1].acrossX, sideX);
        _mm256_store_ps(lines.points[longest - 1].acrossY, sideY);
    }
    _mm256_store_ps(lines.totalLengths, total);
}
